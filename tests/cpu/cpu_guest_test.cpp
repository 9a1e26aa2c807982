// The CPU test programs, run on the interpreter with the built-in BIOS and
// with the test BIOS image; the coprocessor cases need the image, since the
// built-in BIOS takes their SWC3 words for its hooks.
#include <gtest/gtest.h>

#include <string>

#include "machine.h"

namespace {

const std::string kTestBios = KIVO_GUEST_DIR "/testrom.rom";

struct GuestCase {
    const char* program;
    bool builtInBios;
};

std::string caseName(const ::testing::TestParamInfo<GuestCase>& info)
{
    return std::string(info.param.program) + (info.param.builtInBios ? "_hle" : "_image");
}

class CpuGuest : public ::testing::TestWithParam<GuestCase> {};

TEST_P(CpuGuest, Passes)
{
    MachineConfig config;
    if (!GetParam().builtInBios) config.bios = kTestBios;
    TestMachine machine(config);
    ASSERT_TRUE(machine.ok());
    ASSERT_TRUE(machine.loadExe(GetParam().program));
    machine.runUntilDone();
    EXPECT_GUEST_PASSED(machine);
}

INSTANTIATE_TEST_SUITE_P(Programs, CpuGuest,
                         ::testing::Values(GuestCase{"cpu_alu", true}, GuestCase{"cpu_alu", false},
                                           GuestCase{"cpu_memory", true}, GuestCase{"cpu_memory", false},
                                           GuestCase{"cpu_branch", true}, GuestCase{"cpu_branch", false},
                                           GuestCase{"cpu_delay", true}, GuestCase{"cpu_delay", false},
                                           GuestCase{"cpu_exceptions", true}, GuestCase{"cpu_exceptions", false},
                                           GuestCase{"cpu_coprocessors", false}),
                         caseName);

TEST(CpuGuestConsole, ExceptionInADelaySlotIsTraced)
{
    MachineConfig config;
    config.bios = kTestBios;
    config.console = true;
    TestMachine machine(config);
    ASSERT_TRUE(machine.ok());
    ASSERT_TRUE(machine.loadExe("cpu_exceptions"));
    machine.runUntilDone();
    EXPECT_GUEST_PASSED(machine);
    EXPECT_NE(machine.consoleText().find("bd set!!!\n"), std::string::npos);
}

}  // namespace
