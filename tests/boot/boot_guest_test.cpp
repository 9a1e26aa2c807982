// A whole disc boots with the built-in BIOS: the reset vector's boot hook
// identifies the disc and loads its boot executable, which prints, reads a
// data file, loads a second executable from the disc and runs it with Exec
// and LoadExec. The root's directory is longer than two sectors, with the
// boot file's directory after them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/cpu.h"
#include "machine.h"
#include "run_program.h"
#include "system/boot.h"
#include "test_disc.h"

namespace {

Bytes dataFile()
{
    Bytes b(5000);
    for (uint32_t i = 0; i < b.size(); i++) b[i] = uint8_t(i * 7 + (i >> 8));
    return b;
}

// 120 small files named before GAME and SUB, so that those come after the
// first two sectors of the root.
std::vector<DiscFile> discFiles()
{
    std::vector<DiscFile> files = {
        {"SYSTEM.CNF", bytesOf("BOOT = cdrom:\\Game\\Main.exe;1\r\nTCB = 4\r\nSTACK = 801FFFF0\r\n")},
        {"GAME/MAIN.EXE", readFile(guestProgram("hle_disc_main"))},
        {"SUB/CHILD.EXE", readFile(guestProgram("hle_disc_child"))},
        {"SUB/DATA.BIN", dataFile()}};
    for (int i = 0; i < 120; i++) {
        char name[16], text[16];
        std::snprintf(name, sizeof name, "A%03d.TXT", i);
        std::snprintf(text, sizeof text, "file %03d", i);
        files.push_back({name, bytesOf(text)});
    }
    return files;
}

class DiscBootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(CdromId, 0, sizeof CdromId);
        std::memset(CdromLabel, 0, sizeof CdromLabel);
        iso_ = buildIso(testTempDir("disc-boot"), "KIVO_DISC", discFiles());
        ASSERT_FALSE(iso_.empty());
        const Bytes iso = readFile(iso_);
        const uint32_t root = rootSector(iso);
        ASSERT_EQ(findRecord(iso, root, "GAME") + findRecord(iso, root + 1, "GAME"), 0u);
        ASSERT_NE(findRecord(iso, root + 2, "GAME"), 0u) << "GAME in the root's third sector";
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
    const std::string data = dir + "/data.bin", text = dir + "/a119.txt";
    ASSERT_TRUE(writeFile(data, dataFile()));
    ASSERT_TRUE(writeFile(text, bytesOf("file 119")));
    ASSERT_EQ(runProgram({KIVO_BUILD_DIR "/tools/kivo-mkdisc", "--boot", guestProgram("hle_disc_main"),
                          "--boot-name", "MAIN.EXE", "--file", "SUB/CHILD.EXE=" + guestProgram("hle_disc_child"),
                          "--file", "SUB/DATA.BIN=" + data, "--file", "A119.TXT=" + text,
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
