// The host's side of network play against Kivo's network library and a
// peer of the test's own: the information record as the library receives
// it, and the settings exchange as player 1 and as player 2 (who then runs
// the CPU backend player 1 chose).
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "backend_spy.h"
#include "net_protocol.h"
#include "run_program.h"
#include "plugin_fixture.h"
#include "bus/memory.h"
#include "bus/timers.h"
#include "system/boot.h"

namespace {

using namespace kivo_net;
using namespace std::chrono_literals;

// Offsets of the information record on 32-bit hosts (its documented
// layout, 1604 bytes) and on 64-bit ones, where the addresses are 8 bytes.
struct Field {
    const char* name;
    size_t offset;
    size_t offset32, offset64;
};
const Field kFields[] = {
    {"emuName", offsetof(NetInfo, emuName), 0, 0},
    {"cdromId", offsetof(NetInfo, cdromId), 32, 32},
    {"cdromLabel", offsetof(NetInfo, cdromLabel), 41, 41},
    {"psxMem", offsetof(NetInfo, psxMem), 52, 56},
    {"GPUshowScreenPic", offsetof(NetInfo, GPUshowScreenPic), 56, 64},
    {"GPUdisplayText", offsetof(NetInfo, GPUdisplayText), 60, 72},
    {"PADsetSensitive", offsetof(NetInfo, PADsetSensitive), 64, 80},
    {"gpuPath", offsetof(NetInfo, gpuPath), 68, 88},
    {"spuPath", offsetof(NetInfo, spuPath), 324, 344},
    {"cdrPath", offsetof(NetInfo, cdrPath), 580, 600},
    {"mcd1Path", offsetof(NetInfo, mcd1Path), 836, 856},
    {"mcd2Path", offsetof(NetInfo, mcd2Path), 1092, 1112},
    {"biosPath", offsetof(NetInfo, biosPath), 1348, 1368},
};

TEST(NetInfoRecord, Layout)
{
    const bool narrow = sizeof(void*) == 4;
    for (const Field& f : kFields) EXPECT_EQ(f.offset, narrow ? f.offset32 : f.offset64) << f.name;
    EXPECT_EQ(sizeof(NetInfo), narrow ? 1604u : 1624u);
}

class NetHostTest : public PluginHostTest {
protected:
    DoubleLibraries libraries() const override { return {.net = "libkivo_double_net.so"}; }
};

// The disc is identified before the record is filled, so that the greeting
// names the game; the record keeps nine bytes of identifier and label.
TEST_F(NetHostTest, TheRecordTheLibraryReceives)
{
    const std::string disc = testTempDir("net-record") + "/disc.cue";
    ASSERT_EQ(runProgram({std::string(KIVO_BUILD_DIR) + "/tools/kivo-mkdisc", "--boot", guestProgram("net_pads"),
                          "--boot-name", "SLUS_123.45", "--volume-id", "A_LONGER_LABEL", "-o", disc}),
              0);
    std::filesystem::create_symlink(KIVO_PLUGIN_DIR "/libkivo_cdr.so", pluginDir + "libkivo_cdr.so");
    configSetText(emuConfig.Cdr, "libkivo_cdr.so");
    configSetText(emuConfig.Mcd1, "memcards/one.mcr");
    configSetText(emuConfig.Mcd2, "memcards/two.mcr");
    configSetText(emuConfig.BiosDir, "Bios/");
    configSetText(emuConfig.Bios, "scph1001.bin");
    CdromId[0] = CdromLabel[0] = 0;
    net.set("NETopen.result", -1);
    ASSERT_EQ(pluginsLoad(), 0);
    cdrLib.CDRsetImagePath(disc.c_str());
    ASSERT_EQ(pluginsOpen(nullptr), 0);
    void* handle = dlopen(net.path().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    const auto last = reinterpret_cast<const NetInfo* (*)()>(dlsym(handle, "doubleNetInfo"));
    ASSERT_NE(last, nullptr);
    const NetInfo& info = *last();
    EXPECT_STREQ(info.emuName, "KIVO v1.5");
    // Cut to nine bytes, without a terminator when they are full.
    EXPECT_EQ(std::string(info.cdromId, 9), "SLUS12345");
    EXPECT_EQ(std::string(info.cdromLabel, 9), "A_LONGER_");
    EXPECT_EQ(info.psxMem, ram);
    EXPECT_EQ(info.GPUshowScreenPic, reinterpret_cast<void*>(gpuLib.GPUshowScreenPic));
    EXPECT_EQ(info.GPUdisplayText, reinterpret_cast<void*>(gpuLib.GPUdisplayText));
    EXPECT_EQ(info.PADsetSensitive, reinterpret_cast<void*>(pad1Lib.PADsetSensitive));
    EXPECT_EQ(std::string(info.gpuPath), pluginDir + "libkivo_double_gpu.so");
    EXPECT_EQ(std::string(info.spuPath), pluginDir + "libkivo_double_spu_new.so");
    EXPECT_EQ(std::string(info.cdrPath), pluginDir + "libkivo_cdr.so");
    EXPECT_STREQ(info.mcd1Path, "memcards/one.mcr");
    EXPECT_STREQ(info.mcd2Path, "memcards/two.mcr");
    EXPECT_STREQ(info.biosPath, "Bios/scph1001.bin");
    dlclose(handle);
    pluginsClose();
}

// A free port on the loopback address (bound and let go: the library's
// listener takes it right after).
uint16_t freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    close(fd);
    return ntohs(a.sin_port);
}

// The test's side of the connection: greets as the given player and then
// reads or writes what the case asks, every wait bounded.
struct Peer {
    int fd = -1;
    Decoder decoder;
    ~Peer()
    {
        if (fd >= 0) close(fd);
    }
    void greet(uint8_t player)
    {
        Hello h;
        h.player = player;
        std::memcpy(h.program.data(), "KIVO v1.5", 9);
        std::memcpy(h.discId.data(), CdromId, strnlen(CdromId, DISC_BYTES));
        std::memcpy(h.discLabel.data(), CdromLabel, strnlen(CdromLabel, DISC_BYTES));
        write(encodeHello(h));
    }
    void write(const std::vector<uint8_t>& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    std::optional<Message> next()
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            if (auto m = decoder.next()) return m;
            if (decoder.failed() || std::chrono::steady_clock::now() > deadline) return std::nullopt;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            uint8_t buffer[512];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return std::nullopt;
            decoder.feed(buffer, size_t(n));
        }
    }
};

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

