// The sound processor's fixed-point arithmetic.
#pragma once

#include <cstdint>

namespace spu {

// Clamps to the signed 16-bit range.
constexpr int32_t sat16(int32_t x) { return x < -0x8000 ? -0x8000 : x > 0x7FFF ? 0x7FFF : x; }

// Multiplies by a volume where 0x8000 stands for 1.0 (arithmetic shift).
constexpr int32_t mul15(int32_t a, int32_t b) { return (a * b) >> 15; }

}  // namespace spu
