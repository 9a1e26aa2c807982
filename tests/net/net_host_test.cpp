// The host's side of network play against Kivo's network library and a
// peer of the test's own: the information record as the library receives
// it, the settings exchange as player 1 and as player 2 (who then runs the
// CPU backend player 1 chose), and the "Connecting..." window meanwhile.
#include <SDL_keycode.h>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "backend_spy.h"
#include "bus/memory.h"
#include "bus/timers.h"
#include "frontend/commands.h"
#include "frontend/keys.h"
#include "net_protocol.h"
#include "plugin_fixture.h"
#include "run_program.h"
#include "stack_offset.h"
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

// The pause key pauses the other player too, and the menu keeps the game
// paused: each change reaches the library once, however the game stopped
// (P, Space, Escape) and went on (P, the next Run).
struct PauseCase {
    const char* name;
    std::vector<int32_t> keys;
    bool runAgain;   // the libraries are opened again afterwards, as Run does
    const char* calls;
};

TEST_F(NetHostTest, ThePauseKeyPausesBothPlayers)
{
    const PauseCase cases[] = {
        {"P, P", {SDLK_p, SDLK_p}, false, "NETpause\nNETresume\n"},
        {"P, P, P", {SDLK_p, SDLK_p, SDLK_p}, false, "NETpause\nNETresume\nNETpause\n"},
        {"Space, P, P", {SDLK_SPACE, SDLK_p, SDLK_p}, false, "NETpause\nNETresume\n"},
        {"P, Escape", {SDLK_p, SDLK_ESCAPE}, false, "NETpause\n"},
        {"P, Escape, Run", {SDLK_p, SDLK_ESCAPE}, true, "NETpause\nNETresume\n"},
        {"Escape, Run, P", {SDLK_ESCAPE, SDLK_p}, true, "NETpause\nNETresume\nNETpause\n"},
    };
    ASSERT_EQ(pluginsLoad(), 0);
    ASSERT_EQ(pluginsOpen(nullptr), 0);
    ASSERT_EQ(emuConfig.netEnabled, 1);
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        net.clear();
        running = 1;
        runState = 1;
        for (int32_t key : c.keys) {
            keyPressed(key);
            if (key == SDLK_ESCAPE && c.runAgain) {
                ASSERT_EQ(pluginsOpen(nullptr), 0);
                running = 1;
                runState = 1;
            }
        }
        EXPECT_EQ(net.calls(), c.calls);
        // Back to a running game for the next case.
        if (!running) ASSERT_EQ(pluginsOpen(nullptr), 0);
        else if (runState != 1) keyPressed(SDLK_p);
    }
    running = 0;
    runState = 1;
    cpuClearStop();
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

// The test's player 1: listens on the loopback port given (0: any free
// one); serve() takes the call, greets, sends the settings given and, when
// asked, its first pad reply.
struct FakeHost {
    explicit FakeHost(uint16_t wanted = 0)
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a = loopback(wanted);
        socklen_t length = sizeof a;
        if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener, 1) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port = ntohs(a.sin_port);
    }
    ~FakeHost() { close(listener); }
    void serve(const std::vector<int32_t>& settings, bool withPad, const std::atomic<bool>* until = nullptr)
    {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) return;
        Peer peer;
        peer.fd = accept(listener, nullptr, nullptr);
        peer.greet(1);
        for (const int32_t v : settings) peer.write(encode(MessageType::Data, reinterpret_cast<const uint8_t*>(&v), 4));
        const uint8_t reply[] = {0x00, 0x41, 0x5A, 0xFF, 0xFF};
        if (withPad) peer.write(encodePad(0, reply, sizeof reply));
        peer.next();                // this side's greeting
        if (withPad) peer.next();   // and its first pad exchange
        for (int waited = 0; until && !*until && waited < 500; waited++) std::this_thread::sleep_for(10ms);
    }
    int listener = -1;
    uint16_t port = 0;
};

