// The "Configuration" dialog: the libraries of the plug-in folder sorted
// into the lists by their type bits and PADquery, the BIOS list, the
// selections, Configure/Test/About, the folder choice, OK and Cancel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "core/emu_config.h"
#include "frontend/commands.h"
#include "frontend/plugin_dialog.h"
#include "frontend_fixture.h"
#include "platform/files.h"

namespace {

using P = PluginDialog;

// The built libraries are linked into the plug-in folder, so a test can remove one there without
// touching the real file. Both folder names end in a slash, which lets file names be appended
// directly.
class Configuration : public FrontendTest {
protected:
    void SetUp() override
    {
        FrontendTest::SetUp();
        plugins_ = path("plugins/");
        bios_ = path("bios/");
        dirCreate(plugins_.c_str());
        dirCreate(bios_.c_str());
        // The anonymous library has no identity exports, so like notes.txt it must turn up in no
        // list.
        for (const char* lib : {"libkivo_id_gpu_spu.so", "libkivo_id_pad2.so", "libkivo_id_pad_noquery.so",
                                "libkivo_id_cdr_failing.so", "libkivo_id_anonymous.so"}) {
            const std::string from = std::string(KIVO_FRONTEND_LIBS) + "/" + lib;
            ASSERT_EQ(symlink(from.c_str(), (plugins_ + lib).c_str()), 0) << lib;
        }
        writeFile(plugins_ + "notes.txt", "not a library");
        // 524288 bytes is the size a BIOS file must have; one byte more or a mere 1024 bytes keeps
        // a file out of the list.
        writeFile(bios_ + "SCPH1001.BIN", std::string(524288, 'b'));
        writeFile(bios_ + "toolong.bin", std::string(524289, 'b'));
        writeFile(bios_ + "short.bin", std::string(1024, 'b'));
        configSetText(emuConfig.PluginsDir, plugins_.c_str());
        configSetText(emuConfig.BiosDir, bios_.c_str());
    }

    // The file names of one list in the order shown, without the display texts.
    static std::vector<std::string> files(const P& d, int list)
    {
        std::vector<std::string> out;
        for (const P::Item& i : d.items(list)) out.push_back(i.file);
        return out;
    }
    using Files = std::vector<std::string>;
    std::string plugins_, bios_;
};

TEST_F(Configuration, LibrariesAreListedByTheirTypeBitsAndPadQuery)
{
    P d(false, false);
    EXPECT_EQ(files(d, P::GPU_LIST), Files{"libkivo_id_gpu_spu.so"});
    EXPECT_EQ(files(d, P::SPU_LIST), Files{"libkivo_id_gpu_spu.so"});   // type 0x06: both lists
    EXPECT_EQ(files(d, P::CDR_LIST), Files{"libkivo_id_cdr_failing.so"});
    // PADquery 2: the second controller only; no PADquery: the first only.
    EXPECT_EQ(files(d, P::PAD1_LIST), Files{"libkivo_id_pad_noquery.so"});
    EXPECT_EQ(files(d, P::PAD2_LIST), Files{"libkivo_id_pad2.so"});
    // The text is the library's name with the last two of its version numbers 1, 2 and 3.
    EXPECT_EQ(d.items(P::GPU_LIST)[0].text, "GPU and SPU 2.3");
}

// The built-in BIOS comes first and needs no file; its display text differs from "HLE", the value
// stored in the settings.
TEST_F(Configuration, TheBiosListHasTheBuiltInBiosAndTheFilesOfBiosSize)
{
    P d(false, false);
    ASSERT_EQ(d.items(P::BIOS_LIST).size(), 2u);
    EXPECT_EQ(d.items(P::BIOS_LIST)[0].text, "Internal HLE Bios");
    EXPECT_EQ(d.items(P::BIOS_LIST)[0].file, "HLE");
    EXPECT_EQ(d.items(P::BIOS_LIST)[1].text, "SCPH1001.BIN");
    EXPECT_EQ(d.items(P::BIOS_LIST)[1].file, "SCPH1001.BIN");
}

// The selection is made from the settings when a dialog is built, so each setting is tried with a
// new dialog.
TEST_F(Configuration, TheSettingsChooseTheSelectionIgnoringCase)
{
    configSetText(emuConfig.Bios, "scph1001.bin");
    P d(false, false);
    EXPECT_EQ(d.selected(P::BIOS_LIST), 1);
    configSetText(emuConfig.Bios, "hle");
    P hle(false, false);
    EXPECT_EQ(hle.selected(P::BIOS_LIST), 0);
    // Without a match the first item is taken.
    configSetText(emuConfig.Bios, "gone.bin");
    P first(false, false);
    EXPECT_EQ(first.selected(P::BIOS_LIST), 0);
}

// Only the BIOS is chosen by hand. The other settings are empty after SetUp and match nothing, so
// those lists stand on their first item, and OK copies these too.
TEST_F(Configuration, OkCopiesTheChoicesAndSaves)
{
    P d(true, false);
    d.select(P::BIOS_LIST, 1);
    d.command(P::OK);
    EXPECT_TRUE(d.closed());
    EXPECT_TRUE(prompts.empty());
    EXPECT_STREQ(emuConfig.Bios, "SCPH1001.BIN");
    EXPECT_STREQ(emuConfig.Gpu, "libkivo_id_gpu_spu.so");
    EXPECT_STREQ(emuConfig.Spu, "libkivo_id_gpu_spu.so");
    EXPECT_STREQ(emuConfig.Cdr, "libkivo_id_cdr_failing.so");
    EXPECT_STREQ(emuConfig.Pad1, "libkivo_id_pad_noquery.so");
    EXPECT_STREQ(emuConfig.Pad2, "libkivo_id_pad2.so");
    const std::string saved = readFile(path("Kivo.cfg"));
    EXPECT_NE(saved.find("Bios = \"SCPH1001.BIN\"\n"), std::string::npos);
    EXPECT_NE(saved.find("Pad2 = \"libkivo_id_pad2.so\"\n"), std::string::npos);
}

// One empty list is enough to refuse OK: the dialog stays open, an error box appears and no
// settings file is written. The link is removed before the dialog is built, because the folder is
// scanned at that point.
TEST_F(Configuration, AnEmptyListIsNotOk)
{
    std::remove((plugins_ + "libkivo_id_pad2.so").c_str());
    P d(true, false);
    EXPECT_TRUE(d.items(P::PAD2_LIST).empty());
    EXPECT_EQ(d.selected(P::PAD2_LIST), -1);
    d.command(P::OK);
    EXPECT_FALSE(d.closed());
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].title, "Error");
    EXPECT_EQ(prompts[0].text, "Configuration not OK!");
    EXPECT_FALSE(fileExists(path("Kivo.cfg").c_str()));
}

