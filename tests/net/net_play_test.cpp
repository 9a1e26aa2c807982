// Two kivo-play processes playing one game over the loopback network with
// Kivo's network library: both machines end in the same state having seen
// the same input for both players on every frame; a peer that dies, stops
// answering, runs another game, speaks another version or sends garbage
// ends the game cleanly on the other side.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <random>
#include <string>
#include <vector>

#include "delay_proxy.h"
#include "gzip_file.h"
#include "machine.h"
#include "players.h"
#include "run_program.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kInputDelay = 4;         // pad exchanges, as the protocol fixes it
constexpr uint32_t kLogAddress = 0x100000;  // the guest's log: count, then a word per frame
constexpr size_t kRamOffset = 32 + 36864;   // in a save state: header, picture, RAM
constexpr size_t kRamSize = 2 * 1024 * 1024;
constexpr size_t kVramOffset = kRamOffset + kRamSize + 512 * 1024 + 64 * 1024 + 664 + 1032;
constexpr size_t kVramSize = 1024 * 1024;

std::string kivoPlay() { return std::string(KIVO_BUILD_DIR) + "/kivo-play"; }

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A disc that boots a test program, named as a game would be.
std::string makeDisc(const std::string& dir, const char* bootName, const char* volume, const char* program = "net_pads")
{
    const std::string cue = dir + "/" + volume + ".cue";
    const int status = runProgram({std::string(KIVO_BUILD_DIR) + "/tools/kivo-mkdisc", "--boot", guestProgram(program),
                                   "--boot-name", bootName, "--volume-id", volume, "-o", cue});
    return status == 0 ? cue : "";
}

std::vector<uint16_t> randomMovie(uint32_t seed, size_t lines)
{
    std::mt19937 random(seed);
    std::vector<uint16_t> words(lines);
    // 0 would leave the pad library's own (idle) buttons in place.
    for (uint16_t& w : words) w = uint16_t(1 + random() % 0xFFFF);
    return words;
}

struct Player {
    std::string dir;
    std::unique_ptr<PlayerProcess> process;
};

std::vector<std::string> playArgs(const std::string& program, const std::string& dir, const std::string& disc,
                                  uint32_t frames, std::vector<std::string> netplay)
{
    std::vector<std::string> args = {program, "--headless", "--data-dir", dir, "--cd", disc,
                                     "--frames", std::to_string(frames), "--save-state", dir + "/end.gz"};
    args.insert(args.end(), netplay.begin(), netplay.end());
    return args;
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& v, size_t offset, size_t size)
{
    if (v.size() < offset + size) return {};
    return std::vector<uint8_t>(v.begin() + std::ptrdiff_t(offset), v.begin() + std::ptrdiff_t(offset + size));
}

uint32_t word(const std::vector<uint8_t>& ram, uint32_t address)
{
    return uint32_t(ram[address]) | uint32_t(ram[address + 1]) << 8 | uint32_t(ram[address + 2]) << 16 |
           uint32_t(ram[address + 3]) << 24;
}

// Plays frames on both sides and checks that both machines agree and saw
// each player's movie, delayed by the input delay, on every frame.
void expectSameGame(Player& host, Player& guest, const std::vector<uint16_t>& hostMovie,
                    const std::vector<uint16_t>& guestMovie, uint32_t frames)
{
    const auto hostStatus = host.process->wait(600s);
    const auto guestStatus = guest.process->wait(60s);
    ASSERT_EQ(hostStatus, 0) << host.process->output();
    ASSERT_EQ(guestStatus, 0) << guest.process->output();
    const auto hostState = gzipContents(host.dir + "/end.gz");
    const auto guestState = gzipContents(guest.dir + "/end.gz");
    const auto hostRam = slice(hostState, kRamOffset, kRamSize), guestRam = slice(guestState, kRamOffset, kRamSize);
    ASSERT_FALSE(hostRam.empty());
    EXPECT_TRUE(hostRam == guestRam) << "RAM differs";
    const auto hostVram = slice(hostState, kVramOffset, kVramSize);
    EXPECT_FALSE(hostVram.empty());
    EXPECT_TRUE(hostVram == slice(guestState, kVramOffset, kVramSize)) << "VRAM differs";

    const uint32_t logged = word(hostRam, kLogAddress);
    ASSERT_GE(logged + 10, frames) << "the program polled the pads on too few frames";
    int wrong = 0;
    for (uint32_t f = 0; f < logged && wrong < 5; f++) {
        const uint32_t from = f >= kInputDelay ? f - kInputDelay : 0;
        const uint32_t expected = uint32_t(hostMovie[from]) | uint32_t(guestMovie[from]) << 16;
        const uint32_t seen = word(hostRam, kLogAddress + 4 + 4 * f);
        if (seen != expected) {
            ADD_FAILURE() << "frame " << f << ": both players " << std::hex << seen << ", expected " << expected;
            wrong++;
        }
    }
}

class NetPlayTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = testTempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        disc = makeDisc(root, "SLUS_123.45", "NETPADS");
        ASSERT_FALSE(disc.empty());
    }

    // Starts the host on a port of its choosing and returns it.
    uint16_t startHost(Player& host, const std::string& discPath, uint32_t frames, const std::string& listen = "host:0")
    {
        host.process =
            std::make_unique<PlayerProcess>(playArgs(hostPlay, host.dir, discPath, frames, {"--netplay", listen}));
        EXPECT_TRUE(host.process->waitForText(" port ", 30s)) << host.process->output();
        return announcedPort(host.process->output());
    }

    void startGuest(Player& guest, const std::string& discPath, uint32_t frames, const std::string& address)
    {
        guest.process =
            std::make_unique<PlayerProcess>(playArgs(guestPlay, guest.dir, discPath, frames, {"--netplay", "connect", address}));
    }

    // A whole game: each side plays a movie made from seed (and seed + 1),
    // the guest calls the address made from the host's port. The outputs of
    // host and guest.
    std::pair<std::string, std::string> play(uint32_t frames, uint32_t seed,
                                             const std::function<std::string(uint16_t)>& address,
                                             const std::string& hostSettings = "", const std::string& game = "")
    {
        const std::string& disc = game.empty() ? this->disc : game;
        const auto hostMovie = randomMovie(seed, frames + 100), guestMovie = randomMovie(seed + 1, frames + 100);
        Player host = player("host", hostMovie), guest = player("guest", guestMovie);
        if (!hostSettings.empty()) writeFile(host.dir + "/net.cfg", hostSettings);
        const uint16_t port = startHost(host, disc, frames);
        EXPECT_NE(port, 0);
        if (port == 0) return {};
        startGuest(guest, disc, frames, address(port));
        expectSameGame(host, guest, hostMovie, guestMovie, frames);
        return {host.process->output(), guest.process->output()};
    }

    Player player(const char* name, const std::vector<uint16_t>& movie = {})
    {
        Player p{root + "/" + name, nullptr};
        EXPECT_EQ(mkdir(p.dir.c_str(), 0755), 0);
        if (!movie.empty()) writeFile(p.dir + "/movie.txt", movieText(movie));
        return p;
    }

    std::string root, disc;
    // The programs that host and connect.
    std::string hostPlay = kivoPlay(), guestPlay = kivoPlay();
};

TEST_F(NetPlayTest, BothMachinesPlayTheSameGameOverIPv4)
{
    const auto [host, guest] = play(3000, 1, [](uint16_t port) { return "127.0.0.1:" + std::to_string(port); });
    EXPECT_NE(host.find("playing as player 1"), std::string::npos);
    EXPECT_NE(guest.find("playing as player 2"), std::string::npos);
}

// The host listens where net.cfg says; the command line only picks the port.
TEST_F(NetPlayTest, IPv6AndTheSettingsFile)
{
    const auto [host, guest] = play(
        400, 3, [](uint16_t port) { return "[::1]:" + std::to_string(port); },
        "role = connect\naddress = ::1\nport = 1\n");
    EXPECT_NE(host.find("on ::1 port"), std::string::npos) << host;
}

// A link with 25 ms each way (a 50 ms round trip) changes nothing in the
// game; how fast it still runs is measured by the net benchmark.
TEST_F(NetPlayTest, ASlowLinkPlaysTheSameGame)
{
    std::unique_ptr<DelayProxy> proxy;
    play(600, 5, [&](uint16_t port) {
        proxy = std::make_unique<DelayProxy>(port, 25ms);
        EXPECT_TRUE(proxy->ok());
        return "127.0.0.1:" + std::to_string(proxy->port());
    });
    EXPECT_GT(proxy->relayed(), 600u * 8u);
}

// The built-in BIOS reads both pads into the program's buffers at every
// vertical blank; over the network they come through the same exchange.
TEST_F(NetPlayTest, TheBuiltInBiosPadBuffersOverTheNetwork)
{
    const std::string game = makeDisc(root, "SLUS_543.21", "BIOSPADS", "net_bios_pads");
    ASSERT_FALSE(game.empty());
    play(
        600, 7, [](uint16_t port) { return "127.0.0.1:" + std::to_string(port); }, "", game);
}

// One side dies, or freezes, in the middle of the game: the other reports
// the lost connection and ends with a failure, well within its time-out.
// A 32-bit and a 64-bit Kivo play one game, each hosting once: the same
// bytes on the wire, the same settings and the same machine on both. The
// other word size's kivo-play is the one of the test tree that make test
// builds beside this one.
TEST_F(NetPlayTest, ThirtyTwoAndSixtyFourBitHostsPlayTogether)
{
    const std::string other = std::string(KIVO_OTHER_TREE) + "/kivo-play";
    if (access(other.c_str(), X_OK) != 0) GTEST_SKIP() << "no kivo-play of the other word size in " KIVO_OTHER_TREE;
    const std::string base = root;
    for (const bool otherHosts : {true, false}) {
        SCOPED_TRACE(otherHosts ? "the other word size hosts" : "this one hosts");
        root = base + (otherHosts ? "/other-hosts" : "/this-hosts");
        ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
        hostPlay = otherHosts ? other : kivoPlay();
        guestPlay = otherHosts ? kivoPlay() : other;
        play(1000, 11, [](uint16_t port) { return "127.0.0.1:" + std::to_string(port); });
    }
}

