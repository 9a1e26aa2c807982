// The --netplay lines of a windowed run, as the headless one takes them:
// kept for the run and given to the network library after each load of
// the libraries, and the library they choose when network play is off.
#include <gtest/gtest.h>

#include <string>

#include "core/emu_config.h"
#include "frontend/netplay_options.h"
#include "frontend_fixture.h"
#include "plugins/plugins.h"

namespace {

std::string handed;
PluginLong takeResult = 0;
PluginLong PLUGIN_CALL take(const char* lines)
{
    handed = lines;
    return takeResult;
}

struct OptionsCase {
    const char* name;
    const char* lines;
    const char* net;          // Net before
    NETsetOptionsFn setOptions;
    PluginLong result;        // what the library answers
    const char* netAfter;
    int applied;
    const char* handed;
};

class NetplayOptions : public FrontendTest {
protected:
    void TearDown() override
    {
        netplaySetOptions("");
        netLib.NETsetOptions = nullptr;
        FrontendTest::TearDown();
    }
};

TEST_F(NetplayOptions, TheNetplayLinesReachTheLibraryAfterEachLoad)
{
    const OptionsCase cases[] = {
        {"no lines", "", "Disabled", take, 0, "Disabled", 0, ""},
        {"host, network play off", "role = host\n", "Disabled", take, 0, "libkivo_net.so", 0, "role = host\n"},
        {"another library chosen", "role = host\n", "other_net.so", take, 0, "other_net.so", 0, "role = host\n"},
        {"a library without options", "role = host\n", "other_net.so", nullptr, 0, "other_net.so", -1, ""},
        {"lines the library refuses", "port = 1\n", "Disabled", take, -1, "libkivo_net.so", -1, "port = 1\n"},
    };
    for (const OptionsCase& c : cases) {
        SCOPED_TRACE(c.name);
        configSetText(emuConfig.Net, c.net);
        handed.clear();
        takeResult = c.result;
        netLib.NETsetOptions = c.setOptions;
        netplaySetOptions(c.lines);
        EXPECT_STREQ(emuConfig.Net, c.netAfter);
        EXPECT_EQ(netplayApplyOptions(), c.applied);
        EXPECT_EQ(handed, c.handed);
        // After the NetPlay dialog loads the libraries again, once more.
        handed.clear();
        EXPECT_EQ(netplayApplyOptions(), c.applied);
        EXPECT_EQ(handed, c.handed);
    }
}

}  // namespace
