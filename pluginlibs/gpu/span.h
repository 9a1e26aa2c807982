// Spans of one row shaded eight pixels at a time: the per-pixel pipeline of
// pixel.h (mask check, modulation, semi-transparency, dithering, mask bit)
// on SSE2 lanes, for primitives whose texels have all been read before the
// span is written (their texture page and CLUT lie outside what they
// draw). Where SSE2 is missing there are no span shaders, and the
// rasteriser keeps to the pixel-by-pixel pipeline.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstring>

#include "lanes.h"
#include "pixel.h"
#endif
#include "draw_state.h"
#include "vram.h"

namespace kivo::gpu {

#if defined(__SSE2__)
constexpr bool SPAN_SHADERS = true;
#else
constexpr bool SPAN_SHADERS = false;
#endif

// Longest span a primitive has (a triangle at most 1024 columns), a multiple of eight.
constexpr int MAX_SPAN = 1024;

// What every span of one primitive shares.
struct SpanSetup {
    const uint16_t* vramEnd = nullptr;   // groups of eight stay below it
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
// values at its first pixel (lane values, see lanes.h) and their steps to the right.
struct SpanColours {
    int r = 0, g = 0, b = 0;
    uint32_t startR = 0, startG = 0, startB = 0;
    LaneSteps stepR, stepG, stepB;
};

namespace span_detail {

// The dither offsets of eight pixels from column x of line y, by (y & 3, x & 3).
struct DitherLanes {
    alignas(16) int16_t lanes[4][4][8];
};
inline constexpr DitherLanes DITHER_LANES = [] {
    DitherLanes d{};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 8; ++k) d.lanes[y][x][k] = DITHER[y][(x + k) & 3];
    return d;
}();

struct Rgb {
    __m128i r, g, b;
};

inline __m128i select(__m128i mask, __m128i ifSet, __m128i ifClear)
{
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// The 5-bit channels of eight pixels.
inline Rgb channels5(__m128i pixels)
{
    const __m128i five = _mm_set1_epi16(31);
    return {_mm_and_si128(pixels, five), _mm_and_si128(_mm_srli_epi16(pixels, 5), five),
            _mm_and_si128(_mm_srli_epi16(pixels, 10), five)};
}

// The same on the 8-bit scale.
inline Rgb channels8(__m128i pixels)
{
    const Rgb c = channels5(pixels);
    return {_mm_slli_epi16(c.r, 3), _mm_slli_epi16(c.g, 3), _mm_slli_epi16(c.b, 3)};
}

// min(255, (texel * colour) >> 4): 0x80 leaves a texel as it is.
inline __m128i modulate(__m128i texel5, __m128i colour)
{
    return _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(texel5, colour), 4), _mm_set1_epi16(255));
}

// blendChannel of pixel.h on every lane.
inline __m128i blendLanes(__m128i back, __m128i front, uint32_t mode)
{
    const __m128i top = _mm_set1_epi16(255);
    switch (mode) {
    case 0: return _mm_srli_epi16(_mm_add_epi16(back, front), 1);
    case 1: return _mm_min_epi16(_mm_add_epi16(back, front), top);
    case 2: return _mm_max_epi16(_mm_sub_epi16(back, front), _mm_setzero_si128());
    default: return _mm_min_epi16(_mm_add_epi16(back, _mm_srli_epi16(front, 2)), top);
    }
}

// 8-bit channels to 5 bits: dithered (clamped after the offset) or cut.
template <bool dither>
inline __m128i cut(__m128i c, __m128i offsets)
{
    if constexpr (dither) c = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(c, offsets), _mm_setzero_si128()),
                                            _mm_set1_epi16(255));
    return _mm_srli_epi16(c, 3);
}

// Lanes from n on set, by n: the end of a span inside its last group.
struct TailLanes {
    alignas(16) int16_t lanes[9][8];
};
inline constexpr TailLanes TAIL_LANES = [] {
    TailLanes t{};
    for (int n = 0; n <= 8; ++n)
        for (int k = 0; k < 8; ++k) t.lanes[n][k] = k >= n ? -1 : 0;
    return t;
}();

}  // namespace span_detail

