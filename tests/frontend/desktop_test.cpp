// The desktop under a virtual X server, driven as a user drives it: key
// presses and mouse clicks through xdotool, pictures of the window (Ctrl+F12
// writes snap/uiNNN.png) compared with reviewed references. A full first
// run through the dialogs, the menu -> Run EXE -> Escape -> menu round trip,
// the CPU and memory card dialogs, and the start without a display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "png_read.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kPlay = std::string(KIVO_BUILD_DIR) + "/kivo-play";
const std::string kReferences = std::string(KIVO_SOURCE_DIR) + "/tests/frontend/references/";
const std::string kDemo = std::string(KIVO_GUEST_DIR) + "/demo.exe";
const std::string kNetPads = std::string(KIVO_GUEST_DIR) + "/net_pads.exe";

// Menu and button places in the 960 x 640 window, from the references.
struct Point {
    int x, y;
};
constexpr Point kFileMenu{20, 8}, kRunExe{35, 67}, kExit{25, 126};
constexpr Point kConfigMenu{173, 8}, kGraphicsItem{155, 54}, kCpuItem{140, 147}, kCardsItem{165, 164};
constexpr Point kCdromItem{148, 88}, kNetPlayItem{150, 126};
// In the NetPlay dialog: its list, the network library in it, OK.
constexpr Point kNetPlayList{350, 315}, kNetPlayLibrary{300, 354}, kNetPlayOk{240, 363};
// In the GPU library's own settings dialog (420 x 190) and the CD-ROM
// library's (520 x 150).
constexpr Point kSmoothBox{18, 58}, kGpuOk{58, 134}, kImageBox{250, 32}, kCdrOk{58, 88};
constexpr Point kBrowserName{260, 547}, kBrowserOpen{115, 570};
constexpr Point kConfigurationOk{260, 464}, kManagerOk{99, 524};

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int outFd = -1)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> all;
    for (char** e = environ; *e; e++) all.push_back(*e);
    all.insert(all.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : all) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
        posix_spawn_file_actions_adddup2(&actions, outFd, 2);
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or -1 when the process did not end within the time.
int waitFor(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(20ms);
    }
    return -1;
}

class Desktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One desktop test at a time on the machine: X servers started at
        // the same moment can pick the same display, and the windows of two
        // tests must never be taken for each other.
        lock_ = open("/tmp/kivo-desktop-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(lock_, 0);
        ASSERT_EQ(flock(lock_, LOCK_EX), 0);
        char templ[] = "/tmp/kivo-desktop-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const std::string fd = std::to_string(fds[1]);
        xvfb_ = spawn({"Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {});
        ASSERT_GT(xvfb_, 0) << "Xvfb could not be started";
        close(fds[1]);
        char number[16] = {};
        ssize_t got;
        do got = read(fds[0], number, sizeof number - 1);
        while (got < 0 && errno == EINTR);
        close(fds[0]);
        ASSERT_GT(got, 0) << "Xvfb gave no display";
        display_ = ":" + std::string(number, size_t(got - (number[got - 1] == '\n' ? 1 : 0)));
    }

    void TearDown() override
    {
        if (kivo_ > 0) {
            kill(kivo_, SIGKILL);
            waitFor(kivo_, 5s);
        }
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitFor(xvfb_, 5s);
        }
        fs::remove_all(dir_);
        if (lock_ >= 0) close(lock_);
    }

    std::vector<std::string> env() const
    {
        // The X and sound client libraries keep a few allocations to the end.
        return {"DISPLAY=" + display_, "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};
    }

    void start(std::vector<std::string> args = {})
    {
        args.insert(args.begin(), {kPlay, "--data-dir", dir_});
        const int log = open((dir_ + ".log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        kivo_ = spawn(args, env(), log);
        close(log);
        ASSERT_GT(kivo_, 0);
        for (int i = 0; i < 500 && window().empty(); i++) std::this_thread::sleep_for(40ms);
        ASSERT_FALSE(window().empty()) << log_();
    }

    std::string log_() const
    {
        std::ifstream in(dir_ + ".log");
        return {std::istreambuf_iterator<char>(in), {}};
    }

    int xdotool(std::vector<std::string> args, std::string* out = nullptr)
    {
        args.insert(args.begin(), "xdotool");
        const std::string file = dir_ + ".xdo";
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const pid_t pid = spawn(args, {"DISPLAY=" + display_}, fd);
        close(fd);
        const int r = waitFor(pid, 20s);
        if (out) {
            std::ifstream in(file);
            *out = {std::istreambuf_iterator<char>(in), {}};
        }
        return r;
    }

    // The main window is "KIVO" or "KIVO - game"; the search ignores case, so
    // a bare "^KIVO" would also take a library's own "Kivo ..." window.
    static constexpr const char* kMainWindow = "^KIVO( - .*)?$";

    std::string window(const std::string& name = kMainWindow)
    {
        std::string out;
        xdotool({"search", "--name", name}, &out);
        return out.substr(0, out.find('\n'));
    }

    // Waits until the window's title is exactly title.
    bool waitForTitle(const std::string& title)
    {
        for (int i = 0; i < 500; i++) {
            const std::string w = window();
            std::string name;
            if (!w.empty() && xdotool({"getwindowname", w}, &name) == 0 && name == title + "\n") return true;
            std::this_thread::sleep_for(40ms);
        }
        return false;
    }

    // Sends to the window found by name, looking again when the one found is
    // gone by the time the event reaches it (a window can be made anew, as
    // when the libraries are loaded again after the configuration).
    int toWindow(std::vector<std::string> args, const std::string& name = kMainWindow)
    {
        int r = -1;
        for (int attempt = 0; attempt < 5 && r != 0; attempt++) {
            if (attempt) std::this_thread::sleep_for(200ms);
            std::vector<std::string> call = {args[0], "--window", window(name)};
            call.insert(call.end(), args.begin() + 1, args.end());
            r = xdotool(call);
        }
        return r;
    }

    void key(const std::string& k) { ASSERT_EQ(toWindow({"key", k}), 0); settle(); }
    // The pointer rests on the place for a few frames before the click, as
    // a hand's does: ImGui finds what is under it from the frame before.
    void click(Point p, const std::string& in = kMainWindow)
    {
        ASSERT_EQ(toWindow({"mousemove", std::to_string(p.x), std::to_string(p.y)}, in), 0);
        std::this_thread::sleep_for(150ms);
        ASSERT_EQ(xdotool({"click", "1"}), 0);
        settle();
    }
    void type(const std::string& text) { ASSERT_EQ(xdotool({"type", "--delay", "10", text}), 0); settle(); }
    // A few frames for the window to follow.
    static void settle() { std::this_thread::sleep_for(400ms); }

    // Takes a picture of the window and compares it with the reference:
    // equal but for small differences of colour on a few pixels. A busy
    // machine may show a frame late, so a differing picture is taken again.
    void expectPicture(const std::string& name)
    {
        const std::string reference = kReferences + name + ".png";
        size_t differing = 0, limit = 0;
        std::string shot;
        for (int attempt = 0; attempt < 4; attempt++) {
            // Dialogs fade the window behind them in over a few frames.
            std::this_thread::sleep_for(600ms * (attempt + 1));
            shot = takePicture();
            int w = 0, h = 0, rw = 0, rh = 0;
            std::vector<uint8_t> got, want;
            ASSERT_EQ(pngRead(shot.c_str(), w, h, got), 0) << shot;
            if (std::getenv("KIVO_UPDATE_REFERENCES"))
                fs::copy_file(shot, reference, fs::copy_options::overwrite_existing);
            ASSERT_EQ(pngRead(reference.c_str(), rw, rh, want), 0) << reference;
            ASSERT_EQ(w, rw);
            ASSERT_EQ(h, rh);
            differing = 0;
            limit = got.size() / 3 / 200;
            for (size_t i = 0; i < got.size(); i += 3) {
                int d = 0;
                for (size_t c = 0; c < 3; c++) d = std::max(d, std::abs(int(got[i + c]) - int(want[i + c])));
                if (d > 24) differing++;
            }
            if (differing <= limit) return;
        }
        ADD_FAILURE() << name << ": " << differing << " pixels differ; see " << shot;
    }

    // Ctrl+F12: the window's picture in snap/uiNNN.png.
    std::string takePicture()
    {
        char name[32];
        std::snprintf(name, sizeof name, "/snap/ui%03d.png", ++shots_);
        const std::string shot = dir_ + name;
        key("ctrl+F12");
        for (int i = 0; i < 200 && !fs::exists(shot); i++) std::this_thread::sleep_for(50ms);
        return shot;
    }

    int exitStatus()
    {
        const int r = waitFor(kivo_, 30s);
        if (r >= 0) kivo_ = -1;
        return r;
    }

    void writeSettings()
    {
        std::ofstream out(dir_ + "/Kivo.cfg");
        out << "Bios = \"HLE\"\nGpu = \"libkivo_gpu.so\"\nSpu = \"libkivo_spu.so\"\nCdr = \"libkivo_cdr.so\"\n"
               "Pad1 = \"libkivo_pad.so\"\nPad2 = \"libkivo_pad.so\"\nMcd1 = \"memcards/Mcd001.mcr\"\n"
               "Mcd2 = \"memcards/Mcd002.mcr\"\nPluginsDir = \"" KIVO_PLUGIN_DIR "/\"\nBiosDir = \"Bios/\"\n"
               "Lang = \"English\"\nCpu = 1\n";
    }

    std::string dir_, display_;
    pid_t xvfb_ = -1, kivo_ = -1;
    int lock_ = -1;
    int shots_ = 0;
};

// "Kivo needs to be configured", the configuration dialog, the memory card
// manager, "Kivo now will quit, restart it"; then the settings run a game.
TEST_F(Desktop, AFirstRunConfiguresThroughTheDialogs)
{
    start();
    expectPicture("first_run_message");
    key("Return");
    expectPicture("configuration");
    click(kConfigurationOk);
    expectPicture("memory_cards_first_run");
    click(kManagerOk);
    expectPicture("restart_message");
    key("Return");
    EXPECT_EQ(exitStatus(), 0) << log_();

    std::ifstream in(dir_ + "/Kivo.cfg");
    const std::string settings{std::istreambuf_iterator<char>(in), {}};
    for (const char* line : {"Gpu = \"libkivo_gpu.so\"", "Pad2 = \"libkivo_pad.so\"", "Bios = \"HLE\"",
                             "Mcd1 = \"memcards/Mcd001.mcr\"", "PsxAuto = 1"})
        EXPECT_NE(settings.find(line), std::string::npos) << line << "\n" << settings;
    EXPECT_TRUE(fs::exists(dir_ + "/memcards/Mcd002.mcr"));

    start({kDemo});
    EXPECT_TRUE(waitForTitle("KIVO - demo")) << log_();
    key("Escape");
    EXPECT_TRUE(waitForTitle("KIVO"));
}

// A first start with a game to play writes the default settings and plays.
TEST_F(Desktop, AFirstRunWithAGameWritesTheDefaultsAndPlaysIt)
{
    start({"--console", kDemo});
    EXPECT_TRUE(waitForTitle("KIVO - demo")) << log_();
    EXPECT_NE(log_().find("first run: wrote the default settings"), std::string::npos) << log_();
    std::ifstream in(dir_ + "/Kivo.cfg");
    const std::string settings{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(settings.find("Cdr = \"libkivo_cdr.so\""), std::string::npos) << settings;
    key("Escape");
    EXPECT_TRUE(waitForTitle("KIVO"));
}

// The playback build says that a movie takes over the first pad.
TEST_F(Desktop, APlaybackRunSaysItPlaysTheMovie)
{
    writeSettings();
    std::ofstream(dir_ + "/movie.txt") << "0000000000000000\n";
    start({"--console", kDemo});
    ASSERT_TRUE(waitForTitle("KIVO - demo")) << log_();
    EXPECT_NE(log_().find("playing back movie.txt"), std::string::npos) << log_();
    EXPECT_NE(log_().find("Playing back movie.txt"), std::string::npos) << log_();   // the console's copy
}

TEST_F(Desktop, MenuRunExeEscapeAndBackToTheMenu)
{
    writeSettings();
    start();
    ASSERT_TRUE(waitForTitle("KIVO"));
    expectPicture("main_window");
    click(kFileMenu);
    expectPicture("file_menu");
    click(kRunExe);
    click(kBrowserName);
    type(kDemo);
    click(kBrowserOpen);
    ASSERT_TRUE(waitForTitle("KIVO - demo")) << log_();
    key("Escape");
    ASSERT_TRUE(waitForTitle("KIVO"));
    expectPicture("main_window");
    // The game is in the recent games now; Exit ends the program.
    click(kFileMenu);
    click(kExit);
    EXPECT_EQ(exitStatus(), 0) << log_();
}

TEST_F(Desktop, CpuAndMemoryCardDialogs)
{
    writeSettings();
    start();
    click(kConfigMenu);
    click(kCpuItem);
    expectPicture("cpu_dialog");
    key("Escape");
    click(kConfigMenu);
    click(kCardsItem);
    expectPicture("memory_cards");
}

// Configuration -> Graphics opens the bundled GPU library's own dialog,
// whose OK writes gpu.cfg.
TEST_F(Desktop, TheGpuLibraryHasASettingsDialog)
{
    writeSettings();
    start();
    click(kConfigMenu);
    click(kGraphicsItem);
    for (int i = 0; i < 100 && window("^Kivo GPU settings$").empty(); i++) std::this_thread::sleep_for(50ms);
    ASSERT_FALSE(window("^Kivo GPU settings$").empty());
    click(kSmoothBox, "^Kivo GPU settings$");
    click(kGpuOk, "^Kivo GPU settings$");
    std::ifstream in(dir_ + "/gpu.cfg");
    const std::string cfg{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(cfg.find("filtering = 1"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("scale = 2"), std::string::npos) << cfg;
    EXPECT_TRUE(window("^Kivo GPU settings$").empty());
    expectPicture("main_window");
}

// Configuration -> CD-ROM opens the CD image library's dialog, whose OK
// names the image in cdr.cfg.
TEST_F(Desktop, TheCdromLibraryHasASettingsDialog)
{
    writeSettings();
    start();
    click(kConfigMenu);
    click(kCdromItem);
    const std::string name = "^Kivo CD-ROM image settings$";
    for (int i = 0; i < 100 && window(name).empty(); i++) std::this_thread::sleep_for(50ms);
    ASSERT_FALSE(window(name).empty());
    click(kImageBox, name);
    type("/games/disc.cue");
    click(kCdrOk, name);
    std::ifstream in(dir_ + "/cdr.cfg");
    const std::string cfg{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(cfg.find("Image = /games/disc.cue\n"), std::string::npos) << cfg;
    EXPECT_TRUE(window(name).empty());
}

// Configuration -> NetPlay lists the network libraries; OK names the one
// chosen in the settings.
TEST_F(Desktop, TheNetPlayDialogChoosesTheNetworkLibrary)
{
    writeSettings();
    start();
    click(kConfigMenu);
    click(kNetPlayItem);
    expectPicture("netplay_dialog");
    click(kNetPlayList);
    expectPicture("netplay_list");
    click(kNetPlayLibrary);
    click(kNetPlayOk);
    std::ifstream in(dir_ + "/Kivo.cfg");
    const std::string settings{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(settings.find("Net = \"libkivo_net.so\""), std::string::npos) << settings;
    expectPicture("main_window");
}

// --netplay with a windowed game: the "Connecting..." window turns while
// player 2 is awaited, a player 2 without a window plays along, and when it
// leaves the game "Connection closed" brings the menu back.
TEST_F(Desktop, NetworkPlayConnectsAndReturnsToTheMenuWhenTheOtherLeaves)
{
    writeSettings();
    start({"--netplay", "host:0", kNetPads});
    std::string port;
    for (int i = 0; i < 250 && port.empty(); i++) {
        const std::string log = log_();
        const size_t at = log.find("waiting for player 2 on 127.0.0.1 port ");
        if (at != std::string::npos) port = log.substr(at + 39, log.find('\n', at) - at - 39);
        else std::this_thread::sleep_for(40ms);
    }
    ASSERT_FALSE(port.empty()) << log_();
    expectPicture("connecting");

    const std::string peerDir = dir_ + "/player2";
    fs::create_directories(peerDir);
    const int log = open((dir_ + ".peer").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t peer = spawn({kPlay, "--headless", "--data-dir", peerDir, "--plugins", KIVO_PLUGIN_DIR, "--netplay",
                              "connect", "127.0.0.1:" + port, "--exe", kNetPads, "--frames", "240"},
                             env(), log);
    close(log);
    ASSERT_GT(peer, 0);
    EXPECT_TRUE(waitForTitle("KIVO - net_pads")) << log_();
    EXPECT_EQ(waitFor(peer, 60s), 0);
    // The library says why; then the front end's box.
    for (int i = 0; i < 250 && log_().find("the connection is lost") == std::string::npos; i++)
        std::this_thread::sleep_for(40ms);
    EXPECT_NE(log_().find("the connection is lost: the other player left the game"), std::string::npos) << log_();
    expectPicture("connection_closed");
    key("Return");
    EXPECT_TRUE(waitForTitle("KIVO")) << log_();
}

TEST(DesktopWithoutDisplay, SaysSoAndFails)
{
    char templ[] = "/tmp/kivo-nodisplay-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    const std::string log = std::string(templ) + "/out";
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid = spawn({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", kPlay, "--data-dir", templ}, {}, fd);
    close(fd);
    const int status = waitFor(pid, 30s);
    if (status < 0) kill(pid, SIGKILL), waitFor(pid, 5s);
    EXPECT_EQ(status, 1);
    std::ifstream in(log);
    const std::string out{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(out.find("no display could be opened"), std::string::npos) << out;
    fs::remove_all(templ);
}

}  // namespace