TEST_F(NetPlayTest, APeerThatDiesOrFreezesEndsTheGame)
{
    for (const int sig : {SIGKILL, SIGSTOP}) {
        SCOPED_TRACE(sig == SIGKILL ? "killed" : "stopped");
        Player host = player(sig == SIGKILL ? "host-k" : "host-s"), guest = player(sig == SIGKILL ? "guest-k" : "guest-s");
        const uint16_t port = startHost(host, disc, 1000000);
        ASSERT_NE(port, 0);
        startGuest(guest, disc, 1000000, "127.0.0.1:" + std::to_string(port));
        ASSERT_TRUE(guest.process->waitForText("playing as player 2", 30s)) << guest.process->output();
        // Well into the game: past the first exchange, which is waited for
        // longer while the other side starts.
        std::this_thread::sleep_for(2s);
        host.process->signal(sig);
        const auto status = guest.process->wait(20s);
        ASSERT_TRUE(status.has_value()) << "the other side did not end";
        EXPECT_NE(*status, 0);
        const std::string& out = guest.process->output();
        EXPECT_NE(out.find("Connection closed"), std::string::npos) << out;
        EXPECT_NE(out.find(sig == SIGKILL ? "closed the connection" : "stopped answering"), std::string::npos) << out;
        host.process->signal(SIGKILL);
    }
}

TEST_F(NetPlayTest, AnotherGameIsRefusedOnBothSides)
{
    const std::string other = makeDisc(root, "SLES_999.99", "OTHERGAME");
    ASSERT_FALSE(other.empty());
    Player host = player("host"), guest = player("guest");
    const uint16_t port = startHost(host, disc, 100);
    ASSERT_NE(port, 0);
    startGuest(guest, other, 100, "127.0.0.1:" + std::to_string(port));
    for (Player* p : {&host, &guest}) {
        const auto status = p->process->wait(30s);
        ASSERT_TRUE(status.has_value());
        EXPECT_NE(*status, 0);
        const std::string& out = p->process->output();
        EXPECT_NE(out.find("runs another game"), std::string::npos) << out;
        EXPECT_NE(out.find("network play could not start"), std::string::npos) << out;
    }
    EXPECT_NE(host.process->output().find("SLES99999 \"OTHERGAME\"; here SLUS12345 \"NETPADS\""), std::string::npos)
        << host.process->output();
}

// A peer of the test's own making: it connects to a hosting kivo-play and
// sends what it is given.
void sendAsPeer(uint16_t port, const std::vector<uint8_t>& bytes, std::chrono::milliseconds hold)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    std::this_thread::sleep_for(hold);
    close(fd);
}

// A greeting as PROTOCOL.md lays it out, for the version given.
std::vector<uint8_t> greeting(uint16_t version)
{
    const uint8_t head[] = {1, 58, 0, 'K', 'N', 'E', 'T', uint8_t(version), uint8_t(version >> 8), 2, 4};
    const std::string program = "KIVO v1.5";
    // Written into place: GCC 12 for i686 misreads a growing insert here.
    std::vector<uint8_t> g(3 + 58, 0);
    std::copy(std::begin(head), std::end(head), g.begin());
    std::copy(program.begin(), program.end(), g.begin() + std::size(head));
    return g;
}

TEST_F(NetPlayTest, StrangePeersAreRefused)
{
    std::mt19937 random(7);
    std::vector<uint8_t> noise(3000);
    for (uint8_t& b : noise) b = uint8_t(random());
    noise[0] = 0xEE;   // not a message type
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"random bytes", noise, "does not speak Kivo's network protocol"},
        {"another version", greeting(9), "speaks network protocol 9, this side 1"},
        {"an oversized greeting", {1, 0xFF, 0xFF, 'K', 'N', 'E', 'T'}, "does not speak Kivo's network protocol"},
        {"pads before a greeting", {4, 5, 0, 0, 0, 0, 0, 0x41}, "did not greet"},
        {"silence", {}, "stopped answering"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player host = player(c.name);
        const uint16_t port = startHost(host, disc, 100);
        ASSERT_NE(port, 0);
        // A peer that connects and says nothing stays until the host gives up.
        const auto hold = c.bytes.empty() ? 8000ms : 500ms;
        std::thread peer([&] { sendAsPeer(port, c.bytes, hold); });
        const auto status = host.process->wait(30s);
        peer.join();
        ASSERT_TRUE(status.has_value());
        EXPECT_NE(*status, 0);
        EXPECT_NE(host.process->output().find(c.message), std::string::npos) << host.process->output();
    }
}

}  // namespace
