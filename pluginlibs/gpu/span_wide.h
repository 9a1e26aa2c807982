// The span shader of span.h sixteen pixels at a time on AVX2 lanes, for
// x86-64 hosts whose CPU has AVX2 (wideSpans() asks it once). Everything
// defined here is compiled for AVX2 by the target pragma, whatever the
// build's flags, and must only run after that check; the callers' kernels
// sit in the same kind of region.
#pragma once

#include <cstdint>

#include "span.h"
#include "texels.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KIVO_WIDE_SPANS 1
#else
#define KIVO_WIDE_SPANS 0
#endif

namespace kivo::gpu {

// Whether this CPU runs the wide span shaders.
inline bool wideSpans()
{
#if KIVO_WIDE_SPANS
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

}  // namespace kivo::gpu

#if KIVO_WIDE_SPANS
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")

namespace kivo::gpu {

// An attribute's steps to the pixels of a group of sixteen and from one
// group to the next, as lane values (lanes.h): even lanes hold the group's
// even pixels, odd ones the odd pixels, so that one blend puts the integer
// parts in pixel order.
struct WideSteps {
    __m256i even = _mm256_setzero_si256(), odd = _mm256_setzero_si256(), group = _mm256_setzero_si256();

    WideSteps() = default;
    explicit WideSteps(uint32_t d)
    {
        const __m256i k = _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14);
        even = _mm256_mullo_epi32(k, _mm256_set1_epi32(static_cast<int32_t>(d)));
        odd = _mm256_add_epi32(even, _mm256_set1_epi32(static_cast<int32_t>(d)));
        group = _mm256_set1_epi32(static_cast<int32_t>(16 * d));
    }
};

class WideLanes {
public:
    WideLanes(uint32_t start, const WideSteps& steps)
    {
        const __m256i s = _mm256_set1_epi32(static_cast<int32_t>(start));
        even_ = _mm256_add_epi32(s, steps.even);
        odd_ = _mm256_add_epi32(s, steps.odd);
        step_ = steps.group;
    }
    // The low bytes of the integer parts, as sixteen 16-bit lanes.
    __m256i bytes() const
    {
        return _mm256_and_si256(_mm256_blend_epi16(_mm256_srli_epi32(even_, 16), odd_, 0xAA), _mm256_set1_epi16(0xFF));
    }
    void advance()
    {
        even_ = _mm256_add_epi32(even_, step_);
        odd_ = _mm256_add_epi32(odd_, step_);
    }

private:
    __m256i even_, odd_, step_;
};

// The colour of a span as SpanColours has it, with wide steps.
struct WideColours {
    int r = 0, g = 0, b = 0;
    uint32_t startR = 0, startG = 0, startB = 0;
    WideSteps stepR, stepG, stepB;
};

namespace wide_detail {

struct Rgb {
    __m256i r, g, b;
};

inline __m256i select(__m256i mask, __m256i ifSet, __m256i ifClear) { return _mm256_blendv_epi8(ifClear, ifSet, mask); }

inline Rgb channels5(__m256i pixels)
{
    const __m256i five = _mm256_set1_epi16(31);
    return {_mm256_and_si256(pixels, five), _mm256_and_si256(_mm256_srli_epi16(pixels, 5), five),
            _mm256_and_si256(_mm256_srli_epi16(pixels, 10), five)};
}

inline Rgb channels8(__m256i pixels)
{
    const Rgb c = channels5(pixels);
    return {_mm256_slli_epi16(c.r, 3), _mm256_slli_epi16(c.g, 3), _mm256_slli_epi16(c.b, 3)};
}

inline __m256i modulate(__m256i texel5, __m256i colour)
{
    return _mm256_min_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(texel5, colour), 4), _mm256_set1_epi16(255));
}

inline __m256i blendLanes(__m256i back, __m256i front, uint32_t mode)
{
    const __m256i top = _mm256_set1_epi16(255);
    switch (mode) {
    case 0: return _mm256_srli_epi16(_mm256_add_epi16(back, front), 1);
    case 1: return _mm256_min_epi16(_mm256_add_epi16(back, front), top);
    case 2: return _mm256_max_epi16(_mm256_sub_epi16(back, front), _mm256_setzero_si256());
    default: return _mm256_min_epi16(_mm256_add_epi16(back, _mm256_srli_epi16(front, 2)), top);
    }
}

template <bool dither>
inline __m256i cut(__m256i c, __m256i offsets)
{
    if constexpr (dither)
        c = _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(c, offsets), _mm256_setzero_si256()),
                             _mm256_set1_epi16(255));
    return _mm256_srli_epi16(c, 3);
}

// Sixteen clear lanes then sixteen set ones: from entry 16 - n, the lanes
// from n on are set.
inline constexpr struct {
    int16_t lanes[32];
} TAIL_WINDOW = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};

}  // namespace wide_detail

