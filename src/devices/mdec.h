// The MDEC motion decoder and its DMA channels 0 and 1.
#pragma once

#include <cstdint>

#include "system/state_stream.h"

void mdecWriteCommand(uint32_t value);
void mdecWriteControl(uint32_t value);
uint32_t mdecReadData();
uint32_t mdecReadStatus();
void mdecDmaIn(uint32_t madr, uint32_t bcr, uint32_t chcr);
void mdecDmaOut(uint32_t madr, uint32_t bcr, uint32_t chcr);
void mdecOutDone();
void mdecResetUnit();
int mdecStateFreeze(StateStream stream, int mode);