class RealNetTest : public PluginHostTest {
protected:
    void SetUp() override
    {
        PluginHostTest::SetUp();
        std::filesystem::create_symlink(KIVO_PLUGIN_DIR "/libkivo_net.so", pluginDir + "libkivo_net.so");
        configSetText(emuConfig.Net, "libkivo_net.so");
        CdromId[0] = CdromLabel[0] = 0;
    }
};

TEST_F(RealNetTest, PlayerOneSendsItsSettings)
{
    emuConfig.Xa = 1;
    emuConfig.Sio = 0;
    emuConfig.SpuIrq = 1;
    emuConfig.RCntFix = 1;
    emuConfig.PsxType = 1;
    emuConfig.Cpu = 1;
    const uint16_t port = freePort();
    ASSERT_EQ(pluginsLoad(), 0);
    ASSERT_EQ(netLib.NETsetOptions(("role = host\nport = " + std::to_string(port) + "\nwait = 20\n").c_str()), 0);
    std::vector<int32_t> received;
    std::thread peer([&] {
        Peer p;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            p.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in a = loopback(port);
            if (connect(p.fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) break;
            close(p.fd);
            p.fd = -1;
            std::this_thread::sleep_for(50ms);
        }
        p.greet(2);
        while (auto m = p.next()) {
            if (m->type == MessageType::Data && m->payload.size() == 4) {
                int32_t v;
                std::memcpy(&v, m->payload.data(), 4);
                received.push_back(v);
            }
            if (received.size() == 6) break;
        }
    });
    ASSERT_EQ(pluginsOpen(nullptr), 0);
    peer.join();
    EXPECT_EQ(emuConfig.netEnabled, 1);
    EXPECT_EQ(received, (std::vector<int32_t>{1, 0, 1, 1, 1, 1}));
    pluginsClose();
}

TEST_F(RealNetTest, PlayerTwoTakesTheSettingsAndTheBackend)
{
    emuConfig.Xa = 0;
    emuConfig.Cpu = 1;
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    socklen_t length = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    ASSERT_EQ(pluginsLoad(), 0);
    ASSERT_EQ(netLib.NETsetOptions(("role = connect\nport = " + std::to_string(ntohs(a.sin_port)) + "\n").c_str()), 0);
    EXPECT_EQ(netLib.NETqueryPlayer(), 2);
    std::thread host([&] {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) return;
        Peer peer;
        peer.fd = accept(listener, nullptr, nullptr);
        peer.greet(1);
        // Xa, Sio, SpuIrq, RCntFix, PsxType (PAL) and the recompiler.
        for (const int32_t v : {1, 1, 0, 1, 1, 0}) peer.write(encode(MessageType::Data, reinterpret_cast<const uint8_t*>(&v), 4));
        peer.next();   // this side's greeting; the rest is not awaited
    });
    BackendSpy spy;
    const CpuBackend* before = currentBackend;
    ASSERT_EQ(pluginsOpen(nullptr), 0);
    host.join();
    close(listener);
    EXPECT_EQ(emuConfig.netEnabled, 1);
    EXPECT_EQ(emuConfig.Xa, 1);
    EXPECT_EQ(emuConfig.Sio, 1);
    EXPECT_EQ(emuConfig.SpuIrq, 0);
    EXPECT_EQ(emuConfig.RCntFix, 1);
    EXPECT_EQ(emuConfig.PsxType, 1);
    EXPECT_EQ(rootCounters[3].rate, 620506u);   // the frame follows the received standard
    EXPECT_EQ(emuConfig.Cpu, 0);
    EXPECT_NE(currentBackend, before) << "the backend was not switched";
    pluginsClose();
}

