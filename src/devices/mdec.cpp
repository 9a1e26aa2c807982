// KIVO-SCAFFOLD: placeholder until this module is built; every function here is replaced.
#include "devices/mdec.h"
void mdecWriteCommand(uint32_t) {}
void mdecWriteControl(uint32_t) {}
uint32_t mdecReadData() { return 0; }
uint32_t mdecReadStatus() { return 0; }
void mdecDmaIn(uint32_t, uint32_t, uint32_t) {}
void mdecDmaOut(uint32_t, uint32_t, uint32_t) {}
void mdecOutDone() {}
void mdecResetUnit() {}
int mdecStateFreeze(StateStream, int) { return 0; }