// Shades count pixels from dst (at column x of VRAM line y). texels holds
// the count texels of a textured primitive (0 for transparent ones) and
// whatever values up to the next multiple of eight. raw and dither have
// the meaning of Shading; a raw texture ignores the colour. Inline, so
// that a primitive's row loop keeps what all its spans share in registers.
template <bool textured, bool raw, bool semi, bool dither, bool gouraud>
[[gnu::always_inline]] inline void shadeSpan(const SpanSetup& s, uint16_t* dst, const uint16_t* texels, int count, int x, int y, const SpanColours& c)
{
    using namespace span_detail;
    const __m128i zero = _mm_setzero_si128();
    const __m128i checkMask = _mm_set1_epi16(static_cast<int16_t>(s.checkMask));
    const __m128i setMask = _mm_set1_epi16(static_cast<int16_t>(s.setMask));
    const __m128i maskBit = _mm_set1_epi16(static_cast<int16_t>(MASK_BIT));
    const __m128i offsets = _mm_load_si128(reinterpret_cast<const __m128i*>(span_detail::DITHER_LANES.lanes[y & 3][x & 3]));
    const Rgb flat = {_mm_set1_epi16(static_cast<int16_t>(c.r)), _mm_set1_epi16(static_cast<int16_t>(c.g)),
                      _mm_set1_epi16(static_cast<int16_t>(c.b))};
    Lanes r(c.startR, c.stepR), g(c.startG, c.stepG), b(c.startB, c.stepB);
    // The eight pixels of group i over back; lanes set in keep stay as they are.
    auto group = [&](int i, __m128i back, __m128i keep) __attribute__((always_inline)) {
        const Rgb colour = gouraud ? Rgb{r.bytes(), g.bytes(), b.bytes()} : flat;
        keep = _mm_or_si128(keep, _mm_srai_epi16(_mm_and_si128(back, checkMask), 15));
        __m128i bits = setMask;
        Rgb front = colour;
        __m128i blended = _mm_set1_epi16(-1);
        if constexpr (textured) {
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
            keep = _mm_or_si128(keep, _mm_cmpeq_epi16(t, zero));
            if constexpr (raw) {
                front = channels8(t);
            } else {
                const Rgb t5 = channels5(t);
                front = {modulate(t5.r, colour.r), modulate(t5.g, colour.g), modulate(t5.b, colour.b)};
            }
            bits = _mm_or_si128(bits, _mm_and_si128(t, maskBit));
            blended = _mm_srai_epi16(t, 15);
        }
        if constexpr (semi) {
            const Rgb under = channels8(back);
            front.r = select(blended, blendLanes(under.r, front.r, s.semiMode), front.r);
            front.g = select(blended, blendLanes(under.g, front.g, s.semiMode), front.g);
            front.b = select(blended, blendLanes(under.b, front.b, s.semiMode), front.b);
        }
        const __m128i out = _mm_or_si128(
            _mm_or_si128(cut<dither>(front.r, offsets), _mm_slli_epi16(cut<dither>(front.g, offsets), 5)),
            _mm_or_si128(_mm_slli_epi16(cut<dither>(front.b, offsets), 10), bits));
        if constexpr (gouraud) {
            r.advance();
            g.advance();
            b.advance();
        }
        return select(keep, back, out);
    };
    // Without texels, blending or mask checks nothing under the span matters.
    const bool reads = textured || semi || s.checkMask != 0;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i* at = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(at, group(i, reads ? _mm_loadu_si128(at) : zero, zero));
    }
    if (i == count) return;
    // The last few pixels: the lanes past the span are written back as they
    // were, or where the group would leave VRAM, go through a copy.
    const int n = count - i;
    const __m128i past = _mm_load_si128(reinterpret_cast<const __m128i*>(span_detail::TAIL_LANES.lanes[n]));
    if (dst + i + 8 <= s.vramEnd) {
        __m128i* at = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(at, group(i, _mm_loadu_si128(at), past));
        return;
    }
    alignas(16) uint16_t copy[8] = {};
    std::memcpy(copy, dst + i, static_cast<size_t>(n) * sizeof(uint16_t));
    __m128i* at = reinterpret_cast<__m128i*>(copy);
    _mm_store_si128(at, group(i, _mm_load_si128(at), past));
    std::memcpy(dst + i, copy, static_cast<size_t>(n) * sizeof(uint16_t));
}

#endif

}  // namespace kivo::gpu
