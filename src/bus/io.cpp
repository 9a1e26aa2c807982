#include "bus/io.h"

#include <cstring>

#include "bus/dma.h"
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
constexpr uint32_t kDicr = 0x1F8010F4;
constexpr uint32_t kTimerBase = 0x1F801100;
constexpr uint32_t kCdPort0 = 0x1F801800;
constexpr uint32_t kGpuData = 0x1F801810;
constexpr uint32_t kGpuStatus = 0x1F801814;
constexpr uint32_t kMdecData = 0x1F801820;
constexpr uint32_t kMdecStatus = 0x1F801824;
constexpr uint32_t kSpuFirst = 0x1F801C00;
constexpr uint32_t kSpuLast = 0x1F801DFF;

constexpr uint32_t kChcrBusy = 0x01000000;

using DmaRoutine = void (*)(uint32_t madr, uint32_t bcr, uint32_t chcr);

// The routine each channel's CHCR write starts; channel 5 has none.
constexpr DmaRoutine kDmaRoutines[7] = {mdecDmaIn, mdecDmaOut, dmaGpu, cdDma, dmaSpu, nullptr, dmaOtClear};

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

// Counter register of the root counters 0-2: index, or -1 when address is
// not that register of any counter.
int timerIndex(uint32_t address, uint32_t reg)
{
    if (address < kTimerBase || address > kTimerBase + 0x28) return -1;
    const uint32_t offset = address - kTimerBase;
    return (offset & 0xF) == reg ? int(offset >> 4) : -1;
}

// The serial data register delivers one byte per read.
uint32_t readSerialBytes(int count)
{
    uint32_t v = 0;
    for (int i = 0; i < count; i++) v |= uint32_t(serialReadData()) << (8 * i);
    return v;
}

// The interrupt acknowledge: forced sources are raised first, then every
// bit the write clears or the mask does not enable is dropped.
uint32_t acknowledge(uint32_t status, uint32_t value, uint32_t mask)
{
    if (emuConfig.Sio) status |= IRQ_SERIAL;
    if (emuConfig.SpuIrq) status |= IRQ_SPU;
    return status & value & mask;
}

void writeDicr(uint32_t value)
{
    const uint32_t flags = reg32(IO_DICR) & 0xFF000000;
    setReg32(IO_DICR, (value & 0x00FFFFFF) | (flags & ~value & 0xFF000000));
}

void writeChcr(int channel, uint32_t value)
{
    if (reg32(ioChcr(channel)) & kChcrBusy) return;
    setReg32(ioChcr(channel), value);
    if ((value & kChcrBusy) && (reg32(IO_DPCR) & (8u << (4 * channel))))
        kDmaRoutines[channel](reg32(ioMadr(channel)), reg32(ioBcr(channel)), value);
}

// Channel of a CHCR address that starts a transfer, or -1.
int chcrChannel(uint32_t address)
{
    const uint32_t offset = address & 0xFFFF;
    if (address >> 16 != 0x1F80 || offset < ioChcr(0) || offset > ioChcr(6) || (offset & 0xF) != 8) return -1;
    const int channel = int((offset - ioChcr(0)) >> 4);
    return kDmaRoutines[channel] ? channel : -1;
}

}  // namespace

uint32_t ioRead8(uint32_t address)
{
    switch (address) {
    case kSioData: return serialReadData();
    case kCdPort0: return cdPortRead0();
    case kCdPort0 + 1: return cdPortRead1();
    case kCdPort0 + 2: return cdPortRead2();
    case kCdPort0 + 3: return cdPortRead3();
    default: return loadBytes(address, 1);
    }
}

uint32_t ioRead16(uint32_t address)
{
    switch (address) {
    case kSioData: return readSerialBytes(2);
    case kSioStatus: return sioState.status;
    case kSioMode: return sioState.mode;
    case kSioControl: return sioState.control;
    case kSioBaud: return sioState.baud;
    default: break;
    }
    if (address >= kSpuFirst && address <= kSpuLast) return spuLib.SPUreadRegister(address);
    if (int n = timerIndex(address, 0); n >= 0) return timerReadCount(n) & 0xFFFF;
    if (int n = timerIndex(address, 4); n >= 0) return rootCounters[n].mode & 0xFFFF;
    if (int n = timerIndex(address, 8); n >= 0) return rootCounters[n].target & 0xFFFF;
    return loadBytes(address, 2);
}

