// The MDEC as a FIFO machine: command and parameter words arrive through
// the data port or DMA channel 0 into a 32-word input FIFO; decoding takes
// them unit by unit (a colour macroblock, or one 8x8 block in the
// monochrome depths) and, after the unit's working time, leaves its pixels
// in the output buffer, which the data port or DMA channel 1 drains. While
// output waits, input waits too.
#include "devices/mdec.h"

#include <algorithm>
#include <cstring>

#include "bus/dma.h"
#include "bus/io.h"
#include "bus/memory.h"
#include "core/cpu.h"
#include "core/emu_config.h"

MdecState mdecState;

namespace {

constexpr uint32_t kUnitVersion = 1;

constexpr uint32_t kStatusOutEmpty = 0x80000000;
constexpr uint32_t kStatusInFull = 0x40000000;
constexpr uint32_t kStatusBusy = 0x20000000;
constexpr uint32_t kStatusInRequest = 0x10000000;
constexpr uint32_t kStatusOutRequest = 0x08000000;
constexpr uint32_t kControlReset = 0x80000000;
constexpr uint32_t kControlEnableIn = 0x40000000;
constexpr uint32_t kControlEnableOut = 0x20000000;

constexpr uint32_t kDecode = 1, kSetQuant = 2, kSetScale = 3;
constexpr uint32_t kDepth4 = 0, kDepth8 = 1, kDepth15 = 3;
constexpr uint16_t kEndOfBlock = 0xFE00;
constexpr uint32_t kResetInputPosition = 0x100000;
constexpr uint32_t kDmaStart = 0x01000000, kDmaFromRam = 0x00000001;

// Working time of one 8x8 block. The console's published design rate is
// 9000 colour macroblocks a second (about 3760 cycles each); some 30% less
// (2688 a macroblock) leaves room for programs that decode full-screen
// video at 30 frames a second with the CPU busy alongside.
constexpr uint32_t kBlockCycles = 448;

MdecUnit& unit() { return mdecState.unit; }

uint32_t kind() { return mdecState.command >> 29; }
uint32_t depth() { return (mdecState.command >> 27) & 3; }
bool monochrome() { return depth() <= kDepth8; }
// Pixels are there to read once the unit's working time is over.
bool outputWaiting() { return !unit().decoding && unit().outRead < unit().outSize; }

MdecUnit idleUnit()
{
    MdecUnit u{};
    u.version = kUnitVersion;
    u.coefficient = -1;
    return u;
}

int32_t signExtend10(uint32_t w) { return int32_t(w << 22) >> 22; }

// A word entering the input FIFO: a command when no parameters are
// expected, else the next parameter. The status counts them on entry.
void countWord(uint32_t word)
{
    MdecUnit& u = unit();
    if (u.receiving) {
        u.counter = (u.counter - 1) & 0xFFFF;
        u.receiving = u.counter != 0xFFFF;
        return;
    }
    uint32_t words;
    switch (word >> 29) {
    case kDecode: words = word & 0xFFFF; break;
    case kSetQuant: words = (word & 1) ? 32 : 16; break;
    case kSetScale: words = 32; break;
    default:
        // No function: the low half shows in the status as it stands.
        u.counter = word & 0xFFFF;
        return;
    }
    u.receiving = words != 0;
    u.counter = (words - 1) & 0xFFFF;
}

// A command word reaches the front of the FIFO.
void beginCommand(uint32_t word)
{
    MdecUnit& u = unit();
    mdecState.command = word;
    if (word >> 29 == kDecode) {
        mdecState.inputSize = word & 0xFFFF;
        u.block = 0;
        u.coefficient = -1;
    }
    // The scale table's words are taken and dropped: the fast inverse DCT
    // has the standard table, the one every known program loads, built in.
    u.tableBytes = 0;
}

void tableWord(uint32_t word)
{
    MdecUnit& u = unit();
    for (int i = 0; i < 4; i++, u.tableBytes++) {
        const uint8_t byte = uint8_t(word >> (8 * i));
        if (u.tableBytes < 64) mdecState.luminance[u.tableBytes] = mdecQuantFactor(byte, int(u.tableBytes));
        else if (u.tableBytes < 128) mdecState.chrominance[u.tableBytes - 64] = mdecQuantFactor(byte, int(u.tableBytes - 64));
    }
}

// The unit is decoded; its pixels appear when its working time is over.
void finishUnit(uint32_t blocks)
{
    unit().decoding = 1;
    cpuScheduleEvent(EVENT_MDEC, EVENT_MDEC_WORD, blocks * kBlockCycles);
}

void finishBlock()
{
    MdecUnit& u = unit();
    MdecBlock block = u.values;
    mdecInverseDct(block);
    u.coefficient = -1;
    const uint32_t c = mdecState.command;
    const MdecOutputForm form{(c & 0x04000000) != 0, (c & 0x02000000) != 0, emuConfig.Mdec != 0};
    if (monochrome()) {
        mdecConvertMono(block, depth() == kDepth4, form, u.output);
        u.outSize = depth() == kDepth4 ? 32 : 64;
        finishUnit(1);
        return;
    }
    u.decoded[u.block] = block;
    if (++u.block < 6) return;
    u.block = 0;
    mdecConvertColour(u.decoded, depth() == kDepth15, form, u.output);
    u.outSize = depth() == kDepth15 ? 512 : 768;
    finishUnit(6);
}

// One halfword of run-length data: a block's DC word, then its AC words up
// to the end code or the last position.
void decodeHalf(uint16_t h)
{
    MdecUnit& u = unit();
    const int32_t* quant = !monochrome() && u.block < 2 ? mdecState.chrominance : mdecState.luminance;
    if (u.coefficient < 0) {
        if (h == kEndOfBlock) return;   // padding where a block would start
        u.values.fill(0);
        u.values[0] = signExtend10(h) * quant[0];
        u.scale = int32_t(h >> 10);
        u.coefficient = 0;
        return;
    }
    if (h != kEndOfBlock) {
        u.coefficient += int32_t(h >> 10) + 1;
        if (u.coefficient <= 63) {
            u.values[mdecZigzag[u.coefficient]] = signExtend10(h) * quant[u.coefficient] * u.scale / 8;
            return;
        }
    }
    finishBlock();
}

void popInput()
{
    MdecUnit& u = unit();
    u.inHead = (u.inHead + 1) % MDEC_FIFO_WORDS;
    u.inCount--;
    u.inHalf = 0;
}

bool pushInput(uint32_t word)
{
    MdecUnit& u = unit();
    if (u.inCount == MDEC_FIFO_WORDS) return false;
    const uint32_t slot = (u.inHead + u.inCount) % MDEC_FIFO_WORDS;
    u.inFifo[slot] = word;
    u.inCommands = u.receiving ? u.inCommands & ~(1u << slot) : u.inCommands | 1u << slot;
    u.inCount++;
    countWord(word);
    return true;
}

// Takes input words until the FIFO is empty or a unit's output is due;
// whether anything was taken.
bool process()
{
    MdecUnit& u = unit();
    bool moved = false;
    while (u.inCount > 0 && !u.decoding && u.outRead >= u.outSize) {
        moved = true;
        const uint32_t word = u.inFifo[u.inHead];
        if (u.inCommands & (1u << u.inHead)) {
            popInput();
            beginCommand(word);
            continue;
        }
        if (kind() == kDecode) {
            if (!u.inHalf) {
                u.inHalf = 1;
                decodeHalf(uint16_t(word));
                continue;
            }
            decodeHalf(uint16_t(word >> 16));
        } else if (kind() == kSetQuant) {
            tableWord(word);
        }
        popInput();
    }
    return moved;
}

// Output byte i in the order the data port gives it: the 16x16 picture
// DMA channel 1 writes leaves the MDEC as four 8x8 blocks.
uint32_t portOffset(uint32_t i)
{
    if (monochrome() || unit().outSize < 512) return i;
    const uint32_t bpp = unit().outSize / 256, rowBytes = 8 * bpp, blockBytes = 64 * bpp;
    const uint32_t block = i / blockBytes, row = (i % blockBytes) / rowBytes, column = i % rowBytes;
    return ((block / 2) * 8 + row) * 16 * bpp + (block % 2) * rowBytes + column;
}

uint32_t takeOutputWord(bool port)
{
    MdecUnit& u = unit();
    uint32_t word = 0;
    for (uint32_t b = 0; b < 4; b++) word |= uint32_t(u.output[port ? portOffset(u.outRead + b) : u.outRead + b]) << (8 * b);
    u.outRead += 4;
    if (u.outRead >= u.outSize) u.outRead = u.outSize = 0;
    return word;
}

// The stream past the end of RAM reads as zero words.
uint32_t readInputWord()
{
    uint32_t& at = mdecState.inputPosition;
    if (at > RAM_SIZE - 4) {
        at = RAM_SIZE;
        return 0;
    }
    const uint32_t w = memLoad32(ram + at);
    at += 4;
    return w;
}

// Moves what can move: DMA0 into the input FIFO, input into decoding,
// output out by DMA1, until nothing changes.
void pump()
{
    MdecUnit& u = unit();
    const uint32_t written = u.outAddress;
    uint32_t words = 0;
    for (bool moved = true; moved;) {
        moved = false;
        while (u.inWords > 0 && u.inCount < MDEC_FIFO_WORDS) {
            pushInput(readInputWord());
            moved = true;
            if (--u.inWords == 0) dmaFinish(0);
        }
        moved |= process();
        while (u.outActive && u.outWords > 0 && outputWaiting()) {
            const uint32_t word = takeOutputWord(false);
            // Output beyond the memory behind the start address is dropped, not wrapped.
            if (u.outRoom >= 4) {
                memStore32(memPointer(u.outAddress), word);
                u.outRoom -= 4;
            }
            u.outAddress += 4;
            u.outWords--;
            words++;
            moved = true;
        }
        if (u.outActive && u.outWords == 0) {
            u.outActive = 0;
            dmaFinish(1);
        }
    }
    if (words) currentBackend->invalidate(written, words);
}

uint32_t statusBlock()
{
    const MdecUnit& u = unit();
    if (monochrome()) return 4;
    if (outputWaiting()) return u.outRead / (u.outSize / 4);
    return u.block < 2 ? 4 + u.block : u.block - 2;
}

// Offset into guest RAM of an input address, or the end of RAM when the
// address has no RAM behind it (the stream then reads as zeros).
uint32_t ramOffset(uint32_t address)
{
    const uint8_t* p = memPointer(address);
    return p && p >= ram && p < ram + RAM_SIZE ? uint32_t(p - ram) : RAM_SIZE;
}

bool validUnit(const MdecUnit& u)
{
    const bool sizeOk = u.outSize == 0 || u.outSize == 32 || u.outSize == 64 || u.outSize == 512 || u.outSize == 768;
    return u.version == kUnitVersion && u.inHead < MDEC_FIFO_WORDS && u.inCount <= MDEC_FIFO_WORDS && u.inHalf <= 1 &&
           u.block < 6 && u.scale >= 0 && u.scale <= 63 && u.coefficient >= -1 && u.coefficient <= 63 && u.tableBytes <= 128 && sizeOk &&
           u.outRead <= u.outSize && u.outRead % 4 == 0 && u.counter <= 0xFFFF && u.decoding <= 1;
}

}  // namespace

