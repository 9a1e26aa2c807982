// The MDEC motion decoder and its DMA channels 0 and 1.
#pragma once

#include <cstdint>

#include "system/state_stream.h"

struct MdecState {
    uint32_t command;         // register 0: the last command word
    uint32_t status;          // register 1: bit 29 while decoded output waits
    uint32_t inputPosition;   // offset into guest RAM of the next coded word
    uint32_t inputSize;       // low 16 bits of the last decode command
    int32_t luminance[64];    // dequantisation factors, zig-zag order
    int32_t chrominance[64];
};

extern MdecState mdecState;

void mdecWriteCommand(uint32_t value);
void mdecWriteControl(uint32_t value);
uint32_t mdecReadData();
uint32_t mdecReadStatus();
void mdecDmaIn(uint32_t madr, uint32_t bcr, uint32_t chcr);
void mdecDmaOut(uint32_t madr, uint32_t bcr, uint32_t chcr);
void mdecOutDone();
void mdecResetUnit();
// The save-state block; the input position is kept as its offset into
// guest RAM.
int mdecStateFreeze(StateStream stream, int mode);
