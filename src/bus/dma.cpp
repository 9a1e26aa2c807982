#include "bus/dma.h"

#include <algorithm>

#include "bus/io.h"
#include "bus/memory.h"
#include "core/cpu.h"
#include "plugins/plugins.h"

namespace {

constexpr uint32_t kChcrBusy = 0x01000000;
constexpr uint32_t kToRam = 0x01000200;
constexpr uint32_t kFromRam = 0x01000201;
constexpr uint32_t kLinkedList = 0x01000401;
constexpr uint32_t kOtClear = 0x11000002;
constexpr uint32_t kEndOfList = 0x00FFFFFF;

// The words of a block transfer that the buffer behind its (word aligned)
// start address can hold. The hardware ignores the low two address bits,
// and the libraries take word pointers. A block that runs past the end of
// its buffer is cut there: the rest is not moved.
struct Block {
    uint32_t address;
    uint8_t* host;   // null: nothing behind the address
    uint32_t words;
};

Block blockOf(uint32_t madr, uint32_t bcr)
{
    const uint32_t address = madr & ~3u;
    const uint32_t requested = (bcr & 0xFFFF) * (bcr >> 16);
    return {address, memPointer(address), std::min(requested, memSpan(address) / 4)};
}

// Transfers into memory need memory that can be written: the BIOS image is
// read-only, so nothing lands there.
bool writable(const Block& b) { return b.host && !(b.host >= biosRom && b.host < biosRom + BIOS_ROM_SIZE); }

void gpuToRam(const Block& b)
{
    gpuLib.GPUreadDataMem(reinterpret_cast<uint32_t*>(b.host), int32_t(b.words));
    currentBackend->invalidate(b.address, b.words);
}

void spuToRam(const Block& b)
{
    spuLib.SPUreadDMAMem(reinterpret_cast<uint16_t*>(b.host), int32_t(2 * b.words));
    currentBackend->invalidate(b.address, b.words);
}

}  // namespace

void dmaFinish(int channel)
{
    uint8_t* chcr = IoBlock + ioChcr(channel);
    memStore32(chcr, memLoad32(chcr) & ~kChcrBusy);
    uint8_t* dicr = IoBlock + IO_DICR;
    if (memLoad32(dicr) & (1u << (16 + channel))) {
        irqRaise(IRQ_DMA);
        memStore32(dicr, memLoad32(dicr) | (1u << (24 + channel)));
    }
}

// A GPU that takes the console's time says when its transfer is complete,
// drawing a long list a slice at a time until then.
bool gpuDmaGoesOn()
{
    const uint32_t cycles = gpuLib.GPUdmaProgress ? gpuLib.GPUdmaProgress() : 0;
    if (cycles == 0) return false;
    cpuScheduleEvent(EVENT_GPU_DMA, EVENT_GPU_DMA_WORD, cycles);
    return true;
}

void gpuDmaDone()
{
    if (!gpuDmaGoesOn()) dmaFinish(2);
}

void dmaGpu(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
    const Block b = blockOf(madr, bcr);
    switch (chcr) {
    case kToRam:
        if (writable(b)) gpuToRam(b);
        if (gpuDmaGoesOn()) return;
        break;
    case kLinkedList:
        // The library walks the list in RAM itself, but only a start address
        // with memory behind it begins a walk.
        if (b.host) {
            gpuLib.GPUdmaChain(reinterpret_cast<uint32_t*>(ram), madr & 0x1FFFFF);
            if (gpuDmaGoesOn()) return;
        }
        break;
    case kFromRam:
        if (b.host) {
            // The channel stays busy while the GPU takes the words in.
            gpuLib.GPUwriteDataMem(reinterpret_cast<uint32_t*>(b.host), int32_t(b.words));
            if (!gpuDmaGoesOn()) cpuScheduleEvent(EVENT_GPU_DMA, EVENT_GPU_DMA_WORD, b.words >> 3);
            return;
        }
        break;
    default: break;
    }
    dmaFinish(2);
}

void dmaSpu(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
    const Block b = blockOf(madr, bcr);
    if (writable(b) && chcr == kToRam) spuToRam(b);
    if (b.host && chcr == kFromRam) spuLib.SPUwriteDMAMem(reinterpret_cast<uint16_t*>(b.host), int32_t(2 * b.words));
    dmaFinish(4);
}

// Each entry points to the one below it; the lowest holds the end marker.
// Only RAM is written, and the table is cut where RAM ends.
void dmaOtClear(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
    const uint32_t address = madr & ~3u;
    const uint8_t* host = memPointer(address);
    if (chcr == kOtClear && host && host >= ram && host < ram + RAM_SIZE) {
        const uint32_t top = uint32_t(host - ram);
        if (bcr == 0) {
            // No entries: the marker goes to the word above.
            if (top + 8 <= RAM_SIZE) {
                memStore32(ram + top + 4, kEndOfList);
                currentBackend->invalidate(address + 4, 1);
            }
        } else {
            // Entries k = 0 .. bcr-1 sit at top - 4k, as far down as RAM goes.
            const uint32_t room = top / 4 + 1;
            const uint32_t entries = std::min(bcr, room);
            for (uint32_t k = 0; k < entries; k++) memStore32(ram + top - 4 * k, (address - 4 * k - 4) & 0x00FFFFFF);
            if (bcr <= room) memStore32(ram + top - 4 * (bcr - 1), kEndOfList);
            currentBackend->invalidate(address - 4 * (entries - 1), entries);
        }
    }
    dmaFinish(6);
}
