#include "devices/mdec.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "bus/dma.h"
#include "bus/io.h"
#include "bus/memory.h"
#include "core/cpu.h"
#include "core/emu_config.h"

MdecState mdecState;

namespace {

constexpr uint32_t kDecodeMask = 0xF5FF0000;
constexpr uint32_t kDecodeCommand = 0x30000000;
constexpr uint32_t kSetQuantTables = 0x40000001;
constexpr uint32_t kSetScaleTable = 0x60000000;
constexpr uint32_t kOutputWaiting = 0x20000000;
constexpr uint32_t kOutput15Bit = 0x08000000;
constexpr uint32_t kInChcr = 0x01000201;
constexpr uint32_t kOutChcr = 0x01000200;
constexpr uint32_t kResetInputPosition = 0x100000;
constexpr uint16_t kEndOfBlock = 0xFE00;

constexpr std::array<uint8_t, 64> kZigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// The AAN scale factors: 16384 * f(i) * f(j) with f(0) = 1 and
// f(k) = sqrt(2) * cos(k * pi / 16), rounded, by natural position.
constexpr std::array<int32_t, 64> kScale = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867, 4520,
    22725, 31521, 29692, 26722, 22725, 17855, 12299, 6270,
    21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,
    19266, 26722, 25172, 22654, 19266, 15137, 10426, 5315,
    16384, 22725, 21407, 19266, 16384, 12873, 8867, 4520,
    12873, 17855, 16819, 15137, 12873, 10114, 6967, 3552,
    8867,  12299, 11585, 10426, 8867,  6967,  4799, 2446,
    4520,  6270,  5906,  5315,  4520,  3552,  2446, 1247,
};

// clamp(x + 128, 0, 255) for x in -384..383, by x + 384.
constexpr std::array<uint8_t, 768> makeClampTable()
{
    std::array<uint8_t, 768> t{};
    for (int i = 0; i < 768; i++) t[i] = uint8_t(i < 256 ? 0 : i < 512 ? i - 256 : 255);
    return t;
}
constexpr std::array<uint8_t, 768> kClamp = makeClampTable();

constexpr int kBlockValues = 64;
using Block = std::array<int32_t, kBlockValues>;
using Macroblock = std::array<Block, 6>;   // Cr/Cb pair first, then Y top left, top right, bottom left, bottom right

int32_t signExtend10(uint32_t w) { return int32_t(w << 22) >> 22; }

// Reads the coded stream out of guest RAM; past its end the stream reads as
// zero words, which end every block after at most 64 words.
struct Stream {
    uint32_t position;   // offset into guest RAM

    uint16_t next()
    {
        if (position > RAM_SIZE - 2) {
            position = RAM_SIZE;
            return 0;
        }
        const uint16_t w = memLoad16(ram + position);
        position += 2;
        return w;
    }
};

void decodeBlock(Stream& in, const int32_t* quant, Block& block)
{
    block.fill(0);
    uint32_t w = in.next();
    block[0] = signExtend10(w) * quant[0];
    const int32_t scale = int32_t(w >> 10);
    int k = 0;
    for (;;) {
        w = in.next();
        if (w == kEndOfBlock) break;
        k += int(w >> 10) + 1;
        if (k > 63) break;
        block[kZigzag[k]] = int32_t(int64_t(signExtend10(w)) * quant[k] * scale / 8);
    }
}

// One pass of the fast inverse DCT over eight values spaced by stride. The
// products stay in 64 bits so that no stream can overflow them.
template <int Shift>
void idctPass(int32_t* v, int stride)
{
    const int64_t x0 = v[0], x1 = v[stride], x2 = v[2 * stride], x3 = v[3 * stride];
    const int64_t x4 = v[4 * stride], x5 = v[5 * stride], x6 = v[6 * stride], x7 = v[7 * stride];
    if ((x1 | x2 | x3 | x4 | x5 | x6 | x7) == 0) {
        const int32_t dc = int32_t(x0 >> Shift);
        for (int i = 0; i < 8; i++) v[i * stride] = dc;
        return;
    }
    const int64_t a = x0 + x4, b = x0 - x4, d = x2 + x6;
    const int64_t e = (((x2 - x6) * 362) >> 8) - d;
    const int64_t t0 = a + d, t3 = a - d, t1 = b + e, t2 = b - e;
    const int64_t z13 = x3 + x5, z10 = x3 - x5, z11 = x1 + x7, z12 = x1 - x7;
    const int64_t t7 = z11 + z13;
    const int64_t z5 = ((z12 - z10) * 473) >> 8;
    const int64_t t6 = ((z10 * 669) >> 8) + z5 - t7;
    const int64_t t5 = (((z11 - z13) * 362) >> 8) - t6;
    const int64_t t4 = ((z12 * 277) >> 8) - z5 + t5;
    const int64_t out[8] = {t0 + t7, t1 + t6, t2 + t5, t3 - t4, t3 + t4, t2 - t5, t1 - t6, t0 - t7};
    for (int i = 0; i < 8; i++) v[i * stride] = int32_t(out[i] >> Shift);
}

void inverseDct(Block& block)
{
    for (int column = 0; column < 8; column++) idctPass<0>(block.data() + column, 8);
    for (int row = 0; row < 8; row++) idctPass<5>(block.data() + row * 8, 1);
}

uint8_t clampComponent(int64_t x) { return kClamp[std::clamp<int64_t>(x, -384, 383) + 384]; }

