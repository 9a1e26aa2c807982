#include "bus/io.h"

#include <cstring>

#include "bus/dma.h"
#include "core/cpu.h"
#include "bus/memory.h"
#include "bus/timers.h"
#include "core/emu_config.h"
#include "devices/cdrom.h"
#include "devices/mdec.h"
#include "devices/serial.h"
#include "plugins/plugins.h"

namespace {

constexpr uint32_t kSioData = 0x1F801040;
constexpr uint32_t kSioStatus = 0x1F801044;
constexpr uint32_t kSioMode = 0x1F801048;
constexpr uint32_t kSioControl = 0x1F80104A;
constexpr uint32_t kSioBaud = 0x1F80104E;
constexpr uint32_t kIrqStatus = 0x1F801070;
constexpr uint32_t kIrqMask = 0x1F801074;
constexpr uint32_t kDmaFirst = 0x1F801080;
constexpr uint32_t kDmaLast = 0x1F8010FF;
constexpr uint32_t kTimerBase = 0x1F801100;
constexpr uint32_t kTimerLast = 0x1F80112F;
constexpr uint32_t kCdPort0 = 0x1F801800;
constexpr uint32_t kGpuData = 0x1F801810;
constexpr uint32_t kGpuStatus = 0x1F801814;
constexpr uint32_t kMdecData = 0x1F801820;
constexpr uint32_t kMdecStatus = 0x1F801824;
constexpr uint32_t kSpuFirst = 0x1F801C00;
constexpr uint32_t kSpuLast = 0x1F801DFF;
constexpr uint32_t kSpuNothingFirst = 0x1F801E80;
constexpr uint32_t kSpuNothingLast = 0x1F801FFF;
constexpr uint32_t kExpansion2First = 0x1F802000;
constexpr uint32_t kExpansion2Last = 0x1F803FFF;

// The interrupt controller implements sources 0-10.
constexpr uint32_t kIrqBits = IO_IRQ_BITS;

bool within(uint32_t address, uint32_t first, uint32_t last) { return address >= first && address <= last; }

// Plain storage. An access that reaches past the end of the page keeps to
// the page: missing bytes read as zero and writes to them are dropped, as
// the memory map does for every page.
uint32_t loadBytes(uint32_t address, uint32_t bytes)
{
    const uint32_t offset = address & 0xFFFF;
    if (offset + bytes <= IO_BLOCK_SIZE) {
        uint32_t v = 0;
        std::memcpy(&v, IoBlock + offset, bytes);
        return v;
    }
    uint32_t v = 0;
    for (uint32_t i = 0; offset + i < IO_BLOCK_SIZE; i++) v |= uint32_t(IoBlock[offset + i]) << (8 * i);
    return v;
}

void storeBytes(uint32_t address, uint32_t value, uint32_t bytes)
{
    const uint32_t offset = address & 0xFFFF;
    for (uint32_t i = 0; i < bytes && offset + i < IO_BLOCK_SIZE; i++) IoBlock[offset + i] = uint8_t(value >> (8 * i));
}

uint32_t reg32(uint32_t offset) { return memLoad32(IoBlock + offset); }
void setReg32(uint32_t offset, uint32_t value) { memStore32(IoBlock + offset, value); }

uint32_t widthMask(uint32_t bytes) { return bytes == 4 ? 0xFFFFFFFF : (1u << (8 * bytes)) - 1; }

// ---- The registers on the CPU's own 32-bit bus --------------------------
// The interrupt controller, DMA, the root counters and the GPU and MDEC
// ports latch the whole bus word whatever the width of the store: a byte
// or halfword lands shifted to its lane, the rest of the word is the rest of
// the bus (zeros here), and the register keeps the bits it implements.
// Narrow loads take their lanes of the register's word.

bool onDieRegister(uint32_t address)
{
    return within(address, kIrqStatus, kIrqMask + 3) || within(address, kDmaFirst, kTimerLast) ||
           within(address, kGpuData, kGpuStatus + 3) || within(address, kMdecData, kMdecStatus + 3);
}

// Counter n's register at `offset` (0 count, 4 mode, 8 target) of a
// word-aligned address in the counter block; -1 for the unused words.
int timerIndex(uint32_t address, uint32_t offset)
{
    if (!within(address, kTimerBase, kTimerLast)) return -1;
    return ((address - kTimerBase) & 0xF) == offset ? int((address - kTimerBase) >> 4) : -1;
}

// The interrupt acknowledge: forced sources are raised first, then every
// bit written as 0 is cleared.
void acknowledge(uint32_t value)
{
    uint32_t status = reg32(IO_ISTAT);
    if (emuConfig.Sio) status |= IRQ_SERIAL;
    if (emuConfig.SpuIrq) status |= IRQ_SPU;
    setReg32(IO_ISTAT, status & value & kIrqBits);
}

uint32_t readWord(uint32_t address)
{
    switch (address) {
    case kIrqStatus: return reg32(IO_ISTAT) & kIrqBits;
    case kIrqMask: return reg32(IO_IMASK) & kIrqBits;
    case kGpuData: return gpuLib.GPUreadData();
    case kGpuStatus: return gpuLib.GPUreadStatus();
    case kMdecData: return mdecReadData();
    case kMdecStatus: return mdecReadStatus();
    default: break;
    }
    if (within(address, kDmaFirst, kDmaLast)) return dmaReadRegister(address & 0xFFFF);
    if (int n = timerIndex(address, 0); n >= 0) return timerReadCount(n) & 0xFFFF;
    if (int n = timerIndex(address, 4); n >= 0) return timerReadMode(n);
    if (int n = timerIndex(address, 8); n >= 0) return rootCounters[n].target & 0xFFFF;
    return 0;
}

void writeWord(uint32_t address, uint32_t value)
{
    switch (address) {
    case kIrqStatus: return acknowledge(value);
    case kIrqMask: return setReg32(IO_IMASK, value & kIrqBits);
    case kGpuData: return gpuLib.GPUwriteData(value);
    case kGpuStatus: return gpuLib.GPUwriteStatus(value);
    case kMdecData:
        mdecWriteCommand(value);
        return storeBytes(address, value, 4);
    case kMdecStatus:
        mdecWriteControl(value);
        return storeBytes(address, value, 4);
    default: break;
    }
    if (within(address, kDmaFirst, kDmaLast)) return dmaWriteRegister(address & 0xFFFF, value);
    if (int n = timerIndex(address, 0); n >= 0) return timerWriteCount(n, value & 0xFFFF);
    if (int n = timerIndex(address, 4); n >= 0) return timerWriteMode(n, value & 0xFFFF);
    if (int n = timerIndex(address, 8); n >= 0) return timerWriteTarget(n, value & 0xFFFF);
}

uint32_t readOnDie(uint32_t address, uint32_t bytes)
{
    return (readWord(address & ~3u) >> (8 * (address & 3))) & widthMask(bytes);
}

void writeOnDie(uint32_t address, uint32_t value) { writeWord(address & ~3u, value << (8 * (address & 3))); }

// ---- The SPU's 16-bit bus -------------------------------------------------
// A word is two halfword cycles, low half first; a byte store is a cycle
// for the halfword that holds it, which the SPU takes only for its low
// byte's strobe.

bool spuRegister(uint32_t address) { return within(address, kSpuFirst, kSpuLast); }

uint32_t readSpu(uint32_t address, uint32_t bytes)
{
    const uint32_t half = address & ~1u;
    uint32_t v = spuLib.SPUreadRegister(half) & 0xFFFF;
    if (bytes == 4) v |= (spuLib.SPUreadRegister(half + 2) & 0xFFFF) << 16;
    return (v >> (8 * (address & 1))) & widthMask(bytes);
}

void writeSpu(uint32_t address, uint32_t value, uint32_t bytes)
{
    // A byte store still drives its register's low halfword.
    if (address & 1) return;
    spuLib.SPUwriteRegister(address, uint16_t(value));
    if (bytes == 4) spuLib.SPUwriteRegister(address + 2, uint16_t(value >> 16));
}

// ---- The CD-ROM's 8-bit bus ------------------------------------------------
// Without auto-increment every byte cycle of a wide access goes to the same
// port, lowest byte first.

bool cdPort(uint32_t address) { return within(address, kCdPort0, kCdPort0 + 3); }

uint8_t cdRead(uint32_t address)
{
    switch (address & 3) {
    case 0: return cdPortRead0();
    case 1: return cdPortRead1();
    case 2: return cdPortRead2();
    default: return cdPortRead3();
    }
}

void cdWrite(uint32_t address, uint8_t value)
{
    switch (address & 3) {
    case 0: cdPortWrite0(value); break;
    case 1: cdPortWrite1(value); break;
    case 2: cdPortWrite2(value); break;
    default: cdPortWrite3(value); break;
    }
}

uint32_t readCd(uint32_t address, uint32_t bytes)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; i++) v |= uint32_t(cdRead(address)) << (8 * i);
    return v;
}