std::string connectLines(uint16_t port) { return "role = connect\nport = " + std::to_string(port) + "\n"; }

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
    FakeHost fake;
    ASSERT_NE(fake.port, 0);
    ASSERT_EQ(pluginsLoad(), 0);
    ASSERT_EQ(netLib.NETsetOptions(connectLines(fake.port).c_str()), 0);
    EXPECT_EQ(netLib.NETqueryPlayer(), 2);
    // Xa, Sio, SpuIrq, RCntFix, PsxType (PAL) and the recompiler.
    std::thread host([&] { fake.serve({1, 1, 0, 1, 1, 0}, false); });
    BackendSpy spy;
    const CpuBackend* before = currentBackend;
    ASSERT_EQ(pluginsOpen(nullptr), 0);
    host.join();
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
void PLUGIN_CALL windowUpdate()
{
    WindowCalls::updates++;
    if (WindowCalls::open) WindowCalls::updatesWhileOpen++;
}
const NetConnectingWindow kWindow = {
    [] {
        WindowCalls::opens++;
        WindowCalls::open = true;
    },
    windowUpdate,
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
    ASSERT_EQ(netLib.NETsetOptions(connectLines(port).c_str()), 0);
    // The host stays on the line until this side has exchanged its pads.
    std::atomic<bool> exchanged = false;
    std::thread host([&] {
        std::this_thread::sleep_for(400ms);
        FakeHost late(port);
        late.serve({0, 0, 0, 0, 0, 1}, true, &exchanged);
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
    // A pad exchange never draws the window.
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
    FakeHost fake;
    ASSERT_EQ(pluginsLoad(), 0);
    ASSERT_EQ(netLib.NETsetOptions(connectLines(fake.port).c_str()), 0);
    std::thread host([&] { fake.serve({1}, false); });
    ASSERT_EQ(pluginsOpen(nullptr), 0);
    host.join();
    EXPECT_EQ(emuConfig.netEnabled, 0);
    EXPECT_EQ(emuConfig.Xa, 1) << "what arrived is kept";
    pluginsClose();
}

// The IA-32 code calls host routines on the stack its pushes leave, off
// the 16-byte boundary, and a guest store reaches the pad exchange and the
// connection's loss from there; whatever the library calls (SDL, which
// keeps SSE values on the stack, and here the wait callback) gets the
// stack aligned again. The x86-64 code calls as the ABI wants.
struct EnteredOffset {
    static inline size_t worst = 0;
    static inline int calls = 0;
    static inline PluginLong opened = 0;
};
__attribute__((noinline)) void PLUGIN_CALL recordStackOffset()
{
    const size_t offset = STACK_OFFSET_AT_CALL();
    EnteredOffset::worst = std::max(EnteredOffset::worst, offset);
    EnteredOffset::calls++;
}
void openLibrary() { EnteredOffset::opened = netLib.NETopen(nullptr); }

TEST_F(RealNetTest, TheLibraryCallsOutOnAnAlignedStackHoweverItIsEntered)
{
    const std::vector<size_t> offsets = sizeof(void*) == 4 ? std::vector<size_t>{0, 4, 8, 12} : std::vector<size_t>{0};
    ASSERT_EQ(pluginsLoad(), 0);
    for (const size_t offset : offsets) {
        SCOPED_TRACE(offset);
        const uint16_t port = freePort();
        ASSERT_EQ(netLib.NETsetOptions(("role = host\nport = " + std::to_string(port) + "\nwait = 20\n").c_str()), 0);
        netLib.NETsetWaitCallback(recordStackOffset);
        EnteredOffset::worst = 0;
        EnteredOffset::calls = 0;
        // A caller that hangs up at once: the host waits for it, then
        // tells the user the connection is gone.
        std::thread caller([&] {
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (std::chrono::steady_clock::now() < deadline) {
                const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_in a = loopback(port);
                const bool reached = connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
                close(fd);
                if (reached) return;
                std::this_thread::sleep_for(20ms);
            }
        });
        callWithStackOffset(openLibrary, offset);
        caller.join();
        EXPECT_EQ(EnteredOffset::opened, -1);
        EXPECT_GE(EnteredOffset::calls, 1);
        EXPECT_EQ(EnteredOffset::worst, 0u) << "called out " << EnteredOffset::worst << " bytes off the boundary";
        netLib.NETsetWaitCallback(nullptr);
        netLib.NETclose();
    }
}

}  // namespace
