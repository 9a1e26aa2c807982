// A whole disc boots with the built-in BIOS: the reset vector's boot hook
// identifies the disc and loads its boot executable, which prints, loads a
// second executable from the disc and runs it with Exec and LoadExec.
#include <gtest/gtest.h>

#include <cstring>

#include "core/cpu.h"
#include "machine.h"
#include "system/boot.h"
#include "test_disc.h"

namespace {

class DiscBootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(CdromId, 0, sizeof CdromId);
        std::memset(CdromLabel, 0, sizeof CdromLabel);
        iso_ = buildIso(testTempDir("disc-boot"), "KIVO_DISC",
                        {{"SYSTEM.CNF", bytesOf("BOOT = cdrom:\\Game\\Main.exe;1\r\nTCB = 4\r\nSTACK = 801FFFF0\r\n")},
                         {"GAME/MAIN.EXE", readFile(guestProgram("hle_disc_main"))},
                         {"SUB/CHILD.EXE", readFile(guestProgram("hle_disc_child"))}});
        ASSERT_FALSE(iso_.empty());
    }

    static MachineConfig config(const std::string& iso)
    {
        MachineConfig c;
        c.console = true;
        c.cdImage = iso;
        return c;
    }

    // Runs from the reset vector, where the boot hook starts the disc.
    void expectBoots(TestMachine& m)
    {
        ASSERT_EQ(cpuState.pc, 0xBFC00000u);
        m.runUntilDone(100'000'000);
        EXPECT_GUEST_PASSED(m);
        EXPECT_STREQ(CdromLabel, "KIVO_DISC  ");
        EXPECT_STREQ(CdromId, "meMainexe");
        const std::string& out = m.consoleText();
        for (const char* line :
             {"hleBootstrap\n*KIVO*: CdromLabel: KIVO_DISC  \n*KIVO*: CdromId: meMainexe\n"
              "CdromLabel: \"KIVO_DISC  \": PC = 80010000 (SP = 801ffff0)\n",
              "disc main: booted 1\n", "child run 1\n", "child run 2\n", "disc main: done\n"})
            EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
        EXPECT_LT(out.find("child run 1\n"), out.find("ExecRet "));
    }

    std::string iso_;
};

TEST_F(DiscBootTest, WithTheTestLibraryBoundDirectly)
{
    TestMachine m(config(""));
    TestCdrom cd(iso_);
    ASSERT_TRUE(cd.ok());
    m.reset();
    expectBoots(m);
}

TEST_F(DiscBootTest, WithTheTestLibraryLoadedFromTheSettings)
{
    MachineConfig c = config(iso_);
    c.plugins = true;
    c.pluginDir = KIVO_TEST_PLUGIN_DIR;
    c.cdr = "libkivo_test_cdr.so";
    c.gpu = "libkivo_double_gpu.so";
    c.spu = "libkivo_double_spu_new.so";
    c.pad1 = c.pad2 = "libkivo_double_pad_read.so";
    TestMachine m(c);
    ASSERT_TRUE(m.ok());
    expectBoots(m);
}

TEST_F(DiscBootTest, WithTheBundledLibraries)
{
    MachineConfig c = config(iso_);
    c.plugins = true;
    TestMachine m(c);
    ASSERT_TRUE(m.ok());
    expectBoots(m);
}

}  // namespace
