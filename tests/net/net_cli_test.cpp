// The command line's --netplay: the network library's settings lines it
// makes, and the values it refuses before anything starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/cli.h"

namespace {

struct Case {
    // The words that follow the program name and the disc on the command line.
    std::vector<std::string> args;
    const char* lines;   // null: refused
};

// Each case goes through cliParse as a whole command line, and the settings text is compared
// exactly, so the order of its lines counts too.
TEST(NetplayOption, SettingsLines)
{
    // A port line appears just when a port was given: "host:0" yields "port = 0", plain "host"
    // yields none. An address with several colons, such as "::1", is taken whole, so adding a port
    // to it needs brackets, which are dropped from the address line.
    const Case cases[] = {
        {{"--netplay", "host"}, "role = host\n"},
        {{"--netplay", "host:0"}, "role = host\nport = 0\n"},
        {{"--netplay", "host:4000"}, "role = host\nport = 4000\n"},
        {{"--netplay", "connect", "10.0.0.2"}, "role = connect\naddress = 10.0.0.2\n"},
        {{"--netplay", "connect", "10.0.0.2:4000"}, "role = connect\naddress = 10.0.0.2\nport = 4000\n"},
        {{"--netplay", "connect", "::1"}, "role = connect\naddress = ::1\n"},
        {{"--netplay", "connect", "[::1]:4000"}, "role = connect\naddress = ::1\nport = 4000\n"},
        {{"--netplay", "connect", "[fe80::1%eth0]"}, "role = connect\naddress = fe80::1%eth0\n"},
        {{"--netplay", "connect", "game.example:33306"}, "role = connect\naddress = game.example\nport = 33306\n"},
        {{"--netplay", "host:65536"}, nullptr},
        {{"--netplay", "host:-1"}, nullptr},
        {{"--netplay", "host:12ab"}, nullptr},
        {{"--netplay", "hostile"}, nullptr},
        {{"--netplay", "connect"}, nullptr},
        {{"--netplay", "connect", "10.0.0.2:"}, nullptr},
        {{"--netplay", "connect", "[::1"}, nullptr},
        {{"--netplay", "connect", "[::1]4000"}, nullptr},
        // Nothing the address holds can become another settings line.
        {{"--netplay", "connect", "10.0.0.2\nrole = host"}, nullptr},
        {{"--netplay", "connect", "a b"}, nullptr},
        {{"--netplay", "connect", ""}, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"kivo-play", "game.cue"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of args, so args must be complete before this loop
        // and stay unchanged until cliParse returns.
        for (std::string& a : args) argv.push_back(a.data());
        CliOptions o;
        std::string error;
        const bool ok = cliParse(int(argv.size()), argv.data(), o, error);
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        if (c.lines) {
            // A refusal here ends the whole test, since the checks below need a parsed result.
            ASSERT_TRUE(ok) << shown << ": " << error;
            EXPECT_EQ(o.netplay, c.lines) << shown;
            // The disc named ahead of the option must survive its parsing.
            EXPECT_EQ(o.cd, "game.cue");
        } else {
            EXPECT_FALSE(ok) << shown;
            // The message has to name the option, which tells this refusal from one over another
            // argument.
            EXPECT_NE(error.find("--netplay"), std::string::npos) << error;
        }
    }
}

}  // namespace
