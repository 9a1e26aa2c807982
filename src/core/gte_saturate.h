// Internal to the GTE: the saturation helpers with their FLAG bits and the
// few fixed-point primitives the commands are written in. Lanes are indexed
// 0..2 for lanes 1..3. Every helper takes the value at full width, so that a
// clamp of a 64-bit intermediate never truncates before it compares.
#pragma once

#include <cstdint>

#include "core/gte.h"

// Clamps v to [lo, hi]; raises bit in flag only when the value changes.
inline int32_t gteClamp(int64_t v, int32_t lo, int32_t hi, uint32_t bit, uint32_t& flag)
{
    if (v < lo) {
        flag |= bit;
        return lo;
    }
    if (v > hi) {
        flag |= bit;
        return hi;
    }
    return int32_t(v);
}

// IR1..IR3 (and lane intermediates with the same bounds): [lower, 0x7FFF],
// lower 0 or -0x8000.
inline int32_t gteSatIR(int lane, int64_t v, bool lowerZero, uint32_t& flag)
{
    return gteClamp(v, lowerZero ? 0 : -0x8000, 0x7FFF, GTE_FLAG_LANE_SATURATED[lane], flag);
}

// A colour byte R, G or B.
inline int32_t gteSatColour(int lane, int64_t v, uint32_t& flag)
{
    return gteClamp(v, 0, 0xFF, GTE_FLAG_COLOUR_SATURATED[lane], flag);
}

// SZ and OTZ.
inline int32_t gteSatDepth(int64_t v, uint32_t& flag) { return gteClamp(v, 0, 0xFFFF, GTE_FLAG_DEPTH, flag); }

inline int32_t gteSatScreenX(int64_t v, uint32_t& flag) { return gteClamp(v, -0x400, 0x3FF, GTE_FLAG_SX, flag); }
inline int32_t gteSatScreenY(int64_t v, uint32_t& flag) { return gteClamp(v, -0x400, 0x3FF, GTE_FLAG_SY, flag); }

// IR0 after the depth cue: the console keeps it within 0..0x1000.
inline int32_t gteSatIR0(int64_t v, uint32_t& flag) { return gteClamp(v, 0, 0x1000, GTE_FLAG_IR0, flag); }

// Lighting intermediates.
inline int32_t gteSatLight(int lane, int64_t v, uint32_t& flag)
{
    return gteClamp(v, 0, 0x7FFF000, GTE_FLAG_LANE_SATURATED[lane], flag);
}

// Depth-cue intermediates of NCDS and NCDT.
inline int32_t gteSatCue(int lane, int64_t v, uint32_t& flag)
{
    return gteClamp(v, -0x8000000, 0x7FFF000, GTE_FLAG_LANE_SATURATED[lane], flag);
}

// Raises the overflow bits of a value formed in 64 bits that is stored in 32.
inline void gteCheckOverflow(int64_t v, uint32_t positiveBit, uint32_t negativeBit, uint32_t& flag)
{
    if (v > INT32_MAX) flag |= positiveBit;
    if (v < INT32_MIN) flag |= negativeBit;
}

// The summary bit that ends every command but NCLIP, AVSZ3 and AVSZ4.
inline uint32_t gteFinish(uint32_t flag)
{
    return (flag & GTE_FLAG_SUMMARY_SOURCES) ? flag | GTE_FLAG_SUMMARY : flag;
}

// Signed 16-bit halves of a register word.
inline int32_t gteLow(uint32_t w) { return int16_t(uint16_t(w)); }
inline int32_t gteHigh(uint32_t w) { return int16_t(uint16_t(w >> 16)); }

// 32-bit wrapping product (the low word is the same for signed operands).
inline uint32_t gteMul(uint32_t a, uint32_t b) { return a * b; }

// Arithmetic right shift of a 32-bit word.
inline uint32_t gteSar(uint32_t v, int n) { return uint32_t(int32_t(v) >> n); }
