// Successive pixels' values of an interpolated attribute in the lanes of
// GCC's vectors. Attributes step in units of 1/4096 (see raster.cpp), so
// the 32.32 values the rasteriser keeps have twenty zero bits at the
// bottom; here they are held as 16.16 values cut to 32 bits ("lane
// values"). Only the integer part's low byte is ever taken, and a sum's low
// 24 bits do not depend on the bits above them, so the bytes are those of
// the 32.32 sums stepped one pixel at a time.
//
// The span code is written once on vectors of N lanes and takes the width
// of the code it is inlined into: SSE2 registers, or AVX2 ones inside a
// kernel compiled for AVX2 (raster.cpp). Whatever takes or gives vectors
// is always inlined: called, a function compiled without AVX2 would take
// them another way than an AVX2 caller passes them (the calling convention
// -Wno-psabi silences the note on, for this library).
#pragma once

#include <cstdint>

namespace kivo::gpu {

// A 32.32 attribute value as a lane value.
constexpr uint32_t laneValue(int64_t value) { return static_cast<uint32_t>(value >> 16); }

template <typename T, int N>
using Vec [[gnu::vector_size(N * sizeof(T))]] = T;

#if defined(__SSE2__)
// How a group's N pixels sit in two vectors of N / 2 lanes: the even
// pixels in the first and the odd ones in the second, so that one mask
// puts the integer parts of both in pixel order (Lanes::bytes); or the
// first half in the first and the second half in the second.
enum class LaneOrder { Interleaved, Halves };

// An attribute's steps to the N pixels of a group and from one group to
// the next, worked out once per primitive.
template <int N, LaneOrder order = LaneOrder::Interleaved>
struct LaneSteps {
    using Wide = Vec<uint32_t, N / 2>;
    Wide first{}, second{}, group{};

    LaneSteps() = default;
    // step is a 32.32 value.
    explicit LaneSteps(int64_t step)
    {
        const uint32_t d = laneValue(step);
        for (int k = 0; k < N / 2; ++k) {
            const int pixel = order == LaneOrder::Interleaved ? 2 * k : k;
            first[k] = static_cast<uint32_t>(pixel) * d;
            second[k] = static_cast<uint32_t>(pixel + (order == LaneOrder::Interleaved ? 1 : N / 2)) * d;
        }
        group = Wide{} + static_cast<uint32_t>(N) * d;
    }
};

template <int N, LaneOrder order = LaneOrder::Interleaved>
class Lanes {
public:
    using Wide = Vec<uint32_t, N / 2>;

    // start is a lane value.
    [[gnu::always_inline]] Lanes(uint32_t start, const LaneSteps<N, order>& steps)
        : first_(start + steps.first), second_(start + steps.second), step_(steps.group)
    {
    }
    // The low bytes of the integer parts, as N 16-bit lanes (interleaved lanes only).
    [[gnu::always_inline]] Vec<int16_t, N> bytes() const
    {
        static_assert(order == LaneOrder::Interleaved);
        return reinterpret_cast<Vec<int16_t, N>>((first_ >> 16) | (second_ & 0xFFFF0000u)) & 0xFF;
    }
    // The same bytes shifted left by `shift` (at most 16), in both vectors' order.
    template <int shift>
    [[gnu::always_inline]] void shiftedBytes(Wide& first, Wide& second) const
    {
        first = (first_ & 0xFF0000u) >> (16 - shift);
        second = (second_ & 0xFF0000u) >> (16 - shift);
    }
    // On to the next N pixels.
    [[gnu::always_inline]] void advance()
    {
        first_ += step_;
        second_ += step_;
    }

private:
    Wide first_, second_, step_;
};
#endif

}  // namespace kivo::gpu
