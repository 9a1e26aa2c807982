// The network library's exports: player 1 hosts a game over TCP, player 2
// connects to it, and both exchange their controllers' replies at every
// poll. The settings come from net.cfg in the data directory, overridden by
// what the command line hands to NETsetOptions.
#include <SDL.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "library_report.h"
#include "net_protocol.h"
#include "net_session.h"
#include "net_settings.h"
#include "platform/files.h"
#include "plugin_interface.h"

namespace {

using namespace kivo_net;

// Stands in front of each console line and is the title of the message boxes and reports.
constexpr const char* kTitle = "Kivo network play";
// sendPad is told it may read this many bytes, 2,097,152, so the memory the host passes in NetInfo
// must be at least that long.
constexpr size_t kRamBytes = 2 * 1024 * 1024;

// The state the exports share. A session, once made, stays here after its connection is lost, so
// that lost() can still read its error; NETclose, NETshutdown or the next successful connection in
// NETopen lets it go.
struct Library {
    NetSettings settings;
    std::string overrides;   // lines of NETsetOptions, applied over the file
    // Filled in two places: NETsetInfo writes the program and disc texts, NETopen the player
    // number. Version and delay keep their defaults.
    Hello hello;
    // Borrowed from the host, null until NETsetInfo provides it.
    const uint8_t* ram = nullptr;
    std::unique_ptr<Session> session;
    bool reported = false;   // the end of this session has been told
    WaitHook waitCallback = nullptr;
};

Library& library()
{
    // Built at the first call, so an export can be called at any time without depending on the
    // order in which static objects are initialised.
    static Library lib;
    return lib;
}

// Failures go where the user looks: a message box while windows are shown,
// else standard error.
void tell(const std::string& text)
{
    // SDL returns 0 when the box was shown; any other result falls through to standard error, so
    // the text is not lost.
    if (SDL_WasInit(SDL_INIT_VIDEO) &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kTitle, text.c_str(), nullptr) == 0)
        return;
    std::fprintf(stderr, "%s: %s\n", kTitle, text.c_str());
    std::fflush(stderr);
}

// The progress of the connection, for whoever watches the run.
void note(const std::string& text)
{
    std::printf("%s: %s\n", kTitle, text.c_str());
    // Standard output may be buffered when it goes to a pipe or a file; the flush lets a watcher
    // see the line while the connection is still being waited for.
    std::fflush(stdout);
}

// One line per problem, each led by the settings file's name. No problems give an empty string,
// which NETtest relies on to recognise success.
std::string problemText(const std::vector<std::string>& problems)
{
    std::string text;
    for (const std::string& p : problems) text += std::string(SETTINGS_FILE) + " " + p + "\n";
    return text;
}

// The file is read first and the override lines are parsed into the same settings, so they win.
// Problems from both sources end up in the one list.
NetSettings currentSettings(std::vector<std::string>& problems)
{
    NetSettings s = loadSettings(SETTINGS_FILE, problems);
    parseSettings(library().overrides, s, problems);
    return s;
}

// A failed call ends the session; its reason is told once.
PluginLong lost()
{
    Library& lib = library();
    // Without a session there is nothing to tell, and the caller just gets -1. The flag keeps a
    // host that goes on polling after the loss from raising a message at every poll.
    if (lib.session && !lib.reported) {
        lib.reported = true;
        tell("the connection is lost: " + lib.session->error());
    }
    return -1;
}

// The host's wait callback runs while the connection is made and the
// settings travel; a pad exchange never calls out.
struct Waiting {
    // Tied to a scope, so the hook is taken away again on every return path, early failures
    // included. The callback is read here, so one set later counts from the next call.
    Waiting() { setWaitHook(library().waitCallback); }
    ~Waiting() { setWaitHook(nullptr); }
};

// Null both when no session is open and when its connection is lost, so the exports need a single
// check for the two cases.
Session* session()
{
    Session* s = library().session.get();
    return s && !s->lost() ? s : nullptr;
}

template <size_t N>
void copyField(std::array<char, N>& to, const char* from)
{
    // The whole field is cleared first because helloMismatch compares complete arrays: bytes left
    // from a longer earlier name would make equal names differ. A text of N characters or more
    // fills the field and leaves no terminating zero.
    to = {};
    std::memcpy(to.data(), from, strnlen(from, N));
}

// Gives the connected socket, or an invalid one on failure. The address means two things: for
// player 2 it is the machine to call, for player 1 the local address to listen on.
Socket connectPeer(const NetSettings& s, std::string& error)
{
    // Fixed once, before either role starts, so waitSeconds limits the whole attempt and not each
    // step of it.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(s.waitSeconds);
    if (!s.host) {
        note("calling player 1 at " + s.address + " port " + std::to_string(s.port));
        return connectBefore(s.address, s.port, deadline, error);
    }
    const Socket listening = listenOn(s.address, s.port, error);
    if (!listening.valid()) return Socket();
    note("waiting for player 2 on " + s.address + " port " + std::to_string(boundPort(listening)));
    return acceptBefore(listening, deadline, error);
}

}  // namespace

PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibType() { return PSE_LT_NET; }
PLUGIN_EXPORT const char* PLUGIN_CALL PSEgetLibName() { return "Kivo network play (TCP)"; }
PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibVersion() { return pluginVersion(2, 1, 0); }
PLUGIN_CHECK_EXPORT(PSEgetLibType);
PLUGIN_CHECK_EXPORT(PSEgetLibName);
PLUGIN_CHECK_EXPORT(PSEgetLibVersion);

// Problems in the settings are only printed and do not make this fail; NETopen reads the settings
// again and refuses to start on them.
PLUGIN_EXPORT PluginLong PLUGIN_CALL NETinit()
{
    std::vector<std::string> problems;
    library().settings = currentSettings(problems);
    if (!problems.empty()) std::fprintf(stderr, "%s", problemText(problems).c_str());
    return 0;
}
PLUGIN_CHECK_EXPORT(NETinit);

PLUGIN_EXPORT PluginLong PLUGIN_CALL NETshutdown()
{
    // The override lines go too, so options from NETsetOptions have to be given again after a
    // shutdown.
    Library& lib = library();
    lib.session.reset();
    lib.overrides.clear();
    lib.ram = nullptr;
    lib.waitCallback = nullptr;
    return 0;
}
PLUGIN_CHECK_EXPORT(NETshutdown);

// Runs in three stages, settings, connection, greeting, and each failure is told here before -1 is
// returned. NETsetInfo has to come first, since the greeting uses the texts it stored.
PLUGIN_EXPORT PluginLong PLUGIN_CALL NETopen(WindowHandle)
{
    const Waiting waiting;
    Library& lib = library();
    std::vector<std::string> problems;
    // Read again, so that edits made to the file since NETinit take effect.
    lib.settings = currentSettings(problems);
    const std::string problem = settingsProblem(lib.settings);
    if (!problems.empty() || !problem.empty()) {
        tell("network play cannot start:\n" + problemText(problems) + problem);
        return -1;
    }
    std::string error;
    Socket peer = connectPeer(lib.settings, error);
    if (!peer.valid()) {
        tell("network play cannot start: " + error);
        return -1;
    }
    // Set before greet, because each side checks that the other has the opposite number.
    lib.hello.player = lib.settings.host ? 1 : 2;
    lib.session = std::make_unique<Session>(std::move(peer), lib.hello.player);
    lib.reported = false;
    if (!lib.session->greet(lib.hello)) {
        // The refusal is told right here; marking it reported keeps lost() from telling it a
        // second time.
        lib.reported = true;
        tell("network play refused: " + lib.session->error());
        return -1;
    }
    note("playing as player " + std::to_string(lib.hello.player));
    return 0;
}
PLUGIN_CHECK_EXPORT(NETopen);

PLUGIN_EXPORT PluginLong PLUGIN_CALL NETclose()
{
    Library& lib = library();
    // Only a live connection is taken leave of; a lost one is simply dropped. Closing with no
    // session open succeeds as well.
    if (Session* s = session()) s->leave();
    lib.session.reset();
    return 0;
}
PLUGIN_CHECK_EXPORT(NETclose);

PLUGIN_EXPORT PluginLong PLUGIN_CALL NETsendData(void* buffer, int32_t count, int32_t)
{
    const Waiting waiting;
    Session* s = session();
    // The count is checked before the cast, as a negative one would turn into a huge size_t.
    // Success returns the full count, never a part of it.
    if (!s || !buffer || count <= 0 || !s->sendData(static_cast<const uint8_t*>(buffer), size_t(count))) return lost();
    return count;
}
PLUGIN_CHECK_EXPORT(NETsendData);

PLUGIN_EXPORT PluginLong PLUGIN_CALL NETrecvData(void* buffer, int32_t count, int32_t)
{
    const Waiting waiting;
    Session* s = session();
    if (!s || !buffer || count <= 0 || !s->receiveData(static_cast<uint8_t*>(buffer), size_t(count))) return lost();
    return count;
}
PLUGIN_CHECK_EXPORT(NETrecvData);

PLUGIN_EXPORT PluginLong PLUGIN_CALL NETsendPadData(void* buffer, int32_t count)
{
    Session* s = session();
    if (!s || !buffer || count <= 0) return lost();
    const uint8_t* ram = library().ram;
    // Before NETsetInfo has supplied the RAM, a null pointer goes with size 0, so the two always
    // agree.
    if (!s->sendPad(static_cast<const uint8_t*>(buffer), size_t(count), ram, ram ? kRamBytes : 0)) return lost();
    return 0;
}
PLUGIN_CHECK_EXPORT(NETsendPadData);

// No buffer length is passed, so the caller must provide room for a whole reply. A negative result
// becomes -1 through lost(); anything else is returned unchanged.
PLUGIN_EXPORT PluginLong PLUGIN_CALL NETrecvPadData(void* buffer, int32_t player)
{
    Session* s = session();
    if (!s || !buffer) return lost();
    const long n = s->receivePad(player, static_cast<uint8_t*>(buffer));
    return n < 0 ? lost() : PluginLong(n);
}
PLUGIN_CHECK_EXPORT(NETrecvPadData);