void mdecWriteCommand(uint32_t value)
{
    pushInput(value);
    pump();
}

void mdecWriteControl(uint32_t value)
{
    if (value & kControlReset) {
        mdecState.command = 0;
        mdecState.unit = idleUnit();
        cpuState.pending &= ~EVENT_MDEC;
    }
    unit().control = value & (kControlEnableIn | kControlEnableOut);
}

// An empty output gives the last word again.
uint32_t mdecReadData()
{
    MdecUnit& u = unit();
    if (!outputWaiting()) return u.lastWord;
    u.lastWord = takeOutputWord(true);
    pump();
    return u.lastWord;
}

uint32_t mdecReadStatus()
{
    const MdecUnit& u = unit();
    const bool busy = u.receiving || u.inCount > 0 || u.decoding || outputWaiting();
    uint32_t s = u.counter & 0xFFFF;
    s |= statusBlock() << 16;
    s |= ((mdecState.command >> 25) & 0x0F) << 23;   // depth, signed, bit 15
    if (!outputWaiting()) s |= kStatusOutEmpty;
    if (u.inCount == MDEC_FIFO_WORDS || (busy && !u.receiving)) s |= kStatusInFull;
    if (busy) s |= kStatusBusy;
    if ((u.control & kControlEnableIn) && u.receiving && u.inCount < MDEC_FIFO_WORDS) s |= kStatusInRequest;
    if ((u.control & kControlEnableOut) && outputWaiting()) s |= kStatusOutRequest;
    mdecState.status = s;
    return s;
}

