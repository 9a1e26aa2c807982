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
        block[kZigzag[k]] = signExtend10(w) * quant[k] * scale / 8;
    }
}

// The inverse DCT works on 32-bit registers: sums and products wrap as
// they do there, so that no stream can overflow them.
inline int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t scaled(int32_t a, int32_t c) { return int32_t(uint32_t(a) * uint32_t(c)) >> 8; }

// One pass of the fast inverse DCT over eight values spaced by stride.
template <int Shift>
void idctPass(int32_t* v, int stride)
{
    const int32_t x0 = v[0], x1 = v[stride], x2 = v[2 * stride], x3 = v[3 * stride];
    const int32_t x4 = v[4 * stride], x5 = v[5 * stride], x6 = v[6 * stride], x7 = v[7 * stride];
    if ((x1 | x2 | x3 | x4 | x5 | x6 | x7) == 0) {
        const int32_t dc = x0 >> Shift;
        for (int i = 0; i < 8; i++) v[i * stride] = dc;
        return;
    }
    const int32_t a = add(x0, x4), b = sub(x0, x4), d = add(x2, x6);
    const int32_t e = sub(scaled(sub(x2, x6), 362), d);
    const int32_t t0 = add(a, d), t3 = sub(a, d), t1 = add(b, e), t2 = sub(b, e);
    const int32_t z13 = add(x3, x5), z10 = sub(x3, x5), z11 = add(x1, x7), z12 = sub(x1, x7);
    const int32_t t7 = add(z11, z13);
    const int32_t z5 = scaled(sub(z12, z10), 473);
    const int32_t t6 = sub(add(scaled(z10, 669), z5), t7);
    const int32_t t5 = sub(scaled(sub(z11, z13), 362), t6);
    const int32_t t4 = add(sub(scaled(z12, 277), z5), t5);
    v[0] = add(t0, t7) >> Shift;
    v[stride] = add(t1, t6) >> Shift;
    v[2 * stride] = add(t2, t5) >> Shift;
    v[3 * stride] = sub(t3, t4) >> Shift;
    v[4 * stride] = add(t3, t4) >> Shift;
    v[5 * stride] = sub(t2, t5) >> Shift;
    v[6 * stride] = sub(t1, t6) >> Shift;
    v[7 * stride] = sub(t0, t7) >> Shift;
}

void inverseDct(Block& block)
{
    for (int column = 0; column < 8; column++) idctPass<0>(block.data() + column, 8);
    for (int row = 0; row < 8; row++) idctPass<5>(block.data() + row * 8, 1);
}

// Values this far from 0 saturate whatever is added to them, so clamping
// them here first keeps the sums in 32 bits without changing any pixel.
constexpr int32_t kSaturated = 1 << 20;

inline int32_t bounded(int64_t x) { return int32_t(std::clamp<int64_t>(x, -kSaturated, kSaturated)); }

// Entry x + 384 of the clamp table (0 below, the identity inside, 255
// above), in a form the compiler can vectorise.
inline uint8_t clampComponent(int32_t x) { return uint8_t(std::min(std::max(x + 128, 0), 255)); }

// Converts one decoded macroblock into 16x16 pixels of 2 or 3 bytes, a row
// at a time. Each colour sample serves four pixels, so its three terms are
// formed once.
template <bool Rgb15, bool BlackAndWhite>
void convert(const Macroblock& mb, uint8_t* out)
{
    int32_t red[64], green[64], blue[64];
    for (int c = 0; c < 64; c++) {
        const int64_t cu = BlackAndWhite ? 0 : mb[0][c], cv = BlackAndWhite ? 0 : mb[1][c];
        red[c] = bounded((cu * 1814) >> 10);
        green[c] = bounded(((cu * -351) >> 10) + ((cv * -731) >> 10));
        blue[c] = bounded((cv * 1435) >> 10);
    }
    for (int i = 0; i < 16; i++) {
        const int32_t* left = &mb[2 + 2 * (i / 8)][(i % 8) * 8];
        const int32_t* right = &mb[3 + 2 * (i / 8)][(i % 8) * 8];
        const int row = (i / 2) * 8;
        int32_t y[16];
        for (int j = 0; j < 8; j++) {
            y[j] = std::min(std::max(left[j], -kSaturated), kSaturated);
            y[j + 8] = std::min(std::max(right[j], -kSaturated), kSaturated);
        }
        uint8_t p[16], g[16], r[16];
        for (int j = 0; j < 16; j++) {
            const int c = row + j / 2;
            p[j] = clampComponent(y[j] + red[c]);
            g[j] = clampComponent(y[j] + green[c]);
            r[j] = clampComponent(y[j] + blue[c]);
        }
        if constexpr (Rgb15) {
            uint16_t pixels[16];
            for (int j = 0; j < 16; j++) pixels[j] = uint16_t((r[j] >> 3) << 10 | (g[j] >> 3) << 5 | (p[j] >> 3));
            std::memcpy(out, pixels, sizeof pixels);
            out += sizeof pixels;
        } else {
            // Four pixels make three little-endian words.
            uint32_t words[12];
            for (int q = 0; q < 4; q++) {
                const int j = 4 * q;
                words[3 * q] = p[j] | g[j] << 8 | r[j] << 16 | uint32_t(p[j + 1]) << 24;
                words[3 * q + 1] = g[j + 1] | r[j + 1] << 8 | p[j + 2] << 16 | uint32_t(g[j + 2]) << 24;
                words[3 * q + 2] = r[j + 2] | p[j + 3] << 8 | g[j + 3] << 16 | uint32_t(r[j + 3]) << 24;
            }
            std::memcpy(out, words, sizeof words);
            out += sizeof words;
        }
    }
}

void convert(const Macroblock& mb, bool rgb15, bool blackAndWhite, uint8_t* out)
{
    if (rgb15) blackAndWhite ? convert<true, true>(mb, out) : convert<true, false>(mb, out);
    else blackAndWhite ? convert<false, true>(mb, out) : convert<false, false>(mb, out);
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
        // Factors beyond what the tables command makes are corrupt data.
        constexpr int32_t kMaxFactor = 255 * 31521 >> 12;
        for (int k = 0; k < 64; k++) {
            loaded.luminance[k] = std::clamp(loaded.luminance[k], 0, kMaxFactor);
            loaded.chrominance[k] = std::clamp(loaded.chrominance[k], 0, kMaxFactor);
        }
        loaded.command = header[0];
        loaded.status = header[1];
        loaded.inputPosition = std::min(header[2], RAM_SIZE);
        loaded.inputSize = header[3];
        mdecState = loaded;
    }
    return 0;
}
