// GTE commands on register contents that the transfers cannot produce (a
// save state can): IR words outside 16 bits, high halves of SZ, IR0 beyond
// its saturation range. Which width each command reads is part of its
// behaviour.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>

#include "core/cpu.h"
#include "core/gte.h"

namespace {

using Regs = std::initializer_list<std::pair<uint32_t, uint32_t>>;

class GteRawState : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(cpuState.gteData, 0, sizeof cpuState.gteData);
        std::memset(cpuState.gteControl, 0, sizeof cpuState.gteControl);
    }

    static void data(Regs regs)
    {
        for (const auto& [reg, value] : regs) cpuState.gteData[reg] = value;
    }
    static void control(Regs regs)
    {
        for (const auto& [reg, value] : regs) cpuState.gteControl[reg] = value;
    }
    static void run(uint32_t word, void (*command)())
    {
        cpuState.code = word;
        command();
    }
    static uint32_t d(uint32_t reg) { return cpuState.gteData[reg]; }
    static uint32_t c(uint32_t reg) { return cpuState.gteControl[reg]; }
};

TEST_F(GteRawState, MvmvaTakesTheIrVectorAsLowHalves)
{
    control({{GTE_R11R12, 0x1000}, {GTE_R22R23, 0x1000}, {GTE_R33, 0x1000}});
    data({{GTE_IR1, 0x00010002}, {GTE_IR2, 0xFFFF7FFF}, {GTE_IR3, 0x00008000}});
    run(0x4A49E012, gteMVMVA);  // rotation × IR, sf, no translation
    EXPECT_EQ(d(GTE_MAC1), 2u);
    EXPECT_EQ(d(GTE_MAC2), 0x7FFFu);
    EXPECT_EQ(d(GTE_MAC3), 0xFFFF8000u);
    EXPECT_EQ(c(GTE_FLAG), 0u);
}

TEST_F(GteRawState, CcMultipliesTheWholeIrWords)
{
    control({{GTE_LR1LR2, 0x1000}, {GTE_LG2LG3, 0x1000}, {GTE_LB3, 0x1000}});
    data({{GTE_RGB, 0x00000001}, {GTE_IR1, 0x00010000}});
    run(0x4B38041C, gteCC);
    // s1 = 0x10000 (not 0 from the low half); MAC1 = (1 × s1) >> 8.
    EXPECT_EQ(d(GTE_MAC1), 0x100u);
    EXPECT_EQ(d(GTE_IR1), 0x100u);
    EXPECT_EQ(d(GTE_RGB2), 0x00000010u);
}

TEST_F(GteRawState, RtpsShiftsOnlyTheLowHalvesOfTheDepthFifo)
{
    data({{GTE_SZ0, 0xAAAA0001}, {GTE_SZ1, 0xBBBB0002}, {GTE_SZ2, 0xCCCC0003}, {GTE_SZ3, 0xDDDD0004}});
    run(0x4A180001, gteRTPS);
    EXPECT_EQ(d(GTE_SZ0), 0xAAAA0002u);
    EXPECT_EQ(d(GTE_SZ1), 0xBBBB0003u);
    EXPECT_EQ(d(GTE_SZ2), 0xCCCC0004u);
    EXPECT_EQ(d(GTE_SZ3), 0xDDDD0000u);
    // The division sees the low half 0.
    EXPECT_EQ(c(GTE_FLAG), 0x80020000u);
}

TEST_F(GteRawState, RtptStartsTheDepthFifoFromTheLowHalfOfSz3)
{
    data({{GTE_SZ0, 0x11110000}, {GTE_SZ3, 0x22220033}});
    run(0x4A280030, gteRTPT);
    EXPECT_EQ(d(GTE_SZ0), 0x11110033u);
    EXPECT_EQ(d(GTE_SZ3), 0x22220000u);
}

TEST_F(GteRawState, IntplUsesTheWholeIr0Word)
{
    control({{GTE_RFC, 1}});
    data({{GTE_IR0, 0x80000000}});
    run(0x4A980011, gteINTPL);
    // t = 1; 1 × 0x80000000 >> 12 = -0x80000.
    EXPECT_EQ(d(GTE_MAC1), 0xFFF80000u);
    EXPECT_EQ(d(GTE_IR1), 0xFFFF8000u);
    EXPECT_EQ(c(GTE_FLAG), 0x81200000u);
}

TEST_F(GteRawState, SqrSquaresTheWholeIrWordIn32Bits)
{
    data({{GTE_IR1, 0x00010001}});
    run(0x4AA00028, gteSQR);
    // 0x10001² = 0x100020001, low word 0x00020001.
    EXPECT_EQ(d(GTE_MAC1), 0x00020001u);
    EXPECT_EQ(d(GTE_IR1), 0x7FFFu);
}

TEST_F(GteRawState, RtpsProjectsFromTheSaturatedIr)
{
    // MAC1 = 0x12345 saturates IR1 to 0x7FFF before the projection.
    control({{GTE_TRX, 0x12345}, {GTE_TRZ, 0x100}, {GTE_H, 0x100}});
    run(0x4A180001, gteRTPS);
    EXPECT_EQ(d(GTE_IR1), 0x7FFFu);
    // q = 0x10000: x = 0x7FFF, then SX saturates to 0x3FF.
    EXPECT_EQ(d(GTE_SXY2), 0x000003FFu);
    EXPECT_EQ(c(GTE_FLAG), 0x81004000u);
}

}  // namespace