void mdecDmaIn(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
    if ((chcr & (kDmaStart | kDmaFromRam)) != (kDmaStart | kDmaFromRam)) return;
    mdecState.inputPosition = ramOffset(madr);
    unit().inWords = (bcr >> 16) * (bcr & 0xFFFF);
    if (unit().inWords == 0) {
        dmaFinish(0);
        return;
    }
    pump();
}

void mdecDmaOut(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
    if ((chcr & (kDmaStart | kDmaFromRam)) != kDmaStart || !memPointer(madr)) return;
    MdecUnit& u = unit();
    u.outActive = 1;
    u.outAddress = madr;
    u.outWords = (bcr >> 16) * (bcr & 0xFFFF);
    u.outRoom = memSpan(madr) & ~3u;
    pump();
}

// A unit's working time is over: its output appears. A state saved before
// the unit existed may still wait here for channel 1 to complete.
void mdecOutDone()
{
    MdecUnit& u = unit();
    if (u.decoding) {
        u.decoding = 0;
        pump();
    } else if (!u.outActive && (memLoad32(IoBlock + ioChcr(1)) & kDmaStart)) {
        dmaFinish(1);
    }
}

void mdecResetUnit()
{
    mdecState.command = 0;
    mdecState.status = 0;
    mdecState.inputPosition = kResetInputPosition;
    mdecState.unit = idleUnit();
}

