// Random register files through every command (run under the sanitizers):
// no command faults or has undefined behaviour for any contents, writes only
// its own result registers, is deterministic, and leaves FLAG and the
// saturated results within the ranges every input must respect.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "core/cpu.h"
#include "core/gte.h"

namespace {

// Result registers (data register mask) and IR bounds after each command.
enum class IrRange { None, Signed, Unsigned, ByLm };

// Each row drives checkResult: registers outside writes must come back unchanged, and ir, screens
// and colours choose the further checks. A register left out of the mask fails the test as soon as
// the command changes it, while one added without need is no longer compared.
struct CommandInfo {
    const char* name;
    uint32_t funct;
    void (*routine)();
    uint32_t writes;
    IrRange ir;
    // New entries at the end of a FIFO: 1 for a push, 3 when the command
    // writes all three (SXY0..2 for projections, RGB0..2 for colours).
    int screens;
    // Zero in either count skips that FIFO's checks.
    int colours;
};

constexpr uint32_t bit(uint32_t r) { return 1u << r; }
constexpr uint32_t kMacIr = bit(GTE_MAC1) | bit(GTE_MAC2) | bit(GTE_MAC3) | bit(GTE_IR1) | bit(GTE_IR2) | bit(GTE_IR3);
constexpr uint32_t kColour = kMacIr | bit(GTE_RGB0) | bit(GTE_RGB1) | bit(GTE_RGB2);
// SXYP belongs to the mask because a projection leaves it equal to SXY2, which checkResult
// demands.
constexpr uint32_t kProjection = kMacIr | bit(GTE_MAC0) | bit(GTE_IR0) | bit(GTE_SXY0) | bit(GTE_SXY1) |
                                 bit(GTE_SXY2) | bit(GTE_SXYP) | bit(GTE_SZ0) | bit(GTE_SZ1) | bit(GTE_SZ2) |
                                 bit(GTE_SZ3);

// routine is called directly, so kGteCommands plays no part here. funct still goes into the
// command word and also selects the FLAG rules in checkResult.
const CommandInfo kCommands[] = {
    {"RTPS", 0x01, gteRTPS, kProjection, IrRange::Signed, 1, 0},
    {"NCLIP", 0x06, gteNCLIP, bit(GTE_MAC0), IrRange::None, 0, 0},
    {"OP", 0x0C, gteOP, kMacIr, IrRange::Signed, 0, 0},
    {"DPCS", 0x10, gteDPCS, kColour, IrRange::Signed, 0, 1},
    {"INTPL", 0x11, gteINTPL, kColour, IrRange::Signed, 0, 1},
    {"MVMVA", 0x12, gteMVMVA, kMacIr, IrRange::ByLm, 0, 0},
    {"NCDS", 0x13, gteNCDS, kColour, IrRange::Unsigned, 0, 1},
    {"CDP", 0x14, gteCDP, kColour, IrRange::Unsigned, 0, 1},
    {"NCDT", 0x16, gteNCDT, kColour, IrRange::Unsigned, 0, 3},
    {"NCCS", 0x1B, gteNCCS, kColour, IrRange::Unsigned, 0, 1},
    {"CC", 0x1C, gteCC, kColour, IrRange::Unsigned, 0, 1},
    {"NCS", 0x1E, gteNCS, kColour, IrRange::Unsigned, 0, 1},
    {"NCT", 0x20, gteNCT, kColour, IrRange::Unsigned, 0, 3},
    {"SQR", 0x28, gteSQR, kMacIr, IrRange::Unsigned, 0, 0},
    {"DCPL", 0x29, gteDCPL, kColour, IrRange::Signed, 0, 1},
    {"DPCT", 0x2A, gteDPCT, kColour, IrRange::Signed, 0, 3},
    {"AVSZ3", 0x2D, gteAVSZ3, bit(GTE_MAC0) | bit(GTE_OTZ), IrRange::None, 0, 0},
    {"AVSZ4", 0x2E, gteAVSZ4, bit(GTE_MAC0) | bit(GTE_OTZ), IrRange::None, 0, 0},
    {"RTPT", 0x30, gteRTPT, kProjection, IrRange::Signed, 3, 0},
    {"GPF", 0x3D, gteGPF, kColour, IrRange::Signed, 0, 1},
    {"GPL", 0x3E, gteGPL, kColour, IrRange::Signed, 0, 1},
    {"NCCT", 0x3F, gteNCCT, kColour, IrRange::Unsigned, 0, 3},
};

// Words that sit on every boundary the arithmetic has.
constexpr uint32_t kExtremes[] = {0,          1,          0xFFFFFFFF, 0x7FFF,     0x8000,     0xFFFF,
                                  0x7FFF7FFF, 0x80008000, 0xFFFF8000, 0x7FFFFFFF, 0x80000000, 0x00010000,
                                  0x7FFF000,  0xF8000000, 0x1000,     0x20000};

// Holds the two GTE register files only. cpuState.code and the general registers are not part of
// it.
struct Snapshot {
    std::array<uint32_t, 32> data, control;
};

Snapshot snapshot()
{
    Snapshot s;
    std::memcpy(s.data.data(), cpuState.gteData, sizeof cpuState.gteData);
    std::memcpy(s.control.data(), cpuState.gteControl, sizeof cpuState.gteControl);
    return s;
}

void restore(const Snapshot& s)
{
    std::memcpy(cpuState.gteData, s.data.data(), sizeof cpuState.gteData);
    std::memcpy(cpuState.gteControl, s.control.data(), sizeof cpuState.gteControl);
}

// Style 0 draws uniform words, style 1 only boundary words, and every other style mixes the two.
// The arrays are filled directly, not through gteWriteData, so commands also meet contents the
// write rules would not store, such as 0x7FFFFFFF in IR1.
void randomise(std::mt19937& rng, int style)
{
    std::uniform_int_distribution<uint32_t> word;
    // Both bounds of the distribution are inclusive, hence the - 1.
    std::uniform_int_distribution<size_t> pick(0, std::size(kExtremes) - 1);
    for (uint32_t* regs : {cpuState.gteData, cpuState.gteControl}) {
        for (int i = 0; i < 32; i++) {
            switch (style) {
            case 0: regs[i] = word(rng); break;
            case 1: regs[i] = kExtremes[pick(rng)]; break;
            // Half of the words are boundary words. The others are shifted right by 0 to 31 bits
            // to reach small magnitudes: a shift of 20 leaves a value below 0x1000.
            default: regs[i] = (word(rng) & 1) ? kExtremes[pick(rng)] : word(rng) >> (word(rng) & 31); break;
            }
        }
    }
}

int32_t signedWord(uint32_t w) { return int32_t(w); }
// The int16_t cast carries the sign: a half of 0xFC00 becomes -0x400, the lowest screen
// coordinate.
int32_t low16(uint32_t w) { return int16_t(uint16_t(w)); }
int32_t high16(uint32_t w) { return int16_t(uint16_t(w >> 16)); }

// A three-entry FIFO at first: the last `fresh` entries are new results
// that must satisfy check; the others moved up from their successors.
template <typename Check>
void checkFifo(const CommandInfo& cmd, const Snapshot& before, const Snapshot& after, uint32_t first, int fresh,
               Check check)
{
    // With fresh = 1, entries 0 and 1 must equal the old entries 1 and 2, and only entry 2 goes to
    // check. With fresh = 3 nothing is compared with the old FIFO.
    for (uint32_t i = 0; i < 3; i++) {
        if (int(i) < 3 - fresh) {
            ASSERT_EQ(after.data[first + i], before.data[first + i + 1]) << cmd.name << " FIFO " << i;
        } else {
            // A fatal assertion inside check returns from check alone. The wrapper makes it end
            // this function too.
            ASSERT_NO_FATAL_FAILURE(check(after.data[first + i])) << " FIFO " << i;
        }
    }
}

// Returns void because the fatal assertions need that. They end only this function, so the caller
// wraps the call to stop its own loop.
void checkResult(const CommandInfo& cmd, const Snapshot& before, const Snapshot& after, uint32_t code)
{
    const uint32_t flag = after.control[GTE_FLAG];
    for (uint32_t r = 0; r < 32; r++) {
        if (!(cmd.writes & bit(r))) {
            ASSERT_EQ(after.data[r], before.data[r]) << cmd.name << " data " << r;
        }
        if (r != GTE_FLAG) {
            ASSERT_EQ(after.control[r], before.control[r]) << cmd.name << " control " << r;
        }
    }
    ASSERT_EQ(flag & 0x40000FFF, 0u) << cmd.name << " flag " << std::hex << flag;
    if (cmd.funct == 0x06) {
        ASSERT_EQ(flag, 0u);
    } else if (cmd.funct == 0x2D || cmd.funct == 0x2E) {
        ASSERT_EQ(flag & ~(GTE_FLAG_SUMMARY | GTE_FLAG_DEPTH), 0u) << cmd.name;
        // Depth is the only source let through above, so the summary bit has to be set exactly
        // when FLAG is non-zero.
        ASSERT_EQ((flag & GTE_FLAG_SUMMARY) != 0, flag != 0) << cmd.name;
        // OTZ is a 16-bit result: the command replaces the low half and must keep whatever the
        // upper half held.
        ASSERT_EQ(after.data[GTE_OTZ] & 0xFFFF0000, before.data[GTE_OTZ] & 0xFFFF0000) << cmd.name;
    } else {
        ASSERT_EQ((flag & GTE_FLAG_SUMMARY) != 0, (flag & GTE_FLAG_SUMMARY_SOURCES) != 0) << cmd.name;
    }

    // Bit 10 of the command word is lm. For MVMVA it decides whether the lower IR bound is 0 or
    // -0x8000, so the bound comes from the word that was run.
    const bool unsignedIr = cmd.ir == IrRange::Unsigned || (cmd.ir == IrRange::ByLm && (code & 0x400));
    if (cmd.ir != IrRange::None) {
        for (uint32_t r = GTE_IR1; r <= GTE_IR3; r++) {
            // The whole 32-bit word is compared, which also checks the sign extension: a stored
            // 0x00008000 reads as 32768 and fails the upper bound.
            ASSERT_GE(signedWord(after.data[r]), unsignedIr ? 0 : -0x8000) << cmd.name << " IR" << r - GTE_IR0;
            ASSERT_LE(signedWord(after.data[r]), 0x7FFF) << cmd.name << " IR" << r - GTE_IR0;
        }
    }
    if (cmd.screens) {
        ASSERT_GE(signedWord(after.data[GTE_IR0]), 0) << cmd.name;
        ASSERT_LE(signedWord(after.data[GTE_IR0]), 0x1000) << cmd.name;
        ASSERT_EQ(after.data[GTE_SXYP], after.data[GTE_SXY2]) << cmd.name;
        // Each new entry packs X in the low half and Y in the high half, and both must lie in
        // -1024 to 1023.
        checkFifo(cmd, before, after, GTE_SXY0, cmd.screens, [&](uint32_t w) {
            ASSERT_GE(low16(w), -0x400) << cmd.name;
            ASSERT_LE(low16(w), 0x3FF) << cmd.name;
            ASSERT_GE(high16(w), -0x400) << cmd.name;
            ASSERT_LE(high16(w), 0x3FF) << cmd.name;
        });
        // Only the low 16 bits of the depth registers may change. The random upper halves have to
        // survive, even though the FIFO moves.
        for (uint32_t r = GTE_SZ0; r <= GTE_SZ3; r++) {
            ASSERT_EQ(after.data[r] & 0xFFFF0000, before.data[r] & 0xFFFF0000) << cmd.name << " SZ" << r - GTE_SZ0;
        }
    }
    if (cmd.colours) {
        // The top byte of a new colour is copied from RGB. None of the masks contains RGB, so its
        // value from before the command is the right one to compare with.
        checkFifo(cmd, before, after, GTE_RGB0, cmd.colours,
                  [&](uint32_t w) { ASSERT_EQ(w >> 24, before.data[GTE_RGB] >> 24) << cmd.name << " CODE"; });
    }
}

// Runs 22 commands with 4000 register files each. Every file is used twice, once for the range
// checks and once to see that the same input gives the same output.
TEST(GteFuzz, EveryCommandAcceptsEveryRegisterFile)
{
    // The fixed seed repeats the same sequence on each run, so the round number in a failure
    // message is enough to find the input again.
    std::mt19937 rng(0x6B69766F);
    std::uniform_int_distribution<uint32_t> word;
    constexpr int kRounds = 4000;
    for (const CommandInfo& cmd : kCommands) {
        for (int round = 0; round < kRounds; round++) {
            randomise(rng, round % 3);
            // Random sf, lm, mx, v, cv and upper bits: only funct selects.
            const uint32_t code = 0x4A000000 | (word(rng) & 0x01FFFFC0) | cmd.funct;
            const Snapshot before = snapshot();
            cpuState.code = code;
            cmd.routine();
            const Snapshot after = snapshot();
            ASSERT_NO_FATAL_FAILURE(checkResult(cmd, before, after, code)) << "round " << round;

            // Brings back all inputs including FLAG. The command word is set once and serves both
            // runs.
            restore(before);
            cmd.routine();
            const Snapshot again = snapshot();
            ASSERT_EQ(again.data, after.data) << cmd.name << " is not deterministic";
            ASSERT_EQ(again.control, after.control) << cmd.name << " is not deterministic";
        }
    }
}

TEST(GteFuzz, TransfersAcceptEveryWordAndRegister)
{
    std::mt19937 rng(0x47544532);
    std::uniform_int_distribution<uint32_t> word;
    for (int round = 0; round < 20000; round++) {
        randomise(rng, round % 3);
        // The full random word is passed as the register number, so both transfer functions have
        // to reduce it to 0 to 31 themselves.
        const uint32_t reg = word(rng);
        const uint32_t value = word(rng);
        gteWriteData(reg, value);
        const uint32_t n = reg & 31;
        const uint32_t back = gteReadData(reg);
        if (n >= GTE_IR0 && n <= GTE_IR3) {
            // IR registers keep the low half sign-extended: writing 0x00018000 reads back as
            // 0xFFFF8000.
            ASSERT_EQ(back, uint32_t(int32_t(int16_t(uint16_t(value)))));
        }
        if (n >= GTE_SZ0 && n <= GTE_SZ3) {
            // Depth registers read back zero-extended, so 0x00018000 gives 0x8000.
            ASSERT_EQ(back, value & 0xFFFF);
        }
        // Writing LZCS also sets LZCR to the number of leading bits equal to the sign bit. For
        // 0x0FFFFFFF that is 4: the mask becomes 0xF0000000, the top four bits are all 0, and bit
        // 27 is the first that differs.
        if (n == GTE_LZCS) {
            const uint32_t lzcr = cpuState.gteData[GTE_LZCR];
            ASSERT_GE(lzcr, 1u);
            ASSERT_LE(lzcr, 32u);
            // The first LZCR bits all equal bit 31, the next one differs.
            const uint32_t top = (value >> 31) ? 0xFFFFFFFFu : 0;
            // 32 is handled apart because shifting a 32-bit value by 32 is undefined.
            const uint32_t mask = lzcr == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> lzcr);
            ASSERT_EQ(value & mask, top & mask) << std::hex << value;
            // A count of 32 means all bits are equal, so there is no next bit to look at.
            if (lzcr < 32) {
                ASSERT_NE((value >> (31 - lzcr)) & 1, top & 1) << std::hex << value;
            }
        }
        if (n == GTE_ORGB) {
            // ORGB packs three 5-bit colours, so nothing above bit 14 may be set.
            ASSERT_EQ(back & ~0x7FFFu, 0u);
        }
    }
}

}  // namespace