uint32_t ioRead32(uint32_t address)
{
    switch (address) {
    case kSioData: return readSerialBytes(4);
    case kGpuData: return gpuLib.GPUreadData();
    case kGpuStatus: return gpuLib.GPUreadStatus();
    case kMdecData: return mdecReadData();
    case kMdecStatus: return mdecReadStatus();
    default: break;
    }
    if (int n = timerIndex(address, 0); n >= 0) return timerReadCount(n);
    if (int n = timerIndex(address, 4); n >= 0) return rootCounters[n].mode;
    if (int n = timerIndex(address, 8); n >= 0) return rootCounters[n].target;
    return loadBytes(address, 4);
}

void ioWrite8(uint32_t address, uint32_t value)
{
    const uint8_t byte = uint8_t(value);
    switch (address) {
    case kSioData: serialWriteData(byte); break;
    case kCdPort0: cdPortWrite0(byte); break;
    case kCdPort0 + 1: cdPortWrite1(byte); break;
    case kCdPort0 + 2: cdPortWrite2(byte); break;
    case kCdPort0 + 3: cdPortWrite3(byte); break;
    default: break;
    }
    storeBytes(address, byte, 1);
}

void ioWrite16(uint32_t address, uint32_t value)
{
    const uint16_t half = uint16_t(value);
    switch (address) {
    case kSioData:
        serialWriteData(uint8_t(half));
        serialWriteData(uint8_t(half >> 8));
        return;
    case kSioStatus: return;
    case kSioMode: sioState.mode = half; return;
    case kSioControl: serialWriteControl(half); return;
    case kSioBaud: sioState.baud = half; return;
    case kIrqStatus:
        memStore16(IoBlock + IO_ISTAT,
                   uint16_t(acknowledge(memLoad16(IoBlock + IO_ISTAT), half, memLoad16(IoBlock + IO_IMASK))));
        return;
    default: break;
    }
    if (address >= kSpuFirst && address <= kSpuLast) {
        spuLib.SPUwriteRegister(address, half);
        return;
    }
    if (int n = timerIndex(address, 0); n >= 0) return timerWriteCount(n, half);
    if (int n = timerIndex(address, 4); n >= 0) return timerWriteMode(n, half);
    if (int n = timerIndex(address, 8); n >= 0) return timerWriteTarget(n, half);
    storeBytes(address, half, 2);
}

void ioWrite32(uint32_t address, uint32_t value)
{
    switch (address) {
    case kSioData:
        // Only the low byte reaches the port; the other three are zeros.
        serialWriteData(uint8_t(value));
        for (int i = 0; i < 3; i++) serialWriteData(0);
        return;
    case kIrqStatus: setReg32(IO_ISTAT, acknowledge(reg32(IO_ISTAT), value, reg32(IO_IMASK))); return;
    case kDicr: writeDicr(value); return;
    case kGpuData: gpuLib.GPUwriteData(value); return;
    case kGpuStatus: gpuLib.GPUwriteStatus(value); return;
    case kMdecData:
        mdecWriteCommand(value);
        storeBytes(address, value, 4);
        return;
    case kMdecStatus:
        mdecWriteControl(value);
        storeBytes(address, value, 4);
        return;
    default: break;
    }
    if (int channel = chcrChannel(address); channel >= 0) return writeChcr(channel, value);
    if (int n = timerIndex(address, 0); n >= 0) return timerWriteCount(n, value & 0xFFFF);
    if (int n = timerIndex(address, 4); n >= 0) return timerWriteMode(n, value);
    if (int n = timerIndex(address, 8); n >= 0) return timerWriteTarget(n, value & 0xFFFF);
    storeBytes(address, value, 4);
}

void irqRaise(uint32_t mask) { setReg32(IO_ISTAT, reg32(IO_ISTAT) | mask); }

void ioReset()
{
    std::memset(IoBlock, 0, IO_BLOCK_SIZE);
    mdecResetUnit();
    cdReset();
    timerInit();
}

int ioFreeze(StateStream stream, int mode) { return stateReserved(stream, mode, 4096); }

void PLUGIN_CALL spuIrqCallback() { irqRaise(IRQ_SPU); }
