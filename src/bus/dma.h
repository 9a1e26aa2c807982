// DMA: the channel registers with DPCR and DICR, the rule that starts a
// channel, the transfers of channels 2 (GPU), 4 (SPU) and 6 (ordering table
// clear), the bus time every transfer takes and the completion rule every
// channel follows.
#pragma once

#include <cstdint>

#include "system/state_stream.h"

// The DMA registers 0x1F801080-0x1F8010FF as 32-bit words, by IoBlock
// offset (word aligned): reads give the console's masks, writes start,
// stop and acknowledge.
uint32_t dmaReadRegister(uint32_t offset);
void dmaWriteRegister(uint32_t offset, uint32_t value);

// The transfer routines the CHCR writes start.
void dmaGpu(uint32_t madr, uint32_t bcr, uint32_t chcr);
void dmaSpu(uint32_t madr, uint32_t bcr, uint32_t chcr);
void dmaOtClear(uint32_t madr, uint32_t bcr, uint32_t chcr);

// The device has moved channel n's data: the channel completes once the
// words have taken their time on the bus (at once if they have).
void dmaFinish(int channel);
// The GPU DMA event of states saved before transfers were timed.
void gpuDmaDone();
// The event of channels waiting for their bus time (EVENT_DMA).
void dmaEvent();

// Forgets every transfer (machine reset; the registers are cleared with
// the I/O page).
void dmaReset();
// The channels' transfer state into a save-state block of `size` bytes (the
// rest zeros); a block of zeros, as older states hold, is no transfer.
int dmaFreeze(StateStream stream, int mode, uint32_t size);
