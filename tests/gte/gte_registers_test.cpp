// GTE transfers: what the shared table cannot see from the guest side (the
// stored word behind ORGB, general register 0, field decoding, addressing).
#include <gtest/gtest.h>

#include <cstring>

#include "bus/memory.h"
#include "core/cpu.h"
#include "core/gte.h"
#include "machine.h"

namespace {

// These build the instruction words from their fields: rt at bit 16, and rd at bit 11 or base at
// bit 21. Nothing is masked, so a register number above 31 would spill into the next field.
uint32_t mfc2(uint32_t rt, uint32_t rd) { return 0x48000000 | rt << 16 | rd << 11; }
uint32_t cfc2(uint32_t rt, uint32_t rd) { return 0x48400000 | rt << 16 | rd << 11; }
uint32_t mtc2(uint32_t rt, uint32_t rd) { return 0x48800000 | rt << 16 | rd << 11; }
uint32_t ctc2(uint32_t rt, uint32_t rd) { return 0x48C00000 | rt << 16 | rd << 11; }
// Here rt names the GTE register and base the general one. The unsigned 16-bit offset keeps a
// negative displacement such as 0xFFF0 out of the upper fields.
uint32_t lwc2(uint32_t rt, uint32_t base, uint16_t offset) { return 0xC8000000 | base << 21 | rt << 16 | offset; }
uint32_t swc2(uint32_t rt, uint32_t base, uint16_t offset) { return 0xE8000000 | base << 21 | rt << 16 | offset; }

class GteTransfers : public ::testing::Test {
protected:
    TestMachine machine;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test touches a machine
        // that did not start.
        ASSERT_TRUE(machine.ok());
        std::memset(cpuState.gteData, 0, sizeof cpuState.gteData);
        std::memset(cpuState.gteControl, 0, sizeof cpuState.gteControl);
    }

    // Calls the routine directly, without fetching the word from memory. The routine finds its
    // register fields in cpuState.code, which must be set first.
    void run(uint32_t word, void (*routine)())
    {
        cpuState.code = word;
        routine();
    }
};

TEST_F(GteTransfers, Mfc2IntoR0ChangesNothingNotEvenOrgb)
{
    cpuState.gteData[GTE_IR1] = 0x0F80;
    // A marker: recomputing ORGB from IR1 = 0x0F80 would leave 0x001F here instead.
    cpuState.gteData[GTE_ORGB] = 0x1234;
    run(mfc2(0, GTE_ORGB), gteMFC2);
    EXPECT_EQ(cpuState.gpr[0], 0u);
    EXPECT_EQ(cpuState.gteData[GTE_ORGB], 0x1234u);
}

TEST_F(GteTransfers, ReadingOrgbLeavesTheValueInRegister29)
{
    // Each colour is its IR value shifted right by 7: 0x0F80 gives red 0x1F, and 0x0080 gives blue
    // 1 at bit 10. Together they make 0x041F.
    cpuState.gteData[GTE_IR1] = 0x0F80;
    cpuState.gteData[GTE_IR3] = 0x0080;
    run(mfc2(T0, GTE_ORGB), gteMFC2);
    EXPECT_EQ(cpuState.gpr[T0], 0x041Fu);
    EXPECT_EQ(cpuState.gteData[GTE_ORGB], 0x041Fu);
}

TEST_F(GteTransfers, Swc2OfOrgbRecomputesAndStores)
{
    cpuState.gteData[GTE_IR1] = 0xFFFFFFFF;  // below 0: saturates to 0
    cpuState.gteData[GTE_IR2] = 0x2000;      // above 0xF80: saturates to 0x1F
    cpuState.gpr[A0] = 0x80100000;
    run(swc2(GTE_ORGB, A0, 8), gteSWC2);
    // Red and blue are 0, and green 0x1F at bit 5 gives 0x03E0.
    EXPECT_EQ(memRead32(0x80100008), 0x03E0u);
    EXPECT_EQ(cpuState.gteData[GTE_ORGB], 0x03E0u);
}