// TexelSource::row of a plain page up to a multiple of sixteen, the
// offsets worked out eight at a time and read back one by one.
template <TexMode tex>
inline void wideTexelRow(const TexelSource<tex, true>& source, uint16_t* out, int count, uint32_t u, uint32_t v)
{
    constexpr int shift = TexelSource<tex, true>::LINE_SHIFT;
    const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i du = _mm256_set1_epi32(static_cast<int32_t>(source.stepU()));
    const __m256i dv = _mm256_set1_epi32(static_cast<int32_t>(source.stepV()));
    __m256i us = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(u)), _mm256_mullo_epi32(k, du));
    __m256i vs = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(v)), _mm256_mullo_epi32(k, dv));
    const __m256i stepU = _mm256_slli_epi32(du, 3), stepV = _mm256_slli_epi32(dv, 3);
    const __m256i byte = _mm256_set1_epi32(0xFF << 16);
    alignas(32) uint32_t offsets[8];
    const int end = (count + 15) & ~15;
    for (int i = 0; i < end; i += 8) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(offsets),
                           _mm256_or_si256(_mm256_srli_epi32(_mm256_and_si256(us, byte), 16),
                                           _mm256_srli_epi32(_mm256_and_si256(vs, byte), 16 - shift)));
        us = _mm256_add_epi32(us, stepU);
        vs = _mm256_add_epi32(vs, stepV);
        for (int j = 0; j < 8; ++j) out[i + j] = source.atOffset(offsets[j]);
    }
}

// shadeSpan sixteen pixels at a time; texels up to the next multiple of
// sixteen may be read (any values).
template <bool textured, bool raw, bool semi, bool dither, bool gouraud>
[[gnu::always_inline]] inline void shadeSpanWide(const SpanSetup& s, uint16_t* dst, const uint16_t* texels, int count,
                                                 int x, int y, const WideColours& c)
{
    using namespace wide_detail;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i checkMask = _mm256_set1_epi16(static_cast<int16_t>(s.checkMask));
    const __m256i setMask = _mm256_set1_epi16(static_cast<int16_t>(s.setMask));
    const __m256i maskBit = _mm256_set1_epi16(static_cast<int16_t>(MASK_BIT));
    const __m256i offsets = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(span_detail::DITHER_LANES.lanes[y & 3][x & 3])));
    const Rgb flat = {_mm256_set1_epi16(static_cast<int16_t>(c.r)), _mm256_set1_epi16(static_cast<int16_t>(c.g)),
                      _mm256_set1_epi16(static_cast<int16_t>(c.b))};
    WideLanes r(c.startR, c.stepR), g(c.startG, c.stepG), b(c.startB, c.stepB);
    auto group = [&](int i, __m256i back, __m256i keep) __attribute__((always_inline)) {
        const Rgb colour = gouraud ? Rgb{r.bytes(), g.bytes(), b.bytes()} : flat;
        keep = _mm256_or_si256(keep, _mm256_srai_epi16(_mm256_and_si256(back, checkMask), 15));
        __m256i bits = setMask;
        Rgb front = colour;
        __m256i blended = _mm256_set1_epi16(-1);
        if constexpr (textured) {
            const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + i));
            keep = _mm256_or_si256(keep, _mm256_cmpeq_epi16(t, zero));
            if constexpr (raw) {
                front = channels8(t);
            } else {
                const Rgb t5 = channels5(t);
                front = {modulate(t5.r, colour.r), modulate(t5.g, colour.g), modulate(t5.b, colour.b)};
            }
            bits = _mm256_or_si256(bits, _mm256_and_si256(t, maskBit));
            blended = _mm256_srai_epi16(t, 15);
        }
        if constexpr (semi) {
            const Rgb under = channels8(back);
            front.r = select(blended, blendLanes(under.r, front.r, s.semiMode), front.r);
            front.g = select(blended, blendLanes(under.g, front.g, s.semiMode), front.g);
            front.b = select(blended, blendLanes(under.b, front.b, s.semiMode), front.b);
        }
        const __m256i out = _mm256_or_si256(
            _mm256_or_si256(cut<dither>(front.r, offsets), _mm256_slli_epi16(cut<dither>(front.g, offsets), 5)),
            _mm256_or_si256(_mm256_slli_epi16(cut<dither>(front.b, offsets), 10), bits));
        if constexpr (gouraud) {
            r.advance();
            g.advance();
            b.advance();
        }
        return select(keep, back, out);
    };
    const bool reads = textured || semi || s.checkMask != 0;
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i* at = reinterpret_cast<__m256i*>(dst + i);
        _mm256_storeu_si256(at, group(i, reads ? _mm256_loadu_si256(at) : zero, zero));
    }
    if (i == count) return;
    const int n = count - i;
    const __m256i past = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(TAIL_WINDOW.lanes + 16 - n));
    if (dst + i + 16 <= s.vramEnd) {
        __m256i* at = reinterpret_cast<__m256i*>(dst + i);
        _mm256_storeu_si256(at, group(i, _mm256_loadu_si256(at), past));
        return;
    }
    alignas(32) uint16_t copy[16] = {};
    std::memcpy(copy, dst + i, static_cast<size_t>(n) * sizeof(uint16_t));
    __m256i* at = reinterpret_cast<__m256i*>(copy);
    _mm256_store_si256(at, group(i, _mm256_load_si256(at), past));
    std::memcpy(dst + i, copy, static_cast<size_t>(n) * sizeof(uint16_t));
}

}  // namespace kivo::gpu

#pragma GCC pop_options
#endif
