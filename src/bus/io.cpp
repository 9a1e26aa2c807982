// KIVO-SCAFFOLD: placeholder until this module is built; every function here is replaced.
#include "bus/io.h"
#include <cstring>
#include "bus/memory.h"
uint32_t ioRead8(uint32_t a) { return IoBlock[a & 0xFFFF]; }
uint32_t ioRead16(uint32_t a) { return memLoad16(IoBlock + (a & 0xFFFE)); }
uint32_t ioRead32(uint32_t a) { return memLoad32(IoBlock + (a & 0xFFFC)); }
void ioWrite8(uint32_t a, uint32_t v) { IoBlock[a & 0xFFFF] = uint8_t(v); }
void ioWrite16(uint32_t a, uint32_t v) { memStore16(IoBlock + (a & 0xFFFE), uint16_t(v)); }
void ioWrite32(uint32_t a, uint32_t v) { memStore32(IoBlock + (a & 0xFFFC), v); }
void irqRaise(uint32_t mask) { memStore32(IoBlock + IO_ISTAT, memLoad32(IoBlock + IO_ISTAT) | mask); }
void ioReset() { std::memset(IoBlock, 0, IO_BLOCK_SIZE); }
int ioFreeze(StateStream, int) { return 0; }
void PLUGIN_CALL spuIrqCallback() { irqRaise(IRQ_SPU); }