// The front end's "Connecting..." window: what netStart asked of it.
struct WindowCalls {
    static inline int opens = 0, updates = 0, closes = 0, updatesWhileOpen = 0;
    static inline bool open = false;
};
const NetConnectingWindow kWindow = {
    [] {
        WindowCalls::opens++;
        WindowCalls::open = true;
    },
    []() PLUGIN_CALL {
        WindowCalls::updates++;
        if (WindowCalls::open) WindowCalls::updatesWhileOpen++;
    },
    [] {
        WindowCalls::closes++;
        WindowCalls::open = false;
    },
};

// The window is up while player 2 calls a host that answers only after a
// while, and is drawn meanwhile; the game itself never calls it.
TEST_F(RealNetTest, TheConnectingWindowIsDrawnWhileTheConnectionIsMade)
{
    const uint16_t port = freePort();
    ASSERT_EQ(pluginsLoad(), 0);
    ASSERT_EQ(netLib.NETsetOptions(("role = connect\nport = " + std::to_string(port) + "\n").c_str()), 0);
    // The host stays on the line until this side has exchanged its pads.
    std::atomic<bool> exchanged = false;
    std::thread host([&] {
        std::this_thread::sleep_for(400ms);
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const sockaddr_in a = loopback(port);
        if (bind(listener, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0) return;
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 20000) > 0) {
            Peer peer;
            peer.fd = accept(listener, nullptr, nullptr);
            peer.greet(1);
            for (const int32_t v : {0, 0, 0, 0, 0, 1})
                peer.write(encode(MessageType::Data, reinterpret_cast<const uint8_t*>(&v), 4));
            const uint8_t reply[] = {0x00, 0x41, 0x5A, 0xFF, 0xFF};
            peer.write(encodePad(0, reply, sizeof reply));
            peer.next();
            peer.next();   // this side's first pad exchange
            for (int waited = 0; !exchanged && waited < 500; waited++) std::this_thread::sleep_for(10ms);
        }
        close(listener);
    });
    netSetConnectingWindow(&kWindow);
    WindowCalls::opens = WindowCalls::updates = WindowCalls::closes = WindowCalls::updatesWhileOpen = 0;
    ASSERT_EQ(pluginsOpen(nullptr), 0);
    EXPECT_EQ(emuConfig.netEnabled, 1);
    EXPECT_EQ(WindowCalls::opens, 1);
    EXPECT_EQ(WindowCalls::closes, 1);
    EXPECT_GE(WindowCalls::updatesWhileOpen, 3) << "400 ms of waiting, drawn every 100 ms";
    EXPECT_EQ(WindowCalls::updates, WindowCalls::updatesWhileOpen);
    const int updates = WindowCalls::updates;
    uint8_t pad[40] = {0x00, 0x41, 0x5A, 0xFF, 0xFF};
    EXPECT_EQ(netLib.NETsendPadData(pad, 5), 0);
    EXPECT_EQ(netLib.NETrecvPadData(pad, 1), 5);
    exchanged = true;
    EXPECT_EQ(WindowCalls::updates, updates);
    host.join();
    netSetConnectingWindow(nullptr);
    pluginsClose();
}

// A host that goes before the settings arrive leaves network play off.
TEST_F(RealNetTest, SettingsThatDoNotArriveTurnNetworkPlayOff)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    socklen_t length = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    ASSERT_EQ(pluginsLoad(), 0);
    ASSERT_EQ(netLib.NETsetOptions(("role = connect\nport = " + std::to_string(ntohs(a.sin_port)) + "\n").c_str()), 0);
    std::thread host([&] {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) return;
        Peer peer;
        peer.fd = accept(listener, nullptr, nullptr);
        peer.greet(1);
        const int32_t v = 1;
        peer.write(encode(MessageType::Data, reinterpret_cast<const uint8_t*>(&v), 4));
        peer.next();
    });
    ASSERT_EQ(pluginsOpen(nullptr), 0);
    host.join();
    close(listener);
    EXPECT_EQ(emuConfig.netEnabled, 0);
    EXPECT_EQ(emuConfig.Xa, 1) << "what arrived is kept";
    pluginsClose();
}

}  // namespace
