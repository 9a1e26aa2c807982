// The disassembler's exact texts, one case for every instruction class and
// the edge cases of the format; the register values shown are those set up
// here (general register i holds 0x1000 i + i).
#include <gtest/gtest.h>

#include <cstring>

#include "core/cpu.h"
#include "core/disassembler.h"

namespace {

struct Line {
    uint32_t code;
    uint32_t pc;
    const char* text;
};

constexpr uint32_t kPc = 0x80010000;

const Line kLines[] = {
    {0x00000000, kPc, "80010000 00000000: NOP    ,"},
    {0x27BDFFE8, kPc, "80010000 27bdffe8: ADDIU  , 0001d01d (sp), 0001d01d (sp), ffe8 (65512),"},
    {0x2C828000, kPc, "80010000 2c828000: SLTIU  , 00002002 (v0), 00004004 (a0), 8000 (32768),"},
    {0x3C011F80, kPc, "80010000 3c011f80: LUI    , 00001001 (at), 1f80 (8064),"},
    {0x00851021, kPc, "80010000 00851021: ADDU   , 00002002 (v0), 00004004 (a0), 00005005 (a1),"},
    {0x00851022, kPc, "80010000 00851022: SUB    , 00002002 (v0), 00004004 (a0), 00005005 (a1),"},
    {0x000947C0, kPc, "80010000 000947c0: SLL    , 00008008 (t0), 00009009 (t1), 1f (31),"},
    {0x00000040, kPc, "80010000 00000040: SLL    , 00000000 (r0), 00000000 (r0), 01 (1),"},
    {0x00831007, kPc, "80010000 00831007: SRAV   , 00002002 (v0), 00003003 (v1), 00004004 (a0),"},
    {0x00850018, kPc, "80010000 00850018: MULT   , 00004004 (a0), 00005005 (a1),"},
    {0x0085001B, kPc, "80010000 0085001b: DIVU   , 00004004 (a0), 00005005 (a1),"},
    {0x00001010, kPc, "80010000 00001010: MFHI   , 00002002 (v0), deadbeef (hi),"},
    {0x00001012, kPc, "80010000 00001012: MFLO   , 00002002 (v0), 01234567 (lo),"},
    {0x00800011, kPc, "80010000 00800011: MTHI   , deadbeef (hi), 00004004 (a0),"},
    {0x00800013, kPc, "80010000 00800013: MTLO   , 01234567 (lo), 00004004 (a0),"},
    {0x08008000, kPc, "80010000 08008000: J      , 80020000,"},
    {0x0BFFFFFF, 0xA0000010, "a0000010 0bffffff: J      , affffffc,"},
    {0x0C008000, kPc, "80010000 0c008000: JAL    , 80020000, 0001f01f (ra),"},
    {0x03E00008, kPc, "80010000 03e00008: JR     , 0001f01f (ra),"},
    {0x0320F809, kPc, "80010000 0320f809: JALR   , 00019019 (t9), 0001f01f (ra),"},
    {0x1043FFFF, kPc, "80010000 1043ffff: BEQ    , 00002002 (v0), 00003003 (v1), 80010000,"},
    {0x1C400010, kPc, "80010000 1c400010: BGTZ   , 00002002 (v0), 80010044,"},
    {0x04910004, kPc, "80010000 04910004: BGEZAL , 00004004 (a0), 80010014,"},
    {0x0480FFFE, kPc, "80010000 0480fffe: BLTZ   , 00004004 (a0), 8000fffc,"},
    {0x8FA80010, kPc, "80010000 8fa80010: LW     , 00008008 (t0), 0010 (0001d01d (sp)),"},
    {0xA085FFFF, kPc, "80010000 a085ffff: SB     , 00005005 (a1), ffff (00004004 (a0)),"},
    {0x98880007, kPc, "80010000 98880007: LWR    , 00008008 (t0), 0007 (00004004 (a0)),"},
    {0xE8890000, kPc, "80010000 e8890000: SWC2   , 00009009 (t1), 0000 (00004004 (a0)),"},
    {0x401A6800, kPc, "80010000 401a6800: MFC0   , 0001a01a (k0), 80000020 (Cause),"},
    {0x40886000, kPc, "80010000 40886000: MTC0   , 10900000 (Status), 00008008 (t0),"},
    {0x4088C800, kPc, "80010000 4088c800: MTC0   , 25252525 (*RES* ), 00008008 (t0),"},
    {0x40C83800, kPc, "80010000 40c83800: CTC0   , 00000000 (*Check me*), 00008008 (t0),"},
    {0x42000010, kPc, "80010000 42000010: RFE    ,"},
    {0x0000000C, kPc, "80010000 0000000c: SYSCALL,"},
    {0x0000000D, kPc, "80010000 0000000d: BREAK  ,"},
    {0xEC000001, kPc, "80010000 ec000001: HLE    ,"},
    {0x48084800, kPc, "80010000 48084800: MFC2   , 00008008 (t0),"},
    {0x48C94800, kPc, "80010000 48c94800: CTC2   , 00009009 (t1),"},
    {0x4A180001, kPc, "80010000 4a180001: RTPS   ,"},
    {0x48000001, kPc, "80010000 48000001: RTPS   ,"},
    {0x4B70000C, kPc, "80010000 4b70000c: OP     ,"},
    {0x4A400012, kPc, "80010000 4a400012: MVMVA  ,"},
    {0x4B90003F, kPc, "80010000 4b90003f: NCCT   ,"},
    // Invalid entries of every table.
    {0x44000000, kPc, "80010000 44000000: *** Bad OP ***,"},
    {0x4C000000, kPc, "80010000 4c000000: *** Bad OP ***,"},
    {0xFC000000, kPc, "80010000 fc000000: *** Bad OP ***,"},
    {0x00000001, kPc, "80010000 00000001: *** Bad OP ***,"},
    {0x04020000, kPc, "80010000 04020000: *** Bad OP ***,"},
    {0x40200000, kPc, "80010000 40200000: *** Bad OP ***,"},
    {0x4A000000, kPc, "80010000 4a000000: *** Bad OP ***,"},
    {0x4A000002, kPc, "80010000 4a000002: *** Bad OP ***,"},
};

class Disassembler : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = cpuState;
        std::memset(&cpuState, 0, sizeof cpuState);
        for (uint32_t i = 0; i < 32; i++) cpuState.gpr[i] = 0x1000 * i + i;
        cpuState.hi = 0xDEADBEEF;
        cpuState.lo = 0x01234567;
        cpuState.cp0[CP0_STATUS] = 0x10900000;
        cpuState.cp0[CP0_CAUSE] = 0x80000020;
        cpuState.cp0[25] = 0x25252525;
    }
    void TearDown() override { cpuState = saved; }

    CpuState saved;
};

TEST_F(Disassembler, Texts)
{
    for (const Line& l : kLines) EXPECT_STREQ(disInstruction(l.code, l.pc), l.text) << std::hex << l.code;
}

TEST_F(Disassembler, EachCallOverwritesTheSameBuffer)
{
    const char* first = disInstruction(0x27BDFFE8, kPc);
    const char* second = disInstruction(0, kPc);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "80010000 00000000: NOP    ,");
}

}  // namespace
