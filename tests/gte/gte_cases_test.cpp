// The shared table of hand-computed GTE cases, run on the host through the
// transfer routines and the command routines, once with MTC2/MFC2 and once
// with LWC2/SWC2, and on the console through real COP2 instructions.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "bus/memory.h"
#include "core/cpu.h"
#include "core/gte.h"
#include "gte_cases.h"
#include "machine.h"

namespace {

enum class Path { Move, Memory };

constexpr uint32_t kScratch = 0x80100000;
constexpr uint32_t kBase = 9, kValue = 8, kResult = 10;

bool isData(uint8_t tag) { return (tag & GTE_TAG_DATA) != 0; }
uint32_t number(uint8_t tag) { return tag & 31u; }
// Index 0..63: data registers, then control registers.
uint32_t slot(uint8_t tag) { return isData(tag) ? number(tag) : 32 + number(tag); }

// Writes one register through the instruction routines, as the guest would.
void writeRegister(uint8_t tag, uint32_t value, Path path)
{
    const uint32_t n = number(tag);
    if (!isData(tag)) {
        cpuState.gpr[kValue] = value;
        cpuState.code = 0x48C00000 | kValue << 16 | n << 11;
        gteCTC2();
    } else if (path == Path::Move) {
        cpuState.gpr[kValue] = value;
        cpuState.code = 0x48800000 | kValue << 16 | n << 11;
        gteMTC2();
    } else {
        // Offset -16 from the base: the offset is sign-extended.
        memWrite32(kScratch, value);
        cpuState.gpr[kBase] = kScratch + 16;
        cpuState.code = 0xC8000000 | kBase << 21 | n << 16 | 0xFFF0;
        gteLWC2();
    }
}

uint32_t readRegister(uint32_t index, Path path)
{
    const uint32_t n = index & 31;
    if (index >= 32) {
        cpuState.gpr[kResult] = 0xDEADBEEF;
        cpuState.code = 0x48400000 | kResult << 16 | n << 11;
        gteCFC2();
        return cpuState.gpr[kResult];
    }
    if (path == Path::Move) {
        cpuState.gpr[kResult] = 0xDEADBEEF;
        cpuState.code = 0x48000000 | kResult << 16 | n << 11;
        gteMFC2();
        return cpuState.gpr[kResult];
    }
    memWrite32(kScratch, 0xDEADBEEF);
    cpuState.gpr[kBase] = kScratch + 16;
    cpuState.code = 0xE8000000 | kBase << 21 | n << 16 | 0xFFF0;
    gteSWC2();
    return memRead32(kScratch);
}

std::string registerName(uint32_t index)
{
    return (index < 32 ? "data " : "control ") + std::to_string(index & 31);
}

class GteCases : public ::testing::TestWithParam<std::tuple<size_t, Path>> {
protected:
    static void SetUpTestSuite() { machine = std::make_unique<TestMachine>(); }
    static void TearDownTestSuite() { machine.reset(); }
    static inline std::unique_ptr<TestMachine> machine;
};

TEST_P(GteCases, MatchesTheHandComputedResult)
{
    ASSERT_TRUE(machine->ok());
    const GteCase& c = gteCases[std::get<0>(GetParam())];
    const Path path = std::get<1>(GetParam());

    std::memset(cpuState.gteData, 0, sizeof cpuState.gteData);
    std::memset(cpuState.gteControl, 0, sizeof cpuState.gteControl);
    for (const GteCaseReg& r : c.in) {
        if (r.reg == 0) break;
        writeRegister(r.reg, r.value, path);
    }

    std::array<uint32_t, 64> expected{};
    if (c.command != 0) {
        for (uint32_t i = 0; i < 64; i++) expected[i] = readRegister(i, path);
        cpuState.code = c.command;
        kGteCommands[c.command & 0x3F]();
    } else {
        // LZCR counts LZCS, which starts at 0.
        expected[GTE_LZCR] = 32;
        for (const GteCaseReg& r : c.in) {
            if (r.reg == 0) break;
            expected[slot(r.reg)] = r.value;
        }
    }
    bool listed[64] = {};
    for (const GteCaseReg& r : c.out) {
        if (r.reg == 0) break;
        expected[slot(r.reg)] = r.value;
        listed[slot(r.reg)] = true;
    }

    for (uint32_t i = 0; i < 64; i++) {
        if ((i == GTE_IRGB || i == GTE_ORGB) && !listed[i]) continue;
        EXPECT_EQ(readRegister(i, path), expected[i]) << c.name << ": " << registerName(i);
    }
}

std::string caseName(const ::testing::TestParamInfo<GteCases::ParamType>& info)
{
    std::string name = std::to_string(std::get<0>(info.param)) + "_";
    for (const char* p = gteCases[std::get<0>(info.param)].name; *p; p++) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name + (std::get<1>(info.param) == Path::Move ? "_move" : "_memory");
}

INSTANTIATE_TEST_SUITE_P(Table, GteCases,
                         ::testing::Combine(::testing::Range<size_t>(0, GTE_CASE_COUNT),
                                            ::testing::Values(Path::Move, Path::Memory)),
                         caseName);

// The same table on the console: the guest writes, runs and reads every case
// with COP2 instructions and reports each mismatch, on the built-in BIOS
// and on the test BIOS image.
class GteGuest : public ::testing::TestWithParam<bool> {};

TEST_P(GteGuest, CasesAgreeThroughCop2Instructions)
{
    MachineConfig config;
    if (!GetParam()) config.bios = KIVO_GUEST_DIR "/testrom.rom";
    TestMachine machine(config);
    ASSERT_TRUE(machine.ok());
    ASSERT_TRUE(machine.loadExe("gte_cases"));
    machine.runUntilDone(200'000'000);
    EXPECT_GUEST_PASSED(machine);
}

INSTANTIATE_TEST_SUITE_P(Bios, GteGuest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "hle" : "image"; });

}  // namespace
