// The I/O register page 0x1F801000-0x1F80FFFF and the interrupt controller.
#pragma once

#include <cstdint>

#include "plugins/plugin_interface.h"
#include "system/state_stream.h"

constexpr uint32_t IRQ_VBLANK = 0x001;
constexpr uint32_t IRQ_CDROM = 0x004;
constexpr uint32_t IRQ_DMA = 0x008;
constexpr uint32_t IRQ_TIMER0 = 0x010;
constexpr uint32_t IRQ_TIMER1 = 0x020;
constexpr uint32_t IRQ_TIMER2 = 0x040;
constexpr uint32_t IRQ_SERIAL = 0x080;
constexpr uint32_t IRQ_SPU = 0x200;

// The interrupt lines: the bits of the status and mask registers.
constexpr uint32_t IO_IRQ_BITS = 0x7FF;

// IoBlock offsets of the registers this module interprets.
constexpr uint32_t IO_ISTAT = 0x1070;
constexpr uint32_t IO_IMASK = 0x1074;
constexpr uint32_t ioMadr(int channel) { return 0x1080 + 0x10 * channel; }
constexpr uint32_t ioBcr(int channel) { return 0x1084 + 0x10 * channel; }
constexpr uint32_t ioChcr(int channel) { return 0x1088 + 0x10 * channel; }
constexpr uint32_t IO_DPCR = 0x10F0;
constexpr uint32_t IO_DICR = 0x10F4;

uint32_t ioRead8(uint32_t address);
uint32_t ioRead16(uint32_t address);
uint32_t ioRead32(uint32_t address);
// A byte or halfword store with the whole bus word behind it (the CPU's
// register; callers with only the narrow value pass it zero-extended).
void ioWrite8(uint32_t address, uint32_t value);
void ioWrite16(uint32_t address, uint32_t value);
void ioWrite32(uint32_t address, uint32_t value);

void irqRaise(uint32_t mask);
void ioReset();
int ioFreeze(StateStream stream, int mode);

// The callback handed to the SPU library: raises interrupt bit 9.
void PLUGIN_CALL spuIrqCallback();
