#include "bus/dma.h"

#include <algorithm>
#include <cstring>

#include "bus/io.h"
#include "bus/memory.h"
#include "core/cpu.h"
#include "devices/cdrom.h"
#include "devices/mdec.h"
#include "plugins/plugins.h"

namespace {

constexpr uint32_t kChcrBusy = 0x01000000;
constexpr uint32_t kChcrTrigger = 0x10000000;
constexpr uint32_t kChcrDirection = 0x00000001;
constexpr uint32_t kChcrStep = 0x00000002;
constexpr uint32_t kChcrChopping = 0x00000100;
constexpr uint32_t kToRam = 0x01000200;
constexpr uint32_t kFromRam = 0x01000201;
constexpr uint32_t kLinkedList = 0x01000401;
constexpr uint32_t kEndOfList = 0x00FFFFFF;
constexpr int kChannels = 7;

// The bits a CHCR keeps: channels 0-5 alike; channel 6 keeps start, trigger
// and bit 30, and always reads its step bit (its table grows downwards).
constexpr uint32_t kChcrMask = 0x71770703;
constexpr uint32_t kOtcChcrMask = 0x51000000;
constexpr uint32_t kMadrMask = 0x00FFFFFF;
// DICR: bits 0-5, 15 and 16-23 are kept, 24-30 are the flags.
constexpr uint32_t kDicrKept = 0x00FF803F;
constexpr uint32_t kDicrFlags = 0x7F000000;
// 0x1F8010F8 and 0x1F8010FC read fixed values and ignore writes.
constexpr uint32_t kFixedF8 = 0x7FFAC68B, kFixedFc = 0x00FFFFF7;

using DmaRoutine = void (*)(uint32_t madr, uint32_t bcr, uint32_t chcr);

// The routine each channel's start calls; channel 5 has none.
constexpr DmaRoutine kRoutines[kChannels] = {mdecDmaIn, mdecDmaOut, dmaGpu, cdDma, dmaSpu, nullptr, dmaOtClear};

// Console cycles per word, in sixteenths: RAM in page mode gives about 17
// cycles for 16 words; the CD-ROM's 8-bit bus with the BIOS's timing 24 per
// word, the SPU's 16-bit bus 4, the expansion port 20; the ordering table
// clear only writes.
constexpr uint32_t kWordCost16[kChannels] = {17, 17, 17, 24 * 16, 4 * 16, 20 * 16, 16};
// Console cycles to start a transfer, and between blocks, list nodes or
// chopping windows (measured 7-11).
constexpr uint32_t kStartCost = 20;
constexpr uint32_t kBurstCost = 10;
constexpr uint32_t kChopCost = 7;

// What a channel is doing.
enum ChannelState : uint32_t {
    IDLE = 0,
    ARMED,       // started by its CHCR, waiting for its DPCR enable
    RUNNING,     // the device is moving the words
    FINISHING,   // the device is done; the words are still on the bus
    ENDLESS,     // a linked list that loops back on itself
};

struct ChannelTransfer {
    uint32_t state;
    uint32_t due;   // cycle at which the last word has moved
};

// Saved at the front of the I/O page's save-state block.
struct DmaRecord {
    uint32_t magic;
    ChannelTransfer channels[kChannels];
};
constexpr uint32_t kRecordMagic = 0x31414D44;   // "DMA1"
static_assert(sizeof(DmaRecord) == 60);

DmaRecord dma = {};

uint32_t reg(uint32_t offset) { return memLoad32(IoBlock + offset); }
void setReg(uint32_t offset, uint32_t value) { memStore32(IoBlock + offset, value); }

bool enabled(int n) { return reg(IO_DPCR) & (8u << (4 * n)); }
uint32_t syncMode(uint32_t chcr) { return (chcr >> 9) & 3; }

// Console cycles to Kivo cycles (two console cycles each, as the counters
// count), rounded up; even the largest block counts stay within reach of
// the 32-bit cycle comparisons.
uint32_t kivoCycles(uint64_t console) { return uint32_t(std::min<uint64_t>((console + 1) / 2, 0x40000000)); }

// The words a GPU linked list sends from a node address, and whether it ends:
// a list can visit each word of RAM once at most before it repeats itself.
struct ListWalk {
    uint32_t nodes;
    uint64_t words;
    uint32_t firstWords;
    bool ends;
};

ListWalk walkList(uint32_t address)
{
    ListWalk w = {0, 0, 0, false};
    uint32_t left = RAM_SIZE / 4 + 1;
    while (left > 0) {
        const uint32_t header = memLoad32(ram + (address & (RAM_SIZE - 4)));
        const uint32_t words = 1 + (header >> 24);
        if (w.nodes++ == 0) w.firstWords = words;
        w.words += words;
        left--;
        uint32_t next = header & 0x00FFFFFF;
        // An ordering table's entries point to the word below: along a run
        // of them each address is counted from the run's top rather than
        // taken from the load, so that the loads need not wait for each other.
        const uint32_t top = address;
        uint32_t run = 0, sizes = 0;
        while (!(next & 0x00800000) && run < left && next == ((top - 4 * (run + 1)) & 0x00FFFFFF)) {
            run++;
            const uint32_t entry = memLoad32(ram + ((top - 4 * run) & (RAM_SIZE - 4)));
            sizes += entry >> 24;
            next = entry & 0x00FFFFFF;
        }
        w.nodes += run;
        w.words += run + sizes;
        left -= run;
        // Any next address with bit 23 set is past RAM: the list ends.
        if (next & 0x00800000) {
            w.ends = true;
            return w;
        }
        address = next;
    }
    return w;
}

// The bus time of a transfer in Kivo cycles: `held` the CPU waits for at
// the start (a whole burst, or the first block, node or chopping window,
// which every CPU access to RAM or I/O waits for), `rest` the time after
// that during which the channel stays busy while the CPU runs.
struct Timing {
    uint32_t held;
    uint32_t rest;
    bool endless;
};

Timing timingOf(int n, uint32_t madr, uint32_t bcr, uint32_t chcr)
{
    const uint64_t cost = kWordCost16[n];
    auto wordsCost = [&](uint64_t words) { return words * cost / 16; };
    // Only the GPU channel walks lists; the ordering table clear is a burst.
    const uint32_t mode = n == 6 ? 0 : syncMode(chcr) == 2 && n != 2 ? 1 : syncMode(chcr);
    switch (mode) {
    case 0: {
        const uint64_t words = (bcr & 0xFFFF) ? (bcr & 0xFFFF) : 0x10000;
        if (!(chcr & kChcrChopping) || n == 6) return {kivoCycles(kStartCost + wordsCost(words)), 0, false};
        const uint64_t window = 1u << ((chcr >> 16) & 7);
        const uint64_t cpuWindow = 1u << ((chcr >> 20) & 7);
        const uint64_t chops = (words + window - 1) / window;
        const uint64_t first = kStartCost + wordsCost(std::min(window, words));
        const uint64_t total = kStartCost + wordsCost(words) + (chops - 1) * (cpuWindow + kChopCost);
        return {kivoCycles(first), kivoCycles(total - first), false};
    }
    case 2: {
        const ListWalk w = walkList(madr);
        const uint64_t first = kStartCost + wordsCost(w.firstWords);
        const uint64_t total = kStartCost + wordsCost(w.words) + (w.nodes - 1) * uint64_t(kBurstCost);
        return {kivoCycles(first), kivoCycles(total - first), !w.ends};
    }
    default: {
        const uint64_t size = bcr & 0xFFFF, blocks = bcr >> 16;
        if (size == 0 || blocks == 0) return {kivoCycles(kStartCost), 0, false};
        const uint64_t first = kStartCost + wordsCost(size) + kBurstCost;
        const uint64_t total = kStartCost + blocks * (wordsCost(size) + kBurstCost);
        return {kivoCycles(first), kivoCycles(total - first), false};
    }
    }
}

bool reached(uint32_t due) { return int32_t(cpuState.cycle - due) >= 0; }

void scheduleNext()
{
    bool any = false;
    uint32_t soonest = 0;
    for (const ChannelTransfer& c : dma.channels) {
        if (c.state != FINISHING) continue;
        const uint32_t left = reached(c.due) ? 0 : c.due - cpuState.cycle;
        if (!any || left < soonest) soonest = left;
        any = true;
    }
    if (any) cpuScheduleEvent(EVENT_DMA, EVENT_DMA_WORD, soonest);
    else cpuState.pending &= ~EVENT_DMA;
}

// The registers once the channel has finished: block transfers leave MADR
// after the last word and the block count at 0, lists MADR at the end
// marker, chopped bursts MADR advanced and the count at 0.
void advanceRegisters(int n, uint32_t chcr)
{
    const uint32_t madr = reg(ioMadr(n)), bcr = reg(ioBcr(n));
    const uint32_t step = (chcr & kChcrStep) ? uint32_t(-4) : 4u;
    switch (syncMode(chcr)) {
    case 0:
        if (!(chcr & kChcrChopping) || n == 6) return;
        setReg(ioMadr(n), (madr + step * ((bcr & 0xFFFF) ? (bcr & 0xFFFF) : 0x10000)) & kMadrMask);
        setReg(ioBcr(n), bcr & 0xFFFF0000);
        return;
    case 1:
        setReg(ioMadr(n), (madr + step * (bcr & 0xFFFF) * (bcr >> 16)) & kMadrMask);
        setReg(ioBcr(n), bcr & 0xFFFF);
        return;
    case 2: setReg(ioMadr(n), kEndOfList); return;
    default: return;
    }
}

void complete(int n)
{
    dma.channels[n].state = IDLE;
    const uint32_t chcr = reg(ioChcr(n));
    if (n != 6) advanceRegisters(n, chcr);
    setReg(ioChcr(n), chcr & ~(kChcrBusy | kChcrTrigger));
    const uint32_t dicr = reg(IO_DICR);
    if (dicr & (1u << (16 + n))) {
        irqRaise(IRQ_DMA);
        setReg(IO_DICR, dicr | (1u << (24 + n)));
    }
}

// The transfer begins: the CPU waits for the first burst, the trigger bit
// drops, and the device moves the data (calling dmaFinish when it is done).
void start(int n)
{
    const uint32_t madr = reg(ioMadr(n)), bcr = reg(ioBcr(n)), chcr = reg(ioChcr(n));
    const Timing t = timingOf(n, madr, bcr, chcr);
    setReg(ioChcr(n), chcr & ~kChcrTrigger);
    cpuState.cycle += t.held;
    dma.channels[n] = {t.endless ? ENDLESS : RUNNING, cpuState.cycle + t.rest};
    kRoutines[n](madr, bcr, chcr);
}

// Channel 6 starts only on its trigger bit; the others at once (their
// devices' requests are taken as given).
void startIfReady(int n)
{
    const uint32_t chcr = reg(ioChcr(n));
    if (!(chcr & kChcrBusy) || !kRoutines[n]) return;
    if (!enabled(n) || (n == 6 && !(chcr & kChcrTrigger))) {
        dma.channels[n].state = ARMED;
        return;
    }
    start(n);
}

bool active(int n) { return dma.channels[n].state != IDLE && dma.channels[n].state != ARMED; }

void writeChcr(int n, uint32_t value)
{
    const uint32_t kept = n == 6 ? (value & kOtcChcrMask) | kChcrStep : value & kChcrMask;
    if (active(n)) {
        // A running channel takes no new start; clearing bit 24 stops it.
        if (value & kChcrBusy) return;
        dma.channels[n].state = IDLE;
        setReg(ioChcr(n), kept);
        scheduleNext();
        return;
    }
    dma.channels[n].state = IDLE;
    setReg(ioChcr(n), kept);
    startIfReady(n);
}

// Channels that were started with their enable off start when DPCR enables
// them, at the DPCR write.
void writeDpcr(uint32_t value)
{
    setReg(IO_DPCR, value);
    for (int n = 0; n < kChannels; n++)
        if (dma.channels[n].state == ARMED) startIfReady(n);
}

void writeDicr(uint32_t value)
{
    const uint32_t flags = reg(IO_DICR) & kDicrFlags & ~value;
    setReg(IO_DICR, (value & kDicrKept) | flags);
}

// Bit 31: bit 15, or bit 23 with any flag.
uint32_t readDicr()
{
    const uint32_t v = reg(IO_DICR) & (kDicrKept | kDicrFlags);
    const bool master = (v & 0x8000) || ((v & 0x00800000) && (v & kDicrFlags));
    return master ? v | 0x80000000 : v;
}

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

uint32_t dmaReadRegister(uint32_t offset)
{
    // The channels' words first: programs poll a CHCR for the end of a transfer.
    if (offset < IO_DPCR) {
        const uint32_t madr = offset & ~0xFu;
        switch (offset & 0xF) {
        case 0x0: return reg(madr) & kMadrMask;
        case 0x4: return reg(madr + 4);
        default: return reg(madr + 8);   // 0xC mirrors CHCR
        }
    }
    switch (offset) {
    case IO_DICR: return readDicr();
    case IO_DPCR + 8: return kFixedF8;
    case IO_DPCR + 12: return kFixedFc;
    default: return reg(IO_DPCR);
    }
}

void dmaWriteRegister(uint32_t offset, uint32_t value)
{
    switch (offset) {
    case IO_DICR: return writeDicr(value);
    case IO_DPCR: return writeDpcr(value);
    case IO_DPCR + 8:
    case IO_DPCR + 12: return;
    default: break;
    }
    const int n = int((offset - ioMadr(0)) >> 4);
    switch (offset & 0xF) {
    case 0x0: return setReg(ioMadr(n), value & kMadrMask);
    case 0x4: return setReg(ioBcr(n), value);
    default: return writeChcr(n, value);
    }
}

void dmaFinish(int channel)
{
    ChannelTransfer& c = dma.channels[channel];
    switch (c.state) {
    case RUNNING:
        if (reached(c.due)) {
            complete(channel);
        } else {
            c.state = FINISHING;
            scheduleNext();
        }
        return;
    case IDLE:
        // A transfer started before the timing was kept (an older state).
        if (reg(ioChcr(channel)) & kChcrBusy) complete(channel);
        return;
    default: return;   // stopped, endless or already finishing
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

void dmaEvent()
{
    for (int n = 0; n < kChannels; n++)
        if (dma.channels[n].state == FINISHING && reached(dma.channels[n].due)) complete(n);
    scheduleNext();
}

void dmaReset() { dma = {}; }

int dmaFreeze(StateStream stream, int mode, uint32_t size)
{
    DmaRecord record = dma;
    record.magic = kRecordMagic;
    if (stateTransfer(stream, mode, &record, sizeof record) != 0) return -1;
    if (mode == STATE_READ) {
        dma = {};
        if (record.magic == kRecordMagic) {
            for (int n = 0; n < kChannels; n++)
                if (record.channels[n].state <= ENDLESS) dma.channels[n] = record.channels[n];
        }
    }
    return stateReserved(stream, mode, size - sizeof record);
}

void dmaGpu(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
    const Block b = blockOf(madr, bcr);
    switch (chcr & kChcrMask & ~kChcrTrigger) {
    case kToRam:
        if (writable(b)) gpuToRam(b);
        break;
    case kLinkedList:
        // The library walks the list in RAM itself, but only a start address
        // with memory behind it begins a walk.
        if (b.host) gpuLib.GPUdmaChain(reinterpret_cast<uint32_t*>(ram), madr & 0x1FFFFF);
        break;
    case kFromRam:
        if (b.host) gpuLib.GPUwriteDataMem(reinterpret_cast<uint32_t*>(b.host), int32_t(b.words));
        break;
    default: break;
    }
    // A GPU that keeps its own time holds the channel until its work is done,
    // on top of the bus time of the words.
    if (!gpuDmaGoesOn()) dmaFinish(2);
}

void dmaSpu(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
    const Block b = blockOf(madr, bcr);
    const uint32_t mode = chcr & kChcrMask & ~kChcrTrigger;
    if (writable(b) && mode == kToRam) spuToRam(b);
    if (b.host && mode == kFromRam) spuLib.SPUwriteDMAMem(reinterpret_cast<uint16_t*>(b.host), int32_t(2 * b.words));
    dmaFinish(4);
}

// Each entry points to the one below it; the lowest holds the end marker.
// Direction, step and sync mode make no difference; BCR 0 is 0x10000
// entries. Only RAM is written, and the table is cut where RAM ends.
void dmaOtClear(uint32_t madr, uint32_t bcr, uint32_t)
{
    const uint32_t address = madr & ~3u;
    const uint8_t* host = memPointer(address);
    if (host && host >= ram && host < ram + RAM_SIZE) {
        const uint32_t count = (bcr & 0xFFFF) ? (bcr & 0xFFFF) : 0x10000;
        const uint32_t top = uint32_t(host - ram);
        // Entries k = 0 .. count-1 sit at top - 4k, as far down as RAM goes.
        const uint32_t room = top / 4 + 1;
        const uint32_t entries = std::min(count, room);
        // The top entry's host address held apart from `ram`, which the
        // stores could otherwise change for the compiler.
        uint8_t* const entry = ram + top;
        for (uint32_t k = 0; k < entries; k++) memStore32(entry - 4 * k, (address - 4 * k - 4) & 0x00FFFFFF);
        if (count <= room) memStore32(entry - 4 * (count - 1), kEndOfList);
        currentBackend->invalidate(address - 4 * (entries - 1), entries);
    }
    dmaFinish(6);
}
