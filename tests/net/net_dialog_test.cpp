// The NetPlay dialog and the "Connecting..." window as the front end's
// views see them: the list of network libraries (type bit 0x10 and
// interface version 2 only), the buttons, OK and Cancel, and the spinner.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/emu_config.h"
#include "frontend/connecting_window.h"
#include "frontend/netplay_dialog.h"
#include "machine.h"
#include "platform/messages.h"
#include "plugins/plugins.h"

namespace {

namespace fs = std::filesystem;

// Texts of the message boxes, oldest first. The sink is a plain function pointer that can't
// capture the fixture, so the list is static and SetUp empties it.
std::vector<std::string>& shown()
{
    static std::vector<std::string> s;
    return s;
}

class NetPlayDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The closing slash matters, because file names are appended to dir directly.
        dir = testTempDir("netplay-dialog") + "/Plugin/";
        fs::create_directories(dir);
        for (const auto& entry : fs::directory_iterator(KIVO_LISTED_DIR))
            fs::create_symlink(entry.path(), dir + entry.path().filename().string());
        fs::create_symlink(KIVO_PLUGIN_DIR "/libkivo_net.so", dir + "libkivo_net.so");
        std::ofstream(dir + "notes.txt") << "not a library\n";
        // Together with notes.txt this gives the dialog two files that aren't libraries, one of
        // them with a library's suffix; neither may show up in its list.
        std::ofstream(dir + "junk.so") << "not a library either\n";
        // The directory is read in no fixed order, so the order the list test expects can't be
        // relied on to come from here.
        for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path().filename().string());
        // Clearing the whole configuration drops what an earlier test left, so it has to come
        // before the two settings below.
        std::memset(&emuConfig, 0, sizeof emuConfig);
        configSetText(emuConfig.PluginsDir, dir.c_str());
        configSetText(emuConfig.Net, "Disabled");
        shown().clear();
        messagesSetBoxSink([](const char* text) { shown().push_back(text); });
    }
    void TearDown() override { messagesSetBoxSink(nullptr); }

    std::string dir;
    std::vector<std::string> files;
};

// Joins the shown name and the file of each item, so that one comparison covers both along with
// their order.
std::vector<std::string> texts(const NetPlayDialog& d)
{
    std::vector<std::string> t;
    for (const auto& item : d.items()) t.push_back(item.text + " = " + item.file);
    return t;
}

TEST_F(NetPlayDialogTest, ListsNetworkLibrariesOfInterfaceTwo)
{
    const NetPlayDialog d(files, nullptr);
    // The other tests select by these positions: 0 is "Disabled", 1 libkivo_net.so, 2
    // liblisted_both.so and 3 liblisted_net_v2.so.
    EXPECT_EQ(texts(d), (std::vector<std::string>{"Disabled = Disabled", "Kivo network play (TCP) 1.0 = libkivo_net.so",
                                                  "Both 2.0 = liblisted_both.so", "Net Two 1.3 = liblisted_net_v2.so"}));
    // SetUp put "Disabled" in Net, which matches the first item.
    EXPECT_EQ(d.selected(), 0);
    EXPECT_STREQ(NetPlayDialog::title(), "NetPlay Configuration");
    EXPECT_STREQ(NetPlayDialog::text(NetPlayDialog::NOTE),
                 "Note: The NetPlay Plugin Directory should be the same as the other Plugins.");
    EXPECT_STREQ(NetPlayDialog::text(NetPlayDialog::CONFIGURE), "Configure...");
}

TEST_F(NetPlayDialogTest, TheCurrentLibraryIsSelectedWhateverItsCase)
{
    configSetText(emuConfig.Net, "LIBLISTED_NET_V2.SO");
    const NetPlayDialog d(files, nullptr);
    ASSERT_EQ(d.selected(), 3);
    // The item keeps the spelling found in the directory, not the upper case of the setting.
    EXPECT_EQ(d.items()[3].file, "liblisted_net_v2.so");
}

TEST_F(NetPlayDialogTest, TestReportsWhatTheLibrarySays)
{
    NetPlayDialog d(files, nullptr);
    d.command(NetPlayDialog::TEST);   // "Disabled": nothing to ask
    EXPECT_TRUE(shown().empty());
    d.select(3);
    d.command(NetPlayDialog::TEST);
    d.select(2);
    d.command(NetPlayDialog::TEST);
    // The boxes follow the order of the commands: item 3 answers first with the failure text, then
    // item 2 with the success text.
    EXPECT_EQ(shown(), (std::vector<std::string>{"This plugin reports that should not work correctly",
                                                 "This plugin reports that should work correctly"}));
}

TEST_F(NetPlayDialogTest, OkTakesTheChoiceAndCancelLeavesIt)
{
    int saves = 0;
    {
        // The callback counts saves, so a cancelled dialog must leave the count at 0 as well as
        // Net unchanged.
        NetPlayDialog d(files, [&] { saves++; });
        d.select(1);
        d.command(NetPlayDialog::CANCEL);
        EXPECT_TRUE(d.closed());
        EXPECT_STREQ(emuConfig.Net, "Disabled");
        EXPECT_EQ(saves, 0);
    }
    NetPlayDialog d(files, [&] { saves++; });
    d.select(1);
    d.command(NetPlayDialog::OK);
    EXPECT_TRUE(d.closed());
    // OK stores the file name, not the text shown in the list.
    EXPECT_STREQ(emuConfig.Net, "libkivo_net.so");
    EXPECT_EQ(saves, 1);
    // Nothing selected: Net keeps its value.
    NetPlayDialog none(files, [&] { saves++; });
    // With -1 no item is selected, and Net still holds the choice of the dialog before, so a
    // change by this OK would show.
    none.select(-1);
    none.command(NetPlayDialog::OK);
    EXPECT_STREQ(emuConfig.Net, "libkivo_net.so");
    pluginsRelease();
}

TEST(ConnectingWindowTest, TheSpinnerTurnsAndStartsAgain)
{
    ConnectingWindow w;
    EXPECT_STREQ(ConnectingWindow::title(), "Connecting...");
    std::vector<std::string> seen;
    // The text is read before each tick, so the first entry is the starting figure. Four figures
    // take turns, | / - \, and the fifth reading is back at the first.
    for (int i = 0; i < 5; i++) {
        seen.push_back(w.text());
        w.tick();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Please wait while connecting... |\n", "Please wait while connecting... /\n",
                                              "Please wait while connecting... -\n", "Please wait while connecting... \\\n",
                                              "Please wait while connecting... |\n"}));
}

}  // namespace
