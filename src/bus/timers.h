// Root counters 0-2, the video frame (counter 3) and the SPU update
// (counter 4).
#pragma once

#include <cstdint>

#include "system/state_stream.h"

struct RootCounter {
    uint32_t count;
    uint32_t mode;
    uint32_t target;
    uint32_t startCycle;
    uint32_t interval;
    uint32_t rate;
    uint32_t irqBit;
};
static_assert(sizeof(RootCounter) == 28);

extern RootCounter rootCounters[5];
extern uint32_t timerNextStart;
extern int32_t timerNextDelta;

void timerInit();
void timerUpdate();
void timerWriteCount(int index, uint32_t value);
void timerWriteMode(int index, uint32_t value);
void timerWriteTarget(int index, uint32_t value);
uint32_t timerReadCount(int index);
// The mode register as the guest reads it.
uint32_t timerReadMode(int index);
void timerSetVideoRate();
int timerFreeze(StateStream stream, int mode);