// Converts one decoded macroblock into 16x16 pixels of 2 or 3 bytes.
void convert(const Macroblock& mb, bool rgb15, bool blackAndWhite, uint8_t* out)
{
    const Block& u = mb[0];
    const Block& v = mb[1];
    for (int i = 0; i < 16; i++) {
        for (int j = 0; j < 16; j++) {
            const int64_t y = mb[2 + 2 * (i / 8) + (j / 8)][(i % 8) * 8 + (j % 8)];
            uint8_t p, g, r;
            if (blackAndWhite) {
                p = g = r = clampComponent(y);
            } else {
                const int c = (i / 2) * 8 + (j / 2);
                const int64_t cu = u[c], cv = v[c];
                p = clampComponent(y + ((cu * 1814) >> 10));
                g = clampComponent(y + ((cu * -351) >> 10) + ((cv * -731) >> 10));
                r = clampComponent(y + ((cv * 1435) >> 10));
            }
            if (rgb15) {
                memStore16(out, uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (p >> 3)));
                out += 2;
            } else {
                out[0] = p;
                out[1] = g;
                out[2] = r;
                out += 3;
            }
        }
    }
}

// Offset into guest RAM of an input address, or the end of RAM when the
// address has no RAM behind it (the stream then reads as zeros).
uint32_t ramOffset(uint32_t address)
{
    const uint8_t* p = memPointer(address);
    return p && p >= ram && p < ram + RAM_SIZE ? uint32_t(p - ram) : RAM_SIZE;
}

}  // namespace

void mdecWriteCommand(uint32_t value)
{
    mdecState.command = value;
    if ((value & kDecodeMask) == kDecodeCommand) mdecState.inputSize = value & 0xFFFF;
}

void mdecWriteControl(uint32_t value)
{
    if (value & 0x80000000) {
        mdecState.command = 0;
        mdecState.status = 0;
    }
}

uint32_t mdecReadData() { return mdecState.command; }

uint32_t mdecReadStatus() { return mdecState.status; }

void mdecDmaIn(uint32_t madr, uint32_t, uint32_t chcr)
{
    if (chcr != kInChcr) return;
    if (mdecState.command == kSetQuantTables) {
        uint8_t bytes[128];
        memCopyOut(bytes, madr, sizeof bytes);
        for (int k = 0; k < 64; k++) {
            mdecState.luminance[k] = (bytes[k] * kScale[kZigzag[k]]) >> 12;
            mdecState.chrominance[k] = (bytes[64 + k] * kScale[kZigzag[k]]) >> 12;
        }
    } else if (mdecState.command != kSetScaleTable && (mdecState.command & kDecodeMask) == kDecodeCommand) {
        mdecState.inputPosition = ramOffset(madr);
    }
    dmaFinish(0);
}

void mdecDmaOut(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
    if (chcr != kOutChcr) return;
    uint8_t* dest = memPointer(madr);
    if (!dest) return;

    const uint32_t words = (bcr >> 16) * (bcr & 0xFFFF);
    cpuScheduleEvent(EVENT_MDEC, EVENT_MDEC_WORD, words / 8);

    const bool rgb15 = mdecState.command & kOutput15Bit;
    const uint32_t macroblockBytes = rgb15 ? 512 : 768;
    const uint32_t count = words / (rgb15 ? 128 : 192);
    uint32_t room = memSpan(madr);
    Stream in{mdecState.inputPosition};
    Macroblock mb;
    uint8_t pixels[768];
    for (uint32_t n = 0; n < count; n++) {
        for (int b = 0; b < 6; b++) {
            decodeBlock(in, b < 2 ? mdecState.chrominance : mdecState.luminance, mb[b]);
            inverseDct(mb[b]);
        }
        // Output beyond the buffer behind madr is dropped, not wrapped.
        if (room > 0) {
            convert(mb, rgb15, emuConfig.Mdec != 0, pixels);
            const uint32_t n2 = std::min(room, macroblockBytes);
            std::memcpy(dest, pixels, n2);
            dest += n2;
            room -= n2;
        }
    }
    mdecState.inputPosition = in.position;
    currentBackend->invalidate(madr, count * macroblockBytes / 4);
    mdecState.status |= kOutputWaiting;
}

void mdecOutDone()
{
    if (memLoad32(IoBlock + ioChcr(1)) & 0x01000000) {
        cpuScheduleEvent(EVENT_MDEC, EVENT_MDEC_WORD, cpuState.eventCycles[EVENT_MDEC_WORD + 1] * 8);
        dmaFinish(1);
    } else {
        mdecState.status &= ~kOutputWaiting;
    }
}

void mdecResetUnit()
{
    mdecState.command = 0;
    mdecState.status = 0;
    mdecState.inputPosition = kResetInputPosition;
}

int mdecStateFreeze(StateStream stream, int mode)
{
    uint32_t header[4] = {mdecState.command, mdecState.status, mdecState.inputPosition, mdecState.inputSize};
    if (stateTransfer(stream, mode, header, sizeof header) != 0) return -1;
    MdecState loaded = mdecState;
    if (stateTransfer(stream, mode, loaded.luminance, sizeof loaded.luminance) != 0) return -1;
    if (stateTransfer(stream, mode, loaded.chrominance, sizeof loaded.chrominance) != 0) return -1;
    if (stateReserved(stream, mode, 4096) != 0) return -1;
    if (mode == STATE_READ) {
        loaded.command = header[0];
        loaded.status = header[1];
        loaded.inputPosition = std::min(header[2], RAM_SIZE);
        loaded.inputSize = header[3];
        mdecState = loaded;
    }
    return 0;
}
