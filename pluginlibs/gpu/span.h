// Spans of one row shaded a group of pixels at a time: the per-pixel
// pipeline of pixel.h (mask check, modulation, semi-transparency,
// dithering, mask bit) on vector lanes (lanes.h), eight pixels to a group
// on SSE2, sixteen inside the kernels compiled for AVX2 where the CPU has
// it; for primitives whose texels have all been read before the span is
// written (their texture page and CLUT lie outside what they draw). Where
// SSE2 is missing there are no span shaders, and the rasteriser keeps to
// the pixel-by-pixel pipeline.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <cstring>

#include "lanes.h"
#include "pixel.h"
#endif
#include "draw_state.h"
#include "vram.h"

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KIVO_WIDE_SPANS 1
#else
#define KIVO_WIDE_SPANS 0
#endif

namespace kivo::gpu {

#if defined(__SSE2__)
constexpr bool SPAN_SHADERS = true;
#else
constexpr bool SPAN_SHADERS = false;
#endif

// Whether this CPU runs the span kernels compiled for AVX2.
inline bool wideSpans()
{
#if KIVO_WIDE_SPANS
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}

// Pixels in a group of the span shaders: on SSE2, and on AVX2.
constexpr int NARROW_GROUP = 8;
constexpr int WIDE_GROUP = 16;

// Longest span a primitive has (a triangle at most 1024 columns), a multiple of a group.
constexpr int MAX_SPAN = 1024;

// What every span of one primitive shares.
struct SpanSetup {
    const uint16_t* vramEnd = nullptr;   // groups stay below it
    uint32_t semiMode = 0;
    uint16_t setMask = 0, checkMask = 0;

