// Eight successive pixels' values of a 32.32 attribute on SSE2 lanes, two
// to a register: the same sums as stepping one pixel at a time, and the
// 8-bit integer parts the pipeline takes (channel() of raster.cpp).
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>

namespace kivo::gpu {

class Lanes64 {
public:
    Lanes64(int64_t start, int64_t step)
    {
        const __m128i two = _mm_set1_epi64x(2 * step);
        v_[0] = _mm_set_epi64x(start + step, start);
        for (int i = 1; i < 4; ++i) v_[i] = _mm_add_epi64(v_[i - 1], two);
        step_ = _mm_set1_epi64x(8 * step);
    }
    // The low bytes of the integer parts, as eight 16-bit lanes.
    __m128i bytes() const
    {
        const __m128i byte = _mm_set1_epi32(0xFF);
        const __m128i low = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(v_[0]), _mm_castsi128_ps(v_[1]), _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128i high = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(v_[2]), _mm_castsi128_ps(v_[3]), _MM_SHUFFLE(3, 1, 3, 1)));
        return _mm_packs_epi32(_mm_and_si128(low, byte), _mm_and_si128(high, byte));
    }
    // On to the next eight pixels.
    void advance()
    {
        for (__m128i& x : v_) x = _mm_add_epi64(x, step_);
    }

private:
    __m128i v_[4];
    __m128i step_;
};

}  // namespace kivo::gpu
#endif
