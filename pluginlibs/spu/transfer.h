// Sound RAM transfers: the transfer pointer, the manual-write FIFO and the
// halfwords of DMA channel 4. Every halfword is checked against the IRQ address.
#pragma once

#include <cstdint>

#include "irq.h"
#include "sound_ram.h"

namespace spu {

constexpr uint32_t TRANSFER_FIFO = 32;

struct Transfer {
    uint32_t pointer;   // byte address of the next halfword
    uint32_t fifoCount;
    uint16_t fifo[TRANSFER_FIFO];
};

// A write of TSA.
void transferSetAddress(Transfer& t, uint16_t tsa);
// One halfword to or from sound RAM at the pointer, which then advances.
void transferWrite(Transfer& t, SoundRam& ram, IrqState& irq, uint16_t value);
uint16_t transferRead(Transfer& t, const SoundRam& ram, IrqState& irq);
// A DATA write while not in manual-write mode waits in the FIFO (32 entries;
// the hardware keeps no more).
void transferQueue(Transfer& t, uint16_t value);
// Manual-write mode: the FIFO goes to sound RAM.
void transferFlush(Transfer& t, SoundRam& ram, IrqState& irq);

}  // namespace spu
