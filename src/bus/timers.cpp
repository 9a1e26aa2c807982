// KIVO-SCAFFOLD: placeholder until this module is built; every function here is replaced.
#include "bus/timers.h"
RootCounter rootCounters[5];
uint32_t timerNextStart = 0;
int32_t timerNextDelta = 0x7FFFFFFF;
void timerInit() {}
void timerUpdate() {}
void timerWriteCount(int, uint32_t) {}
void timerWriteMode(int, uint32_t) {}
void timerWriteTarget(int, uint32_t) {}
uint32_t timerReadCount(int) { return 0; }
void timerSetVideoRate() {}
int timerFreeze(StateStream, int) { return 0; }