TEST_F(GteTransfers, Cfc2IntoR0DoesNotWriteR0)
{
    cpuState.gteControl[GTE_FLAG] = 0x80001000;
    run(cfc2(0, GTE_FLAG), gteCFC2);
    EXPECT_EQ(cpuState.gpr[0], 0u);
}

TEST_F(GteTransfers, MovesUseRtForTheGeneralAndRdForTheGteRegister)
{
    cpuState.gpr[S3] = 0x12345678;
    run(mtc2(S3, GTE_RES1), gteMTC2);
    EXPECT_EQ(cpuState.gteData[GTE_RES1], 0x12345678u);
    run(mfc2(S5, GTE_RES1), gteMFC2);
    EXPECT_EQ(cpuState.gpr[S5], 0x12345678u);

    cpuState.gpr[T7] = 0xCAFEF00D;
    run(ctc2(T7, GTE_DQB), gteCTC2);
    EXPECT_EQ(cpuState.gteControl[GTE_DQB], 0xCAFEF00Du);
    run(cfc2(T8, GTE_DQB), gteCFC2);
    EXPECT_EQ(cpuState.gpr[T8], 0xCAFEF00Du);
}

TEST_F(GteTransfers, CtcToFlagKeepsBits12To31AndTheNextCommandClearsIt)
{
    cpuState.gpr[T0] = 0xFFFFFFFF;
    // The low 12 bits of the written word are dropped.
    run(ctc2(T0, GTE_FLAG), gteCTC2);
    EXPECT_EQ(cpuState.gteControl[GTE_FLAG], 0xFFFFF000u);
    cpuState.code = 0x4A180001;
    gteRTPS();
    // All registers 0: MAC3 = 0, so only the division limit is raised.
    EXPECT_EQ(cpuState.gteControl[GTE_FLAG], 0x80020000u);
}

TEST_F(GteTransfers, Lwc2AddsTheSignExtendedOffsetAndAppliesTheWriteRules)
{
    // The offset 0xFFF0 is -16, so the load reads 0x80100000. Of the loaded word only the low half
    // 0xFFFF counts, and it is sign-extended.
    memWrite32(0x80100000, 0x0001FFFF);
    cpuState.gpr[A1] = 0x80100010;
    run(lwc2(GTE_IR2, A1, 0xFFF0), gteLWC2);
    EXPECT_EQ(cpuState.gteData[GTE_IR2], 0xFFFFFFFFu);

    memWrite32(0x80100004, 0xFFFFFFFF);
    cpuState.gpr[A1] = 0x80100000;
    run(lwc2(GTE_LZCS, A1, 4), gteLWC2);
    // All 32 bits equal the sign bit. The load went through the same write rule as MTC2, which
    // keeps LZCR up to date.
    EXPECT_EQ(cpuState.gteData[GTE_LZCR], 32u);
}

TEST_F(GteTransfers, Swc2AddressWrapsModulo32Bits)
{
    cpuState.gteData[GTE_MAC2] = 0x89ABCDEF;
    cpuState.gpr[A2] = 0xFFFFFFFC;
    run(swc2(GTE_MAC2, A2, 0x0008), gteSWC2);  // 0xFFFFFFFC + 8 = 4
    // Address 4 and 0x80000004 reach the same main RAM, so the word can be read back through the
    // other segment.
    EXPECT_EQ(memRead32(0x80000004), 0x89ABCDEFu);
}

TEST_F(GteTransfers, RegisterNumbersAreTakenModulo32)
{
    // 32 + IR1 and 64 + IR1 must both reach IR1, and the write must still sign-extend 0x8000.
    gteWriteData(32 + GTE_IR1, 0x8000);
    EXPECT_EQ(cpuState.gteData[GTE_IR1], 0xFFFF8000u);
    EXPECT_EQ(gteReadData(64 + GTE_IR1), 0xFFFF8000u);
}

}  // namespace
