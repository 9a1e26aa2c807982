// Texel reads for the span shaders, which read a span's texels before they
// write it: whether a primitive may read what it draws itself, and the
// texels of a page read as fetchTexel (pixel.h) reads them.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "lanes.h"
#include "pixel.h"

namespace kivo::gpu {

// CLUT indices are read as the bytes of VRAM halfwords.
static_assert(std::endian::native == std::endian::little);

// Whether columns [first, first + width) wrapped at the VRAM width meet [left, right).
constexpr bool columnsMeet(uint32_t first, uint32_t width, int left, int right)
{
    const int start = static_cast<int>(first), end = start + static_cast<int>(width);
    if (start < right && end > left) return true;
    return end > VRAM_WIDTH && end - VRAM_WIDTH > left;
}

// Whether drawing into columns [left, right) of lines [top, bottom) can
// change a texel of tex that the primitive reads (its palette is a copy).
inline bool drawsOverItsTexture(const PixelSetup& s, TexMode tex, int left, int right, int top, int bottom)
{
    if (tex == TexMode::None) return false;
    const uint32_t pageWidth = tex == TexMode::Clut4 ? 64 : tex == TexMode::Clut8 ? 128 : 256;
    const int pageTop = static_cast<int>(s.pageY);
    return pageTop < bottom && pageTop + 256 > top && columnsMeet(s.pageX, pageWidth, left, right);
}

// Whether a page needs neither the texture window nor the wrap at the right
// edge of VRAM: every texel of it then lies at an offset of u.
inline bool plainPage(const PixelSetup& s, TexMode tex)
{
    const uint32_t lastColumn = tex == TexMode::Clut4 ? 63 : tex == TexMode::Clut8 ? 127 : 255;
    return s.andU == 0xFF && s.orU == 0 && s.andV == 0xFF && s.orV == 0 && s.pageX + lastColumn < VRAM_WIDTH;
}

// The texels of one primitive's page as fetchTexel reads them; plain for a
// page that plainPage accepts. row() works in groups of N (span.h).
template <TexMode tex, bool plain, int N = 8>
class TexelSource {
public:
    // du, dv: the coordinates' steps to the right (32.32), for row().
    TexelSource(const PixelSetup& s, int64_t du = 0, int64_t dv = 0)
        : page_(reinterpret_cast<const uint8_t*>(s.vram + s.pageY * VRAM_WIDTH) + (plain ? s.pageX * 2 : 0)),
          clut_(s.palette),
          pageX_(s.pageX),
          andU_(s.andU),
          orU_(s.orU),
          andV_(s.andV),
          orV_(s.orV),
          du_(laneValue(du)),
          dv_(laneValue(dv))
#if defined(__SSE2__)
          ,
          duLanes_(du),
          dvLanes_(dv)
#endif
    {
    }

    // u and v are the 8-bit coordinates before the texture window.
    uint16_t at(uint32_t u, uint32_t v) const
    {
        if constexpr (!plain) {
            u = (u & andU_) | orU_;
            v = (v & andV_) | orV_;
        }
        const uint8_t* line = page_ + v * (VRAM_WIDTH * 2);
        if constexpr (tex == TexMode::Clut4) {
            const uint8_t pair = line[plain ? u >> 1 : (pageX_ * 2 + (u >> 1)) & (VRAM_WIDTH * 2 - 1)];
            return clut_[(pair >> ((u & 1) * 4)) & 0xF];
        } else if constexpr (tex == TexMode::Clut8) {
            return clut_[line[plain ? u : (pageX_ * 2 + u) & (VRAM_WIDTH * 2 - 1)]];
        } else {
            return reinterpret_cast<const uint16_t*>(line)[plain ? u : (pageX_ + u) & (VRAM_WIDTH - 1)];
        }
    }

    // The count texels of a row whose coordinates (lane values, see
    // lanes.h) start at u, v and take the steps given at construction, and
    // zeros up to a multiple of N.
    void row(uint16_t* out, int count, uint32_t u, uint32_t v) const
    {
        for (int i = 0; i < count; ++i) {
            out[i] = at((u >> 16) & 0xFF, (v >> 16) & 0xFF);
            u += du_;
            v += dv_;
        }
        std::fill(out + count, out + ((count + N - 1) & ~(N - 1)), uint16_t{0});
    }

#if defined(__SSE2__)
    // The same for a plain page group by group, straight into lanes as a
    // span shader asks for them (span.h: texels(i, n), once per group in
    // order), without a row in memory between the two. A group whose
    // second half lies past the span reads only the first (the reads are
    // what costs).
    [[gnu::always_inline]] auto groups(uint32_t u, uint32_t v) const
    {
        static_assert(plain);
        return [this, us = Lanes<N, LaneOrder::Halves>(u, duLanes_),
                vs = Lanes<N, LaneOrder::Halves>(v, dvLanes_)](int, int n) mutable __attribute__((always_inline)) {
            using Wide = typename Lanes<N, LaneOrder::Halves>::Wide;
            Wide u0, u1, v0, v1;
            us.template shiftedBytes<0>(u0, u1);
            vs.template shiftedBytes<LINE_SHIFT>(v0, v1);
            us.advance();
            vs.advance();
            if (n <= N / 2) return texelsAt(u0 | v0, u1 | v1, std::make_integer_sequence<int, N / 2>{});
            return texelsAt(u0 | v0, u1 | v1, std::make_integer_sequence<int, N>{});
        };
    }
#endif

private:
    // Offsets u + (v << LINE_SHIFT) in a plain page's units, a nibble index for 4-bit texels.
    static constexpr int LINE_SHIFT = tex == TexMode::Clut4 ? 12 : tex == TexMode::Clut8 ? 11 : 10;

#if defined(__SSE2__)
    // The texels at the offsets of a group's first and second half, the
    // lanes after those k lists zero; the offsets taken out in pairs
    // (64-bit lanes), which costs fewer steps.
    template <int... k>
    [[gnu::always_inline]] Vec<int16_t, N> texelsAt(Vec<uint32_t, N / 2> first, Vec<uint32_t, N / 2> second,
                             std::integer_sequence<int, k...>) const
    {
        using Pairs = Vec<uint64_t, N / 4>;
        const Pairs a = reinterpret_cast<Pairs>(first), b = reinterpret_cast<Pairs>(second);
        auto offset = [&](int i) __attribute__((always_inline)) {
            const int j = i % (N / 2);
            return static_cast<uint32_t>((i < N / 2 ? a : b)[j / 2] >> (32 * (j % 2)));
        };
        return Vec<int16_t, N>{static_cast<int16_t>(atOffset(offset(k)))...};
    }
#endif

    // The texel at an offset of a plain page.
    uint16_t atOffset(uint32_t offset) const
    {
        if constexpr (tex == TexMode::Clut4) {
            return clut_[(page_[offset >> 1] >> ((offset & 1) * 4)) & 0xF];
        } else if constexpr (tex == TexMode::Clut8) {
            return clut_[page_[offset]];
        } else {
            return reinterpret_cast<const uint16_t*>(page_)[offset];
        }
    }

    const uint8_t* page_;
    const uint16_t* clut_;
    uint32_t pageX_, andU_, orU_, andV_, orV_;
    uint32_t du_, dv_;
#if defined(__SSE2__)
    LaneSteps<N, LaneOrder::Halves> duLanes_, dvLanes_;
#endif
};

}  // namespace kivo::gpu