int mdecStateFreeze(StateStream stream, int mode)
{
    if (mode == STATE_WRITE) mdecReadStatus();
    uint32_t header[4] = {mdecState.command, mdecState.status, mdecState.inputPosition, mdecState.inputSize};
    if (stateTransfer(stream, mode, header, sizeof header) != 0) return -1;
    MdecState loaded = mdecState;
    if (stateTransfer(stream, mode, loaded.luminance, sizeof loaded.luminance) != 0) return -1;
    if (stateTransfer(stream, mode, loaded.chrominance, sizeof loaded.chrominance) != 0) return -1;
    if (stateTransfer(stream, mode, &loaded.unit, sizeof loaded.unit) != 0) return -1;
    if (stateReserved(stream, mode, 4096 - sizeof loaded.unit) != 0) return -1;
    if (mode == STATE_READ) {
        // Factors beyond what the tables command makes are corrupt data.
        constexpr int32_t kMaxFactor = 255 * 31521 >> 12;
        for (int k = 0; k < 64; k++) {
            loaded.luminance[k] = std::clamp(loaded.luminance[k], 0, kMaxFactor);
            loaded.chrominance[k] = std::clamp(loaded.chrominance[k], 0, kMaxFactor);
        }
        // A block from before the unit existed, or one that makes no sense,
        // leaves an idle unit.
        if (!validUnit(loaded.unit)) loaded.unit = idleUnit();
        loaded.unit.outRoom = std::min(loaded.unit.outRoom, memSpan(loaded.unit.outAddress) & ~3u);
        loaded.command = header[0];
        loaded.status = header[1];
        loaded.inputPosition = std::min(header[2], RAM_SIZE);
        loaded.inputSize = header[3];
        mdecState = loaded;
    }
    return 0;
}