void writeCd(uint32_t address, uint32_t value, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; i++) cdWrite(address, uint8_t(value >> (8 * i)));
    // Each byte is also stored, as the byte writes always were.
    storeBytes(address, value >> (8 * (bytes - 1)), 1);
}

// ---- The serial port -------------------------------------------------------
// Its registers are 16 bits wide: a byte lands shifted within its
// halfword, a word reaches only the addressed register, and the data
// register delivers or takes one byte per cycle.

bool serialRegister(uint32_t address) { return within(address, kSioStatus, kSioBaud + 1); }

uint32_t readSerialBytes(int count)
{
    uint32_t v = 0;
    for (int i = 0; i < count; i++) v |= uint32_t(serialReadData()) << (8 * i);
    return v;
}

uint32_t serialHalf(uint32_t address)
{
    switch (address) {
    case kSioStatus: return sioState.status;
    case kSioMode: return sioState.mode;
    case kSioControl: return sioState.control;
    case kSioBaud: return sioState.baud;
    default: return loadBytes(address, 2);
    }
}

void setSerialHalf(uint32_t address, uint16_t half)
{
    switch (address) {
    case kSioStatus: return;
    case kSioMode: sioState.mode = half; return;
    case kSioControl: serialWriteControl(half); return;
    case kSioBaud: sioState.baud = half; return;
    default: storeBytes(address, half, 2); return;
    }
}