// Outside the first run OK reloads the libraries and asks for a reset.
TEST_F(Configuration, OkFromTheMenuSetsAResetPending)
{
    // A global that outlives a dialog, so it is zeroed before each half of the test.
    resetPending = 0;
    P d(false, false);
    d.command(P::OK);
    EXPECT_TRUE(d.closed());
    EXPECT_EQ(resetPending, 1);
    resetPending = 0;
    P first(true, false);
    first.command(P::OK);
    EXPECT_EQ(resetPending, 0);
}

// The second constructor argument says that loading the libraries failed. With it Cancel also asks
// to quit; without it Cancel only closes. In both cases nothing is saved.
TEST_F(Configuration, CancelEndsTheProgramOnlyAfterALoadFailure)
{
    P menu(false, false);
    menu.command(P::CANCEL);
    EXPECT_TRUE(menu.closed());
    EXPECT_FALSE(menu.quit());
    // Cancel empties the lists as well.
    EXPECT_TRUE(menu.items(P::GPU_LIST).empty());
    P failed(false, true);
    failed.command(P::CANCEL);
    EXPECT_TRUE(failed.quit());
    EXPECT_FALSE(fileExists(path("Kivo.cfg").c_str()));
}

// Each Test command shows one message, chosen by the library's answer: 0 means it should work, and
// -1 that it should not.
TEST_F(Configuration, TestReportsWhatTheLibrarySays)
{
    P d(false, false);
    d.command(1057);   // graphics: Test answers 0
    d.command(1063);   // CD-ROM: Test answers -1
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "This plugin reports that should work correctly");
    EXPECT_EQ(messages[1], "This plugin reports that should not work correctly");
}

// Configure and About call the selected library's exports; a button whose
// library lacks the export does nothing.
TEST_F(Configuration, ConfigureAndAboutCallTheSelectedLibrary)
{
    P d(false, false);
    d.command(1056);   // graphics Configure
    d.command(1058);   // graphics About
    d.command(1071);   // second controller Configure
    d.command(1064);   // CD-ROM About: not exported
    // The library appends its name to a file in the working directory, so the two Configure calls
    // leave two lines in the order they were made.
    EXPECT_EQ(readFile(path("configured")), "GPU and SPU\nPad for port 2\n");
    EXPECT_EQ(readFile(path("about")), "GPU and SPU\n");
    EXPECT_TRUE(messages.empty());
}

// A slash is added only when missing: "more" and "more/" both end up as "more/". Each call changes
// the setting and fills the lists again without waiting for OK.
TEST_F(Configuration, AChosenFolderIsTakenAtOnceWithASlash)
{
    const std::string other = path("more");
    dirCreate(other.c_str());
    writeFile(other + "/another.rom", std::string(524288, 'r'));
    P d(false, false);
    d.setDirectory(P::SET_BIOS_DIR, other);
    EXPECT_STREQ(emuConfig.BiosDir, (other + "/").c_str());
    // The built-in entry stays in front, and the files of the former folder are gone.
    ASSERT_EQ(d.items(P::BIOS_LIST).size(), 2u);
    EXPECT_EQ(d.items(P::BIOS_LIST)[1].file, "another.rom");
    d.setDirectory(P::SET_PLUGINS_DIR, other + "/");
    EXPECT_STREQ(emuConfig.PluginsDir, (other + "/").c_str());
    // The new folder holds only a .rom file, so no library is left to list.
    EXPECT_TRUE(d.items(P::GPU_LIST).empty());
    // The folder stays even when the dialog is cancelled.
    d.command(P::CANCEL);
    EXPECT_STREQ(emuConfig.PluginsDir, (other + "/").c_str());
}

}  // namespace
