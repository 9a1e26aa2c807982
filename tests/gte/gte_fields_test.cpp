// The command word bits each command must not look at: bit 25 and the
// unused bits for all of them, sf for all but MVMVA, OP, SQR, GPF and GPL,
// lm, mx, v and cv for all but MVMVA. Every hand-computed case gives the
// same registers with any of those bits flipped, and with FLAG preset to
// all ones (every command clears it before it raises anything).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/cpu.h"
#include "core/gte.h"
#include "gte_cases.h"

namespace {

constexpr uint32_t kSf = 1u << 19;
constexpr uint32_t kCommandBits = 0x03FFFFC0;   // everything but the COP2 opcode, rs bit 4 and funct
constexpr uint32_t kMvmvaFields = 0x000FE400;   // sf, mx, v, cv, lm

bool usesSf(uint32_t funct)
{
    return funct == 0x0C || funct == 0x12 || funct == 0x28 || funct == 0x3D || funct == 0x3E;
}

uint32_t ignoredBits(uint32_t funct)
{
    if (funct == 0x12) return kCommandBits & ~kMvmvaFields;
    return usesSf(funct) ? kCommandBits & ~kSf : kCommandBits;
}

struct Registers {
    std::array<uint32_t, 32> data, control;
    bool operator==(const Registers&) const = default;
};

// The case's inputs through the write rules, then its command as given.
Registers runCase(const GteCase& c, uint32_t word, bool presetFlag)
{
    std::memset(cpuState.gteData, 0, sizeof cpuState.gteData);
    std::memset(cpuState.gteControl, 0, sizeof cpuState.gteControl);
    for (const GteCaseReg& r : c.in) {
        if (r.reg == 0) break;
        if (r.reg & GTE_TAG_DATA) {
            gteWriteData(r.reg & 31u, r.value);
        } else {
            cpuState.gteControl[r.reg & 31u] = r.value;
        }
    }
    if (presetFlag) cpuState.gteControl[GTE_FLAG] = 0xFFFFFFFF;
    cpuState.code = word;
    kGteCommands[word & 0x3F]();
    Registers out;
    std::memcpy(out.data.data(), cpuState.gteData, sizeof cpuState.gteData);
    std::memcpy(out.control.data(), cpuState.gteControl, sizeof cpuState.gteControl);
    return out;
}

// The cases that run a command.
std::vector<size_t> commandCases()
{
    std::vector<size_t> cases;
    for (size_t i = 0; i < GTE_CASE_COUNT; i++) {
        if (gteCases[i].command != 0) cases.push_back(i);
    }
    return cases;
}

class GteFields : public ::testing::TestWithParam<size_t> {};

TEST_P(GteFields, IgnoredBitsAndAnEarlierFlagChangeNothing)
{
    const GteCase& c = gteCases[GetParam()];
    const uint32_t funct = c.command & 0x3F;
    const Registers expected = runCase(c, c.command, false);

    const uint32_t ignored = ignoredBits(funct);
    EXPECT_TRUE(runCase(c, c.command ^ ignored, false) == expected) << c.name << ": all ignored bits flipped";
    for (uint32_t b = 0; b < 32; b++) {
        const uint32_t mask = 1u << b;
        if (!(ignored & mask)) continue;
        EXPECT_TRUE(runCase(c, c.command ^ mask, false) == expected) << c.name << ": bit " << b << " flipped";
    }
    if (kGteCommands[funct] != gteNoCommand) {
        EXPECT_TRUE(runCase(c, c.command, true) == expected) << c.name << ": FLAG preset";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GteFields, ::testing::ValuesIn(commandCases()));

}  // namespace
