// The SPU interrupt: any sound RAM access by the SPU at the IRQ address sets
// the flag while interrupts are armed; the rising edge is reported once.
#pragma once

#include <cstdint>

#include "sound_ram.h"

namespace spu {

struct IrqState {
    uint32_t address;   // IRQA * 8
    uint8_t armed;      // SPUCNT bits 15 and 6 both set
    uint8_t flag;       // SPUSTAT bit 6
    uint8_t raised;     // the flag rose and the callback has not been called yet
    uint8_t reserved;
};

// An access to the halfword at byteAddress (the IRQ unit is 8 bytes).
inline void irqTouch(IrqState& irq, uint32_t byteAddress)
{
    if (irq.armed && !irq.flag && ((byteAddress ^ irq.address) & SOUND_RAM_MASK & ~7u) == 0) {
        irq.flag = 1;
        irq.raised = 1;
    }
}

// A voice reading the 16-byte block at blockAddress.
inline void irqTouchBlock(IrqState& irq, uint32_t blockAddress)
{
    if (irq.armed && !irq.flag && ((blockAddress ^ irq.address) & SOUND_RAM_MASK & ~15u) == 0) {
        irq.flag = 1;
        irq.raised = 1;
    }
}

// Whether an access to the bytes [first, end) of sound RAM could raise the flag.
inline bool irqWaitsIn(const IrqState& irq, uint32_t first, uint32_t end)
{
    const uint32_t unit = irq.address & SOUND_RAM_MASK & ~7u;
    return irq.armed && !irq.flag && unit + 8 > first && unit < end;
}

// Applies a write of SPUCNT: bit 6 clear acknowledges and disarms.
inline void irqControl(IrqState& irq, uint16_t spucnt)
{
    irq.armed = (spucnt & 0x8040) == 0x8040;
    if (!(spucnt & 0x0040)) irq.flag = 0;
}

}  // namespace spu
