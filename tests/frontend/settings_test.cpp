// The settings file: every stored value under its name and type, written
// whole, and the loads that tell a first run from a configured one.
#include <gtest/gtest.h>

#include <cstring>

#include "core/emu_config.h"
#include "frontend/settings.h"
#include "frontend_fixture.h"
#include "platform/files.h"

namespace {

using Settings = FrontendTest;

// Checks saving, loading and the defaults of the global emuConfig against the file at
// settingsPath(). Tests either save the struct and load it again, or write the file by hand and
// look at what a load makes of it. After a save the struct is zeroed, so that a value found later
// can only have come from the file. A load has to find all the texts named here to return 0;
// without one of them it returns -1.
constexpr const char* kRequired[] = {"Bios", "Gpu", "Spu", "Cdr", "Pad1", "Pad2", "Mcd1", "Mcd2", "PluginsDir", "BiosDir"};

// Gives each text a value made from its own name, such as Gpu = "Gpu.value", so a value that lands
// in the wrong field shows.
std::string requiredTexts()
{
    std::string text;
    for (const char* name : kRequired) text += std::string(name) + " = \"" + name + ".value\"\n";
    return text;
}

TEST_F(Settings, EveryValueIsWrittenUnderItsNameAndType)
{
    configSetText(emuConfig.Gpu, "libkivo_gpu.so");
    configSetText(emuConfig.Bios, "scph1001.bin");
    configSetText(emuConfig.Lang, "de");
    configSetText(emuConfig.Net, "Disabled");
    emuConfig.Xa = 1;
    emuConfig.PsxType = 1;
    emuConfig.VSyncWA = -7;
    emuConfig.Hle = 1;          // not stored
    emuConfig.netEnabled = 1;   // not stored
    ASSERT_EQ(settingsSave(), 0);
    const std::string file = readFile(settingsPath());
    // The newline belongs to each searched text: without it "Xa = 1" would also be found in a line
    // "Xa = 10". The zero and empty lines show that unset values are written too.
    for (const char* line : {"Gpu = \"libkivo_gpu.so\"\n", "Bios = \"scph1001.bin\"\n", "Lang = \"de\"\n",
                             "Net = \"Disabled\"\n", "Spu = \"\"\n", "Xa = 1\n", "PsxType = 1\n", "VSyncWA = -7\n",
                             "Cpu = 0\n", "RCntFix = 0\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line;
    EXPECT_EQ(file.find("Hle"), std::string::npos);
    EXPECT_EQ(file.find("netEnabled"), std::string::npos);
    // After a successful save nothing may be left under the temporary name.
    EXPECT_FALSE(fileExists(fileTempName(settingsPath().c_str()).c_str()));

    const EmuConfig saved = emuConfig;
    std::memset(&emuConfig, 0, sizeof emuConfig);
    ASSERT_EQ(settingsLoad(), 0);
    EXPECT_STREQ(emuConfig.Gpu, "libkivo_gpu.so");
    EXPECT_STREQ(emuConfig.Lang, "de");
    EXPECT_EQ(emuConfig.Xa, 1);
    EXPECT_EQ(emuConfig.PsxType, 1);
    EXPECT_EQ(emuConfig.VSyncWA, -7);
    EXPECT_EQ(emuConfig.Hle, 0);
    // Compares the whole field, not just the string, so the bytes after the terminator must match
    // those configSetText left.
    EXPECT_EQ(std::memcmp(emuConfig.Bios, saved.Bios, sizeof saved.Bios), 0);
}

TEST_F(Settings, TextsWithQuotesAndBackslashesComeBackAsTheyWere)
{
    configSetText(emuConfig.PluginsDir, "/games/\"odd\" \\ dir/");
    ASSERT_EQ(settingsSave(), 0);
    std::memset(&emuConfig, 0, sizeof emuConfig);
    ASSERT_EQ(settingsLoad(), 0);
    EXPECT_STREQ(emuConfig.PluginsDir, "/games/\"odd\" \\ dir/");
}

TEST_F(Settings, NoFileIsAFirstRun) { EXPECT_EQ(settingsLoad(), -1); }

TEST_F(Settings, EachMissingRequiredTextMakesAFirstRun)
{
    for (const char* missing : kRequired) {
        // Each round writes a file with every required text but one, over the file of the round
        // before.
        std::string text;
        for (const char* name : kRequired)
            if (std::strcmp(name, missing) != 0) text += std::string(name) + " = \"x\"\n";
        writeFile(settingsPath(), text);
        EXPECT_EQ(settingsLoad(), -1) << missing;
    }
}

TEST_F(Settings, AllTextsAndNoNumbersLoadWithEveryNumberZero)
{
    writeFile(settingsPath(), requiredTexts());
    ASSERT_EQ(settingsLoad(), 0);
    EXPECT_STREQ(emuConfig.BiosDir, "BiosDir.value");
    // A load leaves absent values alone, so these zeros also depend on emuConfig being zero when
    // the test starts.
    for (int32_t v : {emuConfig.Xa, emuConfig.Sio, emuConfig.Mdec, emuConfig.PsxAuto, emuConfig.PsxType,
                      emuConfig.QKeys, emuConfig.Cdda, emuConfig.Cpu, emuConfig.PsxOut, emuConfig.SpuIrq,
                      emuConfig.RCntFix, emuConfig.VSyncWA})
        EXPECT_EQ(v, 0);
}

TEST_F(Settings, MissingOptionalValuesKeepTheirFields)
{
    // Neither value is in requiredTexts(), so both must still be there after a load that succeeds.
    configSetText(emuConfig.Net, "Disabled");
    emuConfig.PsxAuto = 1;
    writeFile(settingsPath(), requiredTexts());
    ASSERT_EQ(settingsLoad(), 0);
    EXPECT_STREQ(emuConfig.Net, "Disabled");
    EXPECT_EQ(emuConfig.PsxAuto, 1);
}

// A value of the wrong type or a damaged line counts as missing; the rest
// of the file still loads.
TEST_F(Settings, DamagedLinesAndWrongTypesAreSkipped)
{
    // The required texts come first, so the load can succeed and the later bad Gpu line has a good
    // value it must not replace. Sio must not be taken as 12 from the digits in front. PsxType
    // stands last to show that reading went on past all the damaged lines.
    writeFile(settingsPath(), requiredTexts() +
                                  "# a comment\n"
                                  "Xa = \"1\"\n"            // text for a number
                                  "Gpu = 5\n"               // number for a text
                                  "Sio = 12abc\n"           // not a number
                                  "Mdec = 99999999999\n"    // out of 32 bits
                                  "Cdda = \"unterminated\n"
                                  "garbage line\n"
                                  "PsxType = 1");           // no final newline
    ASSERT_EQ(settingsLoad(), 0);
    EXPECT_STREQ(emuConfig.Gpu, "Gpu.value");
    EXPECT_EQ(emuConfig.Xa, 0);
    EXPECT_EQ(emuConfig.Sio, 0);
    EXPECT_EQ(emuConfig.Mdec, 0);
    EXPECT_EQ(emuConfig.Cdda, 0);
    EXPECT_EQ(emuConfig.PsxType, 1);
}

TEST_F(Settings, OverlongTextsAreCutToTheirFields)
{
    // Of the 600 letters 255 stay, which with the terminator makes 256 bytes.
    writeFile(settingsPath(), requiredTexts() + "Lang = \"" + std::string(600, 'l') + "\"\n");
    ASSERT_EQ(settingsLoad(), 0);
    EXPECT_EQ(std::strlen(emuConfig.Lang), 255u);
}

TEST_F(Settings, DefaultsAreTheBundledLibrariesAndTheBuiltInBios)
{
    settingsSetDefaults();
    EXPECT_STREQ(emuConfig.Gpu, "libkivo_gpu.so");
    EXPECT_STREQ(emuConfig.Pad2, "libkivo_pad.so");
    EXPECT_STREQ(emuConfig.Bios, "HLE");
    EXPECT_STREQ(emuConfig.Net, "Disabled");
    EXPECT_STREQ(emuConfig.Mcd1, "memcards/Mcd001.mcr");
    EXPECT_EQ(emuConfig.PsxAuto, 1);
}

}  // namespace
