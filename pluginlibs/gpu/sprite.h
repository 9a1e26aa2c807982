// 4-bit CLUT texels of rectangle rows eight at a time: the nibbles of a
// page line put in order by one byte shuffle, then looked up in the
// palette's low and high bytes by two more. Byte shuffles are SSSE3, which
// x86-64 does not promise, so the CPU is asked at run time and the
// functions here are compiled for it alone; callers keep a plain path.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <tmmintrin.h>
#endif

namespace kivo::gpu {

#if defined(__SSE2__)
// Whether this CPU has SSSE3's byte shuffles.
inline bool hasByteShuffles()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

namespace sprite_detail {

// Which nibble of the eight bytes loaded goes to each texel, by direction
// and by the parity of the first nibble loaded; lanes 8-15 are not used.
alignas(16) inline constexpr uint8_t NIBBLE_ORDER[2][2][16] = {
    {{0, 1, 2, 3, 4, 5, 6, 7, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
     {1, 2, 3, 4, 5, 6, 7, 8, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}},
    {{7, 6, 5, 4, 3, 2, 1, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},
     {8, 7, 6, 5, 4, 3, 2, 1, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}},
};

}  // namespace sprite_detail

class Clut4Shuffle {
public:
    // palette: the 16 entries of the primitive's CLUT.
    [[gnu::target("ssse3")]] explicit Clut4Shuffle(const uint16_t* palette)
    {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(palette));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(palette + 8));
        const __m128i byte = _mm_set1_epi16(0xFF);
        low_ = _mm_packus_epi16(_mm_and_si128(first, byte), _mm_and_si128(second, byte));
        high_ = _mm_packus_epi16(_mm_srli_epi16(first, 8), _mm_srli_epi16(second, 8));
    }

    // Whether the n texels of a group from nibble u of line (leftwards when
    // flipped) lie on the line without wrapping at u 255 or 0, and the
    // eight bytes group() loads for them end at or before end.
    static bool fits(const uint8_t* line, const uint8_t* end, uint32_t u, int n, bool flipped)
    {
        if (flipped) return u >= 7 && line + (u - 7) / 2 + 8 <= end;
        return u + static_cast<uint32_t>(n) <= 256 && line + u / 2 + 8 <= end;
    }

    // The texels at nibbles u, u + 1 .. u + 7 of line (u, u - 1 .. u - 7
    // when flipped), where fits() allows it.
    [[gnu::target("ssse3")]] void group(const uint8_t* line, uint32_t u, bool flipped, uint16_t* out) const
    {
        using sprite_detail::NIBBLE_ORDER;
        const uint32_t first = flipped ? u - 7 : u;
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + first / 2));
        const __m128i four = _mm_set1_epi8(0x0F);
        const __m128i nibbles = _mm_unpacklo_epi8(_mm_and_si128(bytes, four),
                                                  _mm_and_si128(_mm_srli_epi16(bytes, 4), four));
        const __m128i order =
            _mm_load_si128(reinterpret_cast<const __m128i*>(NIBBLE_ORDER[flipped][first & 1]));
        const __m128i index = _mm_shuffle_epi8(nibbles, order);
        const __m128i texels = _mm_unpacklo_epi8(_mm_shuffle_epi8(low_, index), _mm_shuffle_epi8(high_, index));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), texels);
    }

private:
    __m128i low_, high_;
};
#endif

}  // namespace kivo::gpu
