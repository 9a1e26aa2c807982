#include "devices/mdec_decode.h"

#include <algorithm>
#include <cstring>

const std::array<uint8_t, 64> mdecZigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

namespace {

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

// Values this far from 0 saturate whatever is added to them, so clamping
// them here first keeps the sums in 32 bits without changing any pixel.
constexpr int32_t kSaturated = 1 << 20;

inline int32_t bounded(int64_t x) { return int32_t(std::clamp<int64_t>(x, -kSaturated, kSaturated)); }

// clamp(x + 128, 0, 255), the unsigned component; the signed one is the
// same byte with its top bit flipped. Kept in a form the compiler can
// vectorise.
inline uint8_t component(int32_t x, uint8_t flip) { return uint8_t(std::min(std::max(x + 128, 0), 255)) ^ flip; }

// Cr is block 0 and Cb block 1; each colour sample serves four pixels, so
// its three terms are formed once.
template <bool Rgb15, bool BlackAndWhite>
void convertColour(const MdecBlock* mb, MdecOutputForm form, uint8_t* out)
{
    const uint8_t flip = form.signedOutput ? 0x80 : 0;
    const uint16_t bit15 = form.setBit15 ? 0x8000 : 0;
    int32_t red[64], green[64], blue[64];
    for (int c = 0; c < 64; c++) {
        const int64_t cr = BlackAndWhite ? 0 : mb[0][c], cb = BlackAndWhite ? 0 : mb[1][c];
        red[c] = bounded((cr * 1435) >> 10);
        green[c] = bounded(((cb * -351) >> 10) + ((cr * -731) >> 10));
        blue[c] = bounded((cb * 1814) >> 10);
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
        uint8_t r[16], g[16], b[16];
        for (int j = 0; j < 16; j++) {
            const int c = row + j / 2;
            r[j] = component(y[j] + red[c], flip);
            g[j] = component(y[j] + green[c], flip);
            b[j] = component(y[j] + blue[c], flip);
        }
        if constexpr (Rgb15) {
            uint16_t pixels[16];
            for (int j = 0; j < 16; j++) pixels[j] = uint16_t(bit15 | (b[j] >> 3) << 10 | (g[j] >> 3) << 5 | (r[j] >> 3));
            std::memcpy(out, pixels, sizeof pixels);
            out += sizeof pixels;
        } else {
            // Four pixels make three little-endian words.
            uint32_t words[12];
            for (int q = 0; q < 4; q++) {
                const int j = 4 * q;
                words[3 * q] = r[j] | g[j] << 8 | b[j] << 16 | uint32_t(r[j + 1]) << 24;
                words[3 * q + 1] = g[j + 1] | b[j + 1] << 8 | r[j + 2] << 16 | uint32_t(g[j + 2]) << 24;
                words[3 * q + 2] = b[j + 2] | r[j + 3] << 8 | g[j + 3] << 16 | uint32_t(b[j + 3]) << 24;
            }
            std::memcpy(out, words, sizeof words);
            out += sizeof words;
        }
    }
}

}  // namespace

int32_t mdecQuantFactor(uint8_t byte, int k) { return (byte * kScale[mdecZigzag[k & 63]]) >> 12; }

void mdecInverseDct(MdecBlock& block)
{
    for (int column = 0; column < 8; column++) idctPass<0>(block.data() + column, 8);
    for (int row = 0; row < 8; row++) idctPass<5>(block.data() + row * 8, 1);
}

void mdecConvertColour(const MdecBlock* blocks, bool rgb15, MdecOutputForm form, uint8_t* out)
{
    if (rgb15) form.blackAndWhite ? convertColour<true, true>(blocks, form, out) : convertColour<true, false>(blocks, form, out);
    else form.blackAndWhite ? convertColour<false, true>(blocks, form, out) : convertColour<false, false>(blocks, form, out);
}

// The console's 4-bit pixels are the 8-bit ones rounded, not truncated.
void mdecConvertMono(const MdecBlock& block, bool fourBit, MdecOutputForm form, uint8_t* out)
{
    uint8_t p8[64];
    for (int i = 0; i < 64; i++) p8[i] = component(std::clamp(block[i], -kSaturated, kSaturated), 0);
    if (!fourBit) {
        for (int i = 0; i < 64; i++) out[i] = p8[i] ^ (form.signedOutput ? 0x80 : 0);
        return;
    }
    for (int i = 0; i < 32; i++) {
        uint8_t lo = uint8_t(std::min(15, (p8[2 * i] + 8) >> 4)), hi = uint8_t(std::min(15, (p8[2 * i + 1] + 8) >> 4));
        if (form.signedOutput) {
            lo ^= 8;
            hi ^= 8;
        }
        out[i] = uint8_t(lo | hi << 4);
    }
}
