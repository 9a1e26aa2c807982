// The CD-ROM controller behind ports 0x1F801800-0x1F801803 and DMA channel 3.
#pragma once

#include <cstdint>

#include "system/state_stream.h"

uint8_t cdPortRead0();
uint8_t cdPortRead1();
uint8_t cdPortRead2();
uint8_t cdPortRead3();
void cdPortWrite0(uint8_t value);
void cdPortWrite1(uint8_t value);
void cdPortWrite2(uint8_t value);
void cdPortWrite3(uint8_t value);
void cdCommandEvent();
void cdReadEvent();
void cdDma(uint32_t madr, uint32_t bcr, uint32_t chcr);
void cdReset();
int cdFreeze(StateStream stream, int mode);
