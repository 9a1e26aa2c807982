// Guest programs that use the built-in BIOS as a program on the console
// does, run by the interpreter.
#include <gtest/gtest.h>

#include "machine.h"

namespace {

MachineConfig withConsole()
{
    MachineConfig c;
    c.console = true;
    return c;
}

TEST(HleGuest, LibraryCalls)
{
    TestMachine m(withConsole());
    ASSERT_TRUE(m.loadExe("hle_library"));
    m.runUntilDone(50'000'000);
    EXPECT_GUEST_PASSED(m);
    const std::string& out = m.consoleText();
    EXPECT_NE(out.find("InitHeap 80100000,10000 : 10000\n"), std::string::npos) << out;
    EXPECT_NE(out.find("5 ab\n-5 ff ok|7|3.000000\n1-2-3-4-5-6\nputs %d\n!\n"), std::string::npos) << out;
}

TEST(HleGuest, EventsInterruptsAndSystemCalls)
{
    TestMachine m;
    ASSERT_TRUE(m.loadExe("hle_events"));
    m.runUntilDone(200'000'000);
    EXPECT_GUEST_PASSED(m);
}

}  // namespace
