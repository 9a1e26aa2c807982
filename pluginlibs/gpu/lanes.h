// Eight successive pixels' values of an interpolated attribute on SSE2
// lanes, four to a register. Attributes step in units of 1/4096 (see
// raster.cpp), so the 32.32 values the rasteriser keeps have twenty zero
// bits at the bottom; here they are held as 16.16 values cut to 32 bits.
// Only the integer part's low byte is ever taken, and a sum's low 24 bits
// do not depend on the bits above them, so the bytes are those of the
// 32.32 sums stepped one pixel at a time.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kivo::gpu {

// A 32.32 attribute value as the 16.16 value of a lane.
constexpr uint32_t laneValue(int64_t value) { return static_cast<uint32_t>(value >> 16); }

#if defined(__SSE2__)
// An attribute's steps to the pixels of a group of eight and from one group
// to the next, worked out once per primitive.
struct LaneSteps {
    __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128(), group = _mm_setzero_si128();

    LaneSteps() = default;
    // step is a 32.32 value.
    explicit LaneSteps(int64_t step)
    {
        const uint32_t d = laneValue(step);
        low = _mm_setr_epi32(0, static_cast<int32_t>(d), static_cast<int32_t>(2 * d), static_cast<int32_t>(3 * d));
        high = _mm_add_epi32(low, _mm_set1_epi32(static_cast<int32_t>(4 * d)));
        group = _mm_set1_epi32(static_cast<int32_t>(8 * d));
    }
};

class Lanes {
public:
    // start is a lane value.
    Lanes(uint32_t start, const LaneSteps& steps)
    {
        const __m128i s = _mm_set1_epi32(static_cast<int32_t>(start));
        low_ = _mm_add_epi32(s, steps.low);
        high_ = _mm_add_epi32(s, steps.high);
        step_ = steps.group;
    }
    // The low bytes of the integer parts, as eight 16-bit lanes.
    __m128i bytes() const
    {
        return _mm_and_si128(_mm_packs_epi32(_mm_srai_epi32(low_, 16), _mm_srai_epi32(high_, 16)),
                             _mm_set1_epi16(0xFF));
    }
    // The same bytes shifted left by `shift` (at most 16), as two sets of four 32-bit lanes.
    template <int shift>
    void shiftedBytes(__m128i& low, __m128i& high) const
    {
        const __m128i byte = _mm_set1_epi32(0xFF << 16);
        low = _mm_srli_epi32(_mm_and_si128(low_, byte), 16 - shift);
        high = _mm_srli_epi32(_mm_and_si128(high_, byte), 16 - shift);
    }
    // On to the next eight pixels.
    void advance()
    {
        low_ = _mm_add_epi32(low_, step_);
        high_ = _mm_add_epi32(high_, step_);
    }

private:
    __m128i low_, high_, step_;
};
#endif

}  // namespace kivo::gpu