uint32_t readSerial(uint32_t address, uint32_t bytes)
{
    return (serialHalf(address & ~1u) >> (8 * (address & 1))) & widthMask(bytes == 4 ? 2 : bytes);
}

void writeSerial(uint32_t address, uint32_t value) { setSerialHalf(address & ~1u, uint16_t(value << (8 * (address & 1)))); }

void writeSerialData(uint32_t value, uint32_t bytes)
{
    serialWriteData(uint8_t(value));
    // A halfword sends its high byte too; of a word only the low byte
    // reaches the port, then three zeros.
    for (uint32_t i = 1; i < bytes; i++) serialWriteData(bytes == 2 ? uint8_t(value >> 8) : 0);
}

// Reads of what answers nothing: the SPU's unused end and expansion 2,
// which read as all ones.
bool openBus(uint32_t address)
{
    return within(address, kSpuNothingFirst, kSpuNothingLast) || within(address, kExpansion2First, kExpansion2Last);
}

// Out of line, so that the DMA words' path in ioRead32 saves no registers.
[[gnu::noinline]] uint32_t read(uint32_t address, uint32_t bytes)
{
    if (address == kSioData) return readSerialBytes(int(bytes));
    if (onDieRegister(address)) return readOnDie(address, bytes);
    if (spuRegister(address)) return readSpu(address, bytes);
    if (cdPort(address)) return readCd(address, bytes);
    if (serialRegister(address)) return readSerial(address, bytes);
    if (openBus(address)) return widthMask(bytes);
    return loadBytes(address, bytes);
}

void write(uint32_t address, uint32_t value, uint32_t bytes)
{
    if (address == kSioData) return writeSerialData(value, bytes);
    if (onDieRegister(address)) return writeOnDie(address, value);
    if (spuRegister(address)) return writeSpu(address, value, bytes);
    if (cdPort(address)) return writeCd(address, value, bytes);
    if (serialRegister(address)) return writeSerial(address, value);
    storeBytes(address, value, bytes);
}

}  // namespace

uint32_t ioRead8(uint32_t address) { return read(address, 1); }
uint32_t ioRead16(uint32_t address) { return read(address, 2); }
// The DMA words straight away: programs poll a channel's CHCR for the end of
// a transfer.
uint32_t ioRead32(uint32_t address)
{
    if (within(address, kDmaFirst, kDmaLast) && !(address & 3)) return dmaReadRegister(address & 0xFFFF);
    return read(address, 4);
}
void ioWrite8(uint32_t address, uint32_t value) { write(address, value, 1); }
void ioWrite16(uint32_t address, uint32_t value) { write(address, value, 2); }
void ioWrite32(uint32_t address, uint32_t value) { write(address, value, 4); }

void irqRaise(uint32_t mask)
{
    setReg32(IO_ISTAT, reg32(IO_ISTAT) | mask);
    cpuCheckSoon();
}

void ioReset()
{
    std::memset(IoBlock, 0, IO_BLOCK_SIZE);
    dmaReset();
    mdecResetUnit();
    cdReset();
    timerInit();
}

// The block's front holds the DMA channels' transfer state.
int ioFreeze(StateStream stream, int mode) { return dmaFreeze(stream, mode, 4096); }

void PLUGIN_CALL spuIrqCallback() { irqRaise(IRQ_SPU); }
