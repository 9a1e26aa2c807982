// The saturation helpers at each bound: the value one past a bound is
// clamped and raises the helper's bit, the bound itself passes unflagged.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/gte_saturate.h"

namespace {

using Helper = int32_t (*)(int64_t, uint32_t&);

// out and flag are the result and the complete flag word expected when the helper starts from a
// flag of 0.
struct SatCase {
    const char* name;
    Helper helper;
    int64_t in;
    int32_t out;
    uint32_t flag;
};

// These adapters give the helpers that take a lane the common Helper signature. Lanes count from
// 0, so lane 0 is IR1.
int32_t ir1Signed(int64_t v, uint32_t& f) { return gteSatIR(0, v, false, f); }
// The true argument is lm, which raises the lower bound from -0x8000 to 0.
int32_t ir2Zero(int64_t v, uint32_t& f) { return gteSatIR(1, v, true, f); }
int32_t ir3Signed(int64_t v, uint32_t& f) { return gteSatIR(2, v, false, f); }
int32_t colourR(int64_t v, uint32_t& f) { return gteSatColour(0, v, f); }
int32_t colourG(int64_t v, uint32_t& f) { return gteSatColour(1, v, f); }
int32_t colourB(int64_t v, uint32_t& f) { return gteSatColour(2, v, f); }
// Light and cue values are clamped before they are scaled down: their limits are the IR limits
// shifted left by 12, so 0x7FFF becomes 0x7FFF000 and -0x8000 becomes -0x8000000. They raise the
// IR bit of their lane, 0x01000000 for lane 0 and half of the previous one for each further lane.
int32_t light1(int64_t v, uint32_t& f) { return gteSatLight(0, v, f); }
int32_t light3(int64_t v, uint32_t& f) { return gteSatLight(2, v, f); }
int32_t cue2(int64_t v, uint32_t& f) { return gteSatCue(1, v, f); }

// The pairs around a bound show that the comparison is exact. The 64-bit case has 32 zero low
// bits, so a helper that cut the value to 32 bits first would return 0 without a flag.
const SatCase kCases[] = {
    {"IR1 upper bound", ir1Signed, 0x7FFF, 0x7FFF, 0},
    {"IR1 above", ir1Signed, 0x8000, 0x7FFF, 0x01000000},
    {"IR1 lower bound", ir1Signed, -0x8000, -0x8000, 0},
    {"IR1 below", ir1Signed, -0x8001, -0x8000, 0x01000000},
    {"IR1 far below, 64-bit", ir1Signed, -0x100000000LL, -0x8000, 0x01000000},
    {"IR2 lm lower bound", ir2Zero, 0, 0, 0},
    {"IR2 lm below", ir2Zero, -1, 0, 0x00800000},
    {"IR2 lm above", ir2Zero, 0x8000, 0x7FFF, 0x00800000},
    {"IR3 above", ir3Signed, 0x7FFFFFFF, 0x7FFF, 0x00400000},
    {"IR3 below", ir3Signed, INT32_MIN, -0x8000, 0x00400000},
    {"R upper bound", colourR, 0xFF, 0xFF, 0},
    {"R above", colourR, 0x100, 0xFF, 0x00200000},
    {"R lower bound", colourR, 0, 0, 0},
    {"R below", colourR, -1, 0, 0x00200000},
    {"G above", colourG, 0x100, 0xFF, 0x00100000},
    {"B below", colourB, -1, 0, 0x00080000},
    {"depth upper bound", gteSatDepth, 0xFFFF, 0xFFFF, 0},
    {"depth above", gteSatDepth, 0x10000, 0xFFFF, 0x00040000},
    {"depth lower bound", gteSatDepth, 0, 0, 0},
    {"depth below", gteSatDepth, -1, 0, 0x00040000},
    {"SX upper bound", gteSatScreenX, 0x3FF, 0x3FF, 0},
    {"SX above", gteSatScreenX, 0x400, 0x3FF, 0x00004000},
    {"SX lower bound", gteSatScreenX, -0x400, -0x400, 0},
    {"SX below", gteSatScreenX, -0x401, -0x400, 0x00004000},
    {"SY above", gteSatScreenY, 0x400, 0x3FF, 0x00002000},
    {"SY below", gteSatScreenY, -0x401, -0x400, 0x00002000},
    {"IR0 upper bound", gteSatIR0, 0x1000, 0x1000, 0},
    {"IR0 above", gteSatIR0, 0x1001, 0x1000, 0x00001000},
    {"IR0 far above", gteSatIR0, 0xFFFF, 0x1000, 0x00001000},
    {"IR0 lower bound", gteSatIR0, 0, 0, 0},
    {"IR0 below", gteSatIR0, -1, 0, 0x00001000},
    {"light upper bound", light1, 0x7FFF000, 0x7FFF000, 0},
    {"light above", light1, 0x7FFF001, 0x7FFF000, 0x01000000},
    {"light lower bound", light3, 0, 0, 0},
    {"light below", light3, -1, 0, 0x00400000},
    {"cue upper bound", cue2, 0x7FFF000, 0x7FFF000, 0},
    {"cue above", cue2, 0x7FFF001, 0x7FFF000, 0x00800000},
    {"cue lower bound", cue2, -0x8000000, -0x8000000, 0},
    {"cue below", cue2, -0x8000001, -0x8000000, 0x00800000},
};

TEST(GteSaturate, ClampsAtEachBoundAndFlagsOnlyAChange)
{
    for (const SatCase& c : kCases) {
        // A fresh flag for each case means equality also proves that the helper raises no bit but
        // its own.
        uint32_t flag = 0;
        EXPECT_EQ(c.helper(c.in, flag), c.out) << c.name;
        EXPECT_EQ(flag, c.flag) << c.name;
    }
}

TEST(GteSaturate, BitsAccumulateAndAreNeverCleared)
{
    // Bit 0 stands for a flag raised earlier. Depth -5 adds 0x00040000, IR0 = 5 is in range and
    // adds nothing, and the first bit must still be there.
    uint32_t flag = 0x00000001;
    gteSatDepth(-5, flag);
    gteSatIR0(5, flag);
    EXPECT_EQ(flag, 0x00040001u);
}

TEST(GteSaturate, OverflowOfA64BitValueStoredIn32)
{
    struct {
        int64_t v;
        uint32_t flag;
    } const cases[] = {
        {INT32_MAX, 0}, {int64_t(INT32_MAX) + 1, 0x4}, {INT32_MIN, 0}, {int64_t(INT32_MIN) - 1, 0x2}, {0, 0},
    };
    for (const auto& c : cases) {
        uint32_t flag = 0;
        // Reports only through flag. Both 32-bit limits themselves fit and stay unflagged.
        gteCheckOverflow(c.v, 0x4, 0x2, flag);
        EXPECT_EQ(flag, c.flag) << c.v;
    }
}

// gteFinish keeps all bits it is given and adds bit 31 if at least one of them is a summary
// source.
TEST(GteSaturate, SummaryBitFollowsItsSources)
{
    EXPECT_EQ(gteFinish(0), 0u);
    EXPECT_EQ(gteFinish(0x00001000), 0x00001000u);  // IR0
    // Bits 22 to 19 together: IR3 and the three colours are not sources, even all at once. IR0
    // above is not one either.
    EXPECT_EQ(gteFinish(0x00780000), 0x00780000u);  // lane 3 and colours
    // IR2 is a source, unlike IR3, so 0x00800000 gains bit 31 and becomes 0x80800000.
    EXPECT_EQ(gteFinish(0x00800000), 0x80800000u);  // lane 2
    EXPECT_EQ(gteFinish(0x00002000), 0x80002000u);  // SY
    EXPECT_EQ(gteFinish(0x00040000), 0x80040000u);  // depth
    EXPECT_EQ(gteFinish(0x20000000), 0xA0000000u);  // lane 1 negative
}

}  // namespace