PLUGIN_EXPORT PluginLong PLUGIN_CALL NETqueryPlayer()
{
    Library& lib = library();
    // An open session knows its own number; before that the settings answer, so the host can ask
    // between NETinit and NETopen.
    if (lib.session) return lib.session->player();
    return lib.settings.host ? 1 : 2;
}
PLUGIN_CHECK_EXPORT(NETqueryPlayer);

PLUGIN_EXPORT PluginLong PLUGIN_CALL NETpause()
{
    // Quietly: a peer that already left is told at the next exchange.
    Session* s = session();
    return s && s->pause() ? 0 : -1;
}
PLUGIN_CHECK_EXPORT(NETpause);

// Like NETpause, this answers -1 without showing a message.
PLUGIN_EXPORT PluginLong PLUGIN_CALL NETresume()
{
    Session* s = session();
    return s && s->resume() ? 0 : -1;
}
PLUGIN_CHECK_EXPORT(NETresume);

// The texts are copied, but the RAM is kept as a pointer: it must stay valid until NETshutdown or
// the next NETsetInfo.
PLUGIN_EXPORT void PLUGIN_CALL NETsetInfo(NetInfo* info)
{
    if (!info) return;
    Library& lib = library();
    copyField(lib.hello.program, info->emuName);
    copyField(lib.hello.discId, info->cdromId);
    copyField(lib.hello.discLabel, info->cdromLabel);
    lib.ram = static_cast<const uint8_t*>(info->psxMem);
}
PLUGIN_CHECK_EXPORT(NETsetInfo);

PLUGIN_EXPORT void PLUGIN_CALL NETkeypressed(int32_t) {}
PLUGIN_CHECK_EXPORT(NETkeypressed);

PLUGIN_EXPORT PluginLong PLUGIN_CALL NETconfigure()
{
    std::vector<std::string> problems;
    const NetSettings s = loadSettings(SETTINGS_FILE, problems);
    std::string text;
    // The file is written only when none exists, so a user's edits are not overwritten. The values
    // shown leave out the NETsetOptions lines.
    if (fileExists(SETTINGS_FILE)) {
        text = "The settings from " + std::string(SETTINGS_FILE) + " in the data directory:\n";
    } else if (saveSettings(SETTINGS_FILE, s) == 0) {
        text = "The settings, now in " + std::string(SETTINGS_FILE) + " in the data directory for editing:\n";
    } else {
        text = "The settings (" + std::string(SETTINGS_FILE) + " could not be written):\n";
    }
    libraryReport(kTitle, problemText(problems) + text + "\n" + formatSettings(s));
    return 0;
}
PLUGIN_CHECK_EXPORT(NETconfigure);

// Fails when the settings cannot be used or this machine has no TCP.
PLUGIN_EXPORT PluginLong PLUGIN_CALL NETtest()
{
    std::vector<std::string> problems;
    const NetSettings s = loadSettings(SETTINGS_FILE, problems);
    std::string problem = problemText(problems) + settingsProblem(s);
    const Socket probe(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const Socket probe6(socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // One address family is enough: a machine with only IPv6 passes.
    if (!probe.valid() && !probe6.valid()) problem += "this machine cannot open TCP connections\n";
    if (problem.empty()) return 0;
    libraryReport(kTitle, problem);
    return -1;
}
PLUGIN_CHECK_EXPORT(NETtest);

PLUGIN_EXPORT void PLUGIN_CALL NETabout()
{
    libraryReport(kTitle, "Kivo's network library: two players over TCP (IPv4 or IPv6). Player 1 hosts, player 2 "
                          "connects; both machines run the same game on the same input, " +
                              std::to_string(INPUT_DELAY) + " pad polls after it is pressed.");
}
PLUGIN_CHECK_EXPORT(NETabout);

// Kivo's own: the host's function to call while the connection is made.
PLUGIN_EXPORT void PLUGIN_CALL NETsetWaitCallback(WaitHook callback) { library().waitCallback = callback; }
PLUGIN_CHECK_EXPORT(NETsetWaitCallback);

// Kivo's own: net.cfg lines that override the file for this run (the
// command line's --netplay). 0, or -1 when a line cannot be used.
PLUGIN_EXPORT PluginLong PLUGIN_CALL NETsetOptions(const char* lines)
{
    if (!lines) return -1;
    // The lines are tried on a scratch copy first, so a bad line leaves the earlier overrides and
    // settings as they were.
    NetSettings check;
    std::vector<std::string> problems;
    parseSettings(lines, check, problems);
    if (!problems.empty()) {
        tell("network play options cannot be used:\n" + problemText(problems));
        return -1;
    }
    Library& lib = library();
    // Replaces the earlier lines instead of adding to them. The settings are then rebuilt at once,
    // so NETqueryPlayer gives the new role even before NETopen.
    lib.overrides = lines;
    lib.settings = currentSettings(problems);
    return 0;
}
PLUGIN_CHECK_EXPORT(NETsetOptions);
