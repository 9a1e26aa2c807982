/*
 * Moves halfwords between the caller and sound RAM at a pointer that advances by two bytes and
 * wraps at 512 KB, showing each address to the IRQ check. Queued values wait until a flush writes
 * them in arrival order.
 */
#include "transfer.h"

namespace spu {

void transferSetAddress(Transfer& t, uint16_t tsa) { t.pointer = (static_cast<uint32_t>(tsa) << 3) & SOUND_RAM_MASK; }

void transferWrite(Transfer& t, SoundRam& ram, IrqState& irq, uint16_t value)
{
    const uint32_t a = t.pointer & SOUND_RAM_MASK & ~1u;
    ramWrite(ram, a, value);
    irqTouch(irq, a);
    t.pointer = (a + 2) & SOUND_RAM_MASK;
}

uint16_t transferRead(Transfer& t, const SoundRam& ram, IrqState& irq)
{
    const uint32_t a = t.pointer & SOUND_RAM_MASK & ~1u;
    irqTouch(irq, a);
    t.pointer = (a + 2) & SOUND_RAM_MASK;
    return ramRead(ram, a);
}

void transferQueue(Transfer& t, uint16_t value)
{
    if (t.fifoCount < TRANSFER_FIFO) t.fifo[t.fifoCount++] = value;
}

void transferFlush(Transfer& t, SoundRam& ram, IrqState& irq)
{
    // Bounds the loop to the array even if a restored count is above 32.
    const uint32_t n = t.fifoCount < TRANSFER_FIFO ? t.fifoCount : TRANSFER_FIFO;
    for (uint32_t i = 0; i < n; ++i) transferWrite(t, ram, irq, t.fifo[i]);
    t.fifoCount = 0;
}

}  // namespace spu