    SpanSetup(const Vram& vram, const DrawState& state)
        : vramEnd(vram.data() + VRAM_PIXELS),
          semiMode(state.semiMode()),
          setMask(state.setMask()),
          checkMask(state.checkMask())
    {
    }
};

#if defined(__SSE2__)
// The colour of a span: flat 8-bit channels, or for gouraud shading the
// values at its first pixel (lane values, see lanes.h) and their steps to
// the right, for groups of N.
template <int N>
struct SpanColoursOf {
    int r = 0, g = 0, b = 0;
    uint32_t startR = 0, startG = 0, startB = 0;
    LaneSteps<N> stepR, stepG, stepB;
};
using SpanColours = SpanColoursOf<NARROW_GROUP>;

namespace span_detail {

// The dither offsets of a group from column x of line y, by (y & 3, x & 3).
struct DitherLanes {
    alignas(32) int16_t lanes[4][4][WIDE_GROUP];
};
inline constexpr DitherLanes DITHER_LANES = [] {
    DitherLanes d{};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < WIDE_GROUP; ++k) d.lanes[y][x][k] = DITHER[y][(x + k) & 3];
    return d;
}();

// A group's lanes from n on set: the entries from WIDE_GROUP - n.
struct TailWindow {
    int16_t lanes[2 * WIDE_GROUP];
};
inline constexpr TailWindow TAIL_WINDOW = [] {
    TailWindow t{};
    for (int k = WIDE_GROUP; k < 2 * WIDE_GROUP; ++k) t.lanes[k] = -1;
    return t;
}();

template <int N>
using Lane16 = Vec<int16_t, N>;

template <int N>
struct Rgb {
    Lane16<N> r, g, b;
};

template <int N>
[[gnu::always_inline]] inline Lane16<N> load(const void* from)
{
    Lane16<N> v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

template <int N>
[[gnu::always_inline]] inline void store(void* to, Lane16<N> v)
{
    std::memcpy(to, &v, sizeof v);
}

// Bitwise: mask lanes are all set or all clear.
template <int N>
[[gnu::always_inline]] inline Lane16<N> select(Lane16<N> mask, Lane16<N> ifSet, Lane16<N> ifClear)
{
    return (mask & ifSet) | (~mask & ifClear);
}

template <int N>
[[gnu::always_inline]] inline Lane16<N> lanesMin(Lane16<N> a, Lane16<N> b)
{
    return a < b ? a : b;
}

template <int N>
[[gnu::always_inline]] inline Lane16<N> lanesMax(Lane16<N> a, Lane16<N> b)
{
    return a > b ? a : b;
}

// The 5-bit channels of a group of pixels.
template <int N>
[[gnu::always_inline]] inline Rgb<N> channels5(Lane16<N> pixels)
{
    return {pixels & 31, (pixels >> 5) & 31, (pixels >> 10) & 31};
}

// The same on the 8-bit scale.
template <int N>
[[gnu::always_inline]] inline Rgb<N> channels8(Lane16<N> pixels)
{
    const Rgb<N> c = channels5<N>(pixels);
    return {c.r << 3, c.g << 3, c.b << 3};
}

// min(255, (texel * colour) >> 4): 0x80 leaves a texel as it is.
template <int N>
[[gnu::always_inline]] inline Lane16<N> modulate(Lane16<N> texel5, Lane16<N> colour)
{
    return lanesMin<N>((texel5 * colour) >> 4, Lane16<N>{} + 255);
}

// blendChannel of pixel.h on every lane (all values 0-255, so the signed
// lanes shift as unsigned ones would).
template <int N>
[[gnu::always_inline]] inline Lane16<N> blendLanes(Lane16<N> back, Lane16<N> front, uint32_t mode)
{
    const Lane16<N> top = Lane16<N>{} + 255;
    switch (mode) {
    case 0: return (back + front) >> 1;
    case 1: return lanesMin<N>(back + front, top);
    case 2: return lanesMax<N>(back - front, Lane16<N>{});
    default: return lanesMin<N>(back + (front >> 2), top);
    }
}

// 8-bit channels to 5 bits: dithered (clamped after the offset) or cut.
template <bool dither, int N>
[[gnu::always_inline]] inline Lane16<N> cut(Lane16<N> c, Lane16<N> offsets)
{
    if constexpr (dither) c = lanesMin<N>(lanesMax<N>(c + offsets, Lane16<N>{}), Lane16<N>{} + 255);
    return c >> 3;
}

}  // namespace span_detail

// Shades count pixels from dst (at column x of VRAM line y), N at a time.
// texels(i, n) gives the texels of the group from pixel i of a textured
// primitive, of which n lie in the span (0 for transparent ones; any
// values past the span), asked for once per group from the first on. raw and dither have the meaning of
// Shading; a raw texture ignores the colour. Inline, so that a primitive's
// row loop keeps what all its spans share in registers (and so that the
// code takes the loop's vector width).
template <int N, bool textured, bool raw, bool semi, bool dither, bool gouraud, typename Texels>
[[gnu::always_inline]] inline void shadeSpanOf(const SpanSetup& s, uint16_t* dst, Texels&& texels, int count, int x,
                                               int y, const SpanColoursOf<N>& c)
{
    using namespace span_detail;
    using V = Lane16<N>;
    const V zero{};
    const V checkMask = zero + static_cast<int16_t>(s.checkMask);
    const V setMask = zero + static_cast<int16_t>(s.setMask);
    const V offsets = load<N>(DITHER_LANES.lanes[y & 3][x & 3]);
    Lanes<N> r(c.startR, c.stepR), g(c.startG, c.stepG), b(c.startB, c.stepB);
    // The pixels of group i over back; lanes set in keep stay as they are.
    auto group = [&](int i, int n, V back, V keep) __attribute__((always_inline)) {
        Rgb<N> colour;
        if constexpr (gouraud) {
            colour = {r.bytes(), g.bytes(), b.bytes()};
        } else {
            colour = {zero + static_cast<int16_t>(c.r), zero + static_cast<int16_t>(c.g),
                      zero + static_cast<int16_t>(c.b)};
        }
        keep |= (back & checkMask) >> 15;
        V bits = setMask;
        Rgb<N> front = colour;
        V blended = zero - 1;
        if constexpr (textured) {
            const V t = texels(i, n);
            keep |= t == zero;
            if constexpr (raw) {
                front = channels8<N>(t);
            } else {
                const Rgb<N> t5 = channels5<N>(t);
                front = {modulate<N>(t5.r, colour.r), modulate<N>(t5.g, colour.g), modulate<N>(t5.b, colour.b)};
            }
            bits |= t & static_cast<int16_t>(MASK_BIT);
            blended = t >> 15;
        }
        if constexpr (semi) {
            const Rgb<N> under = channels8<N>(back);
            front.r = select<N>(blended, blendLanes<N>(under.r, front.r, s.semiMode), front.r);
            front.g = select<N>(blended, blendLanes<N>(under.g, front.g, s.semiMode), front.g);
            front.b = select<N>(blended, blendLanes<N>(under.b, front.b, s.semiMode), front.b);
        }
        const V out = cut<dither, N>(front.r, offsets) | cut<dither, N>(front.g, offsets) << 5 |
                      cut<dither, N>(front.b, offsets) << 10 | bits;
        if constexpr (gouraud) {
            r.advance();
            g.advance();
            b.advance();
        }
        return select<N>(keep, back, out);
    };
    // Without texels, blending or mask checks nothing under the span matters.
    const bool reads = textured || semi || s.checkMask != 0;
    int i = 0;
    for (; i + N <= count; i += N) store<N>(dst + i, group(i, N, reads ? load<N>(dst + i) : zero, zero));
    if (i == count) return;
    // The last few pixels: the lanes past the span are written back as they
    // were, or where the group would leave VRAM, go through a copy.
    const int n = count - i;
    const V past = load<N>(TAIL_WINDOW.lanes + WIDE_GROUP - n);
    if (dst + i + N <= s.vramEnd) {
        store<N>(dst + i, group(i, n, load<N>(dst + i), past));
        return;
    }
    uint16_t copy[N] = {};
    std::memcpy(copy, dst + i, static_cast<size_t>(n) * sizeof(uint16_t));
    store<N>(copy, group(i, n, load<N>(copy), past));
    std::memcpy(dst + i, copy, static_cast<size_t>(n) * sizeof(uint16_t));
}

// The same eight pixels at a time on SSE2, the texels read from a row of
// them (count of them, and any values up to the next multiple of eight).
template <bool textured, bool raw, bool semi, bool dither, bool gouraud>
[[gnu::always_inline]] inline void shadeSpan(const SpanSetup& s, uint16_t* dst, const uint16_t* texels, int count,
                                             int x, int y, const SpanColours& c)
{
    auto row = [texels](int i, int) __attribute__((always_inline)) {
        return span_detail::load<NARROW_GROUP>(texels + i);
    };
    shadeSpanOf<NARROW_GROUP, textured, raw, semi, dither, gouraud>(s, dst, row, count, x, y, c);
}

#endif

}  // namespace kivo::gpu
