// Guest programs that use the built-in BIOS as a program on the console
// does, run by the interpreter.
#include <gtest/gtest.h>

#include "devices/memcard.h"
#include "machine.h"
#include "test_disc.h"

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
    EXPECT_EQ(out.rfind("#InitHeap 80100000,10000 : 10000\n", 0), 0u) << out;
    EXPECT_NE(out.find("5 ab\n-5 ff ok|7|   03|z  |ffff8000|0000BEEF\n1-2-3-4-5-6\nputs %d\n!\n"), std::string::npos)
        << out;
}

TEST(HleGuest, EventsInterruptsAndSystemCalls)
{
    TestMachine m;
    ASSERT_TRUE(m.loadExe("hle_events"));
    m.runUntilDone(200'000'000);
    EXPECT_GUEST_PASSED(m);
}

TEST(HleGuest, ThreadsAndJumps)
{
    TestMachine m;
    ASSERT_TRUE(m.loadExe("hle_threads"));
    m.runUntilDone(50'000'000);
    EXPECT_GUEST_PASSED(m);
}

// The card files the program writes reach the card's file on disk.
TEST(HleGuest, MemoryCardFiles)
{
    TestMachine m(withConsole());
    cardLoad(1, emuConfig.Mcd1);
    cardLoad(2, emuConfig.Mcd2);
    ASSERT_TRUE(m.loadExe("hle_cards"));
    m.runUntilDone(50'000'000);
    EXPECT_GUEST_PASSED(m);
    const Bytes file = readFile(emuConfig.Mcd1);
    ASSERT_EQ(file.size(), CARD_SIZE);
    EXPECT_EQ(file[128], 0xA1) << "the deleted file's frame";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[128 + 10])), "BASLUS-00001TEST");
    for (int i = 0; i < 256; i++) ASSERT_EQ(file[0x2000 + i], uint8_t(i * 5 + 3)) << i;
    EXPECT_NE(m.consoleText().find("openC BASLUS-00001TEST\n"), std::string::npos);
}

// With a BIOS image, the four console calls still print when PsxOut is
// on; the test image has no routines of its own behind them.
MachineConfig withBiosImage(int psxOut)
{
    MachineConfig c = withConsole();
    c.bios = KIVO_GUEST_DIR "/testrom.rom";
    c.adjust = [psxOut](EmuConfig& e) { e.PsxOut = psxOut; };
    return c;
}

// A program's own vector at 0x80000080 runs with either BIOS.
TEST(HleGuest, TheProgramsOwnExceptionVector)
{
    for (const bool builtIn : {true, false}) {
        TestMachine m(builtIn ? MachineConfig{} : withBiosImage(0));
        ASSERT_EQ(emuConfig.Hle, builtIn ? 1 : 0);
        SCOPED_TRACE(builtIn ? "built-in BIOS" : "BIOS image");
        ASSERT_TRUE(m.loadExe("hle_vector"));
        m.runUntilDone(100'000'000);
        EXPECT_GUEST_PASSED(m);
    }
}

TEST(HleGuest, ConsoleOutputWithABiosImage)
{
    TestMachine m(withBiosImage(1));
    ASSERT_EQ(emuConfig.Hle, 0);
    ASSERT_TRUE(m.loadExe("hle_console"));
    m.runUntilDone(20'000'000);
    EXPECT_GUEST_PASSED(m);
    EXPECT_EQ(m.consoleText(), "console 7 out\nputs\nc\nb0 puts\n");
}

TEST(HleGuest, NoConsoleOutputWithABiosImageAndPsxOutOff)
{
    TestMachine m(withBiosImage(0));
    ASSERT_TRUE(m.loadExe("hle_console"));
    m.runCycles(2'000'000);
    EXPECT_EQ(m.consoleText(), "");
}

TEST(HleGuest, ConsoleOutputWithTheBuiltInBios)
{
    TestMachine m(withConsole());
    ASSERT_TRUE(m.loadExe("hle_console"));
    m.runUntilDone(20'000'000);
    EXPECT_GUEST_PASSED(m);
    EXPECT_EQ(m.consoleText(), "console 7 out\nputs\nc\nb0 puts\n");
}

}  // namespace
