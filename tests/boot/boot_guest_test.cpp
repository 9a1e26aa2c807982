// A whole disc boots with the built-in BIOS: the reset vector's boot hook
// identifies the disc and loads its boot executable, which prints, loads a
// second executable from the disc and runs it with Exec and LoadExec.
#include <gtest/gtest.h>

#include <cstring>

#include "core/cpu.h"
#include "machine.h"
#include "run_program.h"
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
    void expectBoots(TestMachine& m, const std::string& label = "KIVO_DISC  ", const std::string& id = "meMainexe")
    {
        ASSERT_EQ(cpuState.pc, 0xBFC00000u);
        m.runUntilDone(100'000'000);
        EXPECT_GUEST_PASSED(m);
        EXPECT_EQ(CdromLabel, label);
        EXPECT_EQ(CdromId, id);
        const std::string& out = m.consoleText();
        const std::string boot = "hleBootstrap\n*KIVO*: CdromLabel: " + label + "\n*KIVO*: CdromId: " + id +
                                 "\nCdromLabel: \"" + label + "\": PC = 80010000 (SP = 801ffff0)\n";
        for (const std::string& line :
             {boot, std::string("disc main: booted 1\n"), std::string("child run 1\n"), std::string("child run 2\n"),
              std::string("disc main: done\n")})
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

// A disc of raw Mode 2 sectors with a cue sheet, made by the project's disc
// builder, through the bundled CD-ROM library.
TEST_F(DiscBootTest, ADiscFromTheDiscBuilder)
{
    const std::string dir = testTempDir("disc-builder");
    const std::string cue = dir + "/disc.cue";
    ASSERT_EQ(runProgram({KIVO_BUILD_DIR "/tools/kivo-mkdisc", "--boot", guestProgram("hle_disc_main"),
                          "--boot-name", "MAIN.EXE", "--file", "SUB/CHILD.EXE=" + guestProgram("hle_disc_child"),
                          "--volume-id", "MKDISC", "-o", cue}),
              0);
    MachineConfig c = config(cue);
    c.plugins = true;
    TestMachine m(c);
    ASSERT_TRUE(m.ok());
    std::memset(CdromId, 0, sizeof CdromId);
    // MAIN.EXE;1 gives seven characters, at positions 2-8.
    expectBoots(m, "MKDISC     ", "");
    EXPECT_EQ(std::string(CdromId + 2), "MAINEXE");
}

}  // namespace
