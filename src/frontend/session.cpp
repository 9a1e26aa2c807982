#include "frontend/session.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <cstdio>
#include <cstring>
#include <string>

#include "bus/memory.h"
#include "core/cpu.h"
#include "core/emu_config.h"
#include "core/interpreter.h"
#include "devices/memcard.h"
#include "frontend/commands.h"
#include "frontend/keys.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "plugins/plugins.h"
#include "recompiler/recompiler.h"
#include "system/boot.h"
#include "system/movie.h"
#include "system/savestate.h"

namespace {

struct Session {
    uint32_t framesLeft = 0;
    bool countFrames = false;
};

Session session;

constexpr uint32_t kBiosShell = 0x80030000;

void printConsole(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Runs at the end of every vertical blank (and while paused): the frame
// count.
void pumpSession(bool paused)
{
    if (!paused && session.countFrames && session.framesLeft > 0 && --session.framesLeft == 0) cpuRequestStop();
}

std::string withSlash(std::string dir)
{
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

void configure(const CliOptions& o, const std::string& dataDir)
{
    std::memset(&emuConfig, 0, sizeof emuConfig);
    const std::string pluginDir = withSlash(o.pluginDir.empty() ? programDirectory() + "Plugin" : o.pluginDir);
    configSetText(emuConfig.PluginsDir, pluginDir.c_str());
    configSetText(emuConfig.Gpu, o.gpu.c_str());
    configSetText(emuConfig.Spu, o.spu.c_str());
    configSetText(emuConfig.Cdr, o.cdr.c_str());
    configSetText(emuConfig.Pad1, o.pad1.c_str());
    configSetText(emuConfig.Pad2, o.pad2.c_str());
    // --netplay alone plays through Kivo's own network library.
    configSetText(emuConfig.Net, !o.netplay.empty() && o.net == "Disabled" ? "libkivo_net.so" : o.net.c_str());
    configSetText(emuConfig.Bios, o.bios.empty() ? "HLE" : o.bios.c_str());
    configSetText(emuConfig.Mcd1, o.mcd1.c_str());
    configSetText(emuConfig.Mcd2, o.mcd2.c_str());
    configSetText(emuConfig.Lang, "English");
    // The recompiler unless asked otherwise; tracing steps the interpreter.
    emuConfig.Cpu = (o.interpreter || o.trace) ? 1 : 0;
    emuConfig.PsxOut = o.console ? 1 : 0;
    emuConfig.PsxAuto = o.psxType ? 0 : 1;
    emuConfig.PsxType = o.psxType.value_or(0);
    std::snprintf(programDir, sizeof programDir, "%s", withSlash(dataDir).c_str());
}

// A signal ends the run through the stop request, so cards, recordings and
// the outputs asked for are closed and written as after the last frame. A
// second signal of the same kind takes its default course.
volatile std::sig_atomic_t stoppedBySignal = 0;

void onStopSignal(int signal)
{
    stoppedBySignal = signal;
    cpuRequestStop();
}

void catchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// A file named on the command line must be a regular file that can be read.
bool readable(const std::string& path)
{
    const int fd = fileOpenReadFd(path.c_str());
    if (fd < 0) {
        std::fprintf(stderr, "kivo: cannot open %s: %s\n", path.c_str(),
                     errno == EINVAL ? "not a regular file" : std::strerror(errno));
        return false;
    }
    close(fd);
    return true;
}

// Writes the outputs asked for after the last frame; false when one failed.
bool writeOutputs(const CliOptions& o)
{
    bool ok = true;
    auto picture = [&](const std::string& path, GPUwriteScreenshotFn write, const char* what) {
        if (path.empty()) return;
        if (!write) {
            std::fprintf(stderr, "kivo: the GPU library cannot write %s\n", what);
            ok = false;
        } else if (write(path.c_str()) != 0) {
            std::fprintf(stderr, "kivo: could not write %s to %s\n", what, path.c_str());
            ok = false;
        }
    };
    if (!o.wav.empty() && spuLib.SPUsetWavOutput(nullptr) != 0) {
        std::fprintf(stderr, "kivo: could not finish the recording %s\n", o.wav.c_str());
        ok = false;
    }
    picture(o.screenshot, gpuLib.GPUwriteScreenshot, "the screen picture");
    picture(o.vram, gpuLib.GPUwriteVram, "the video memory");
    if (!o.saveState.empty() && stateSave(o.saveState.c_str()) != 0) {
        std::fprintf(stderr, "kivo: could not save the state to %s\n", o.saveState.c_str());
        ok = false;
    }
    return ok;
}

// Everything after the libraries are loaded; returns the exit status.
int runMachine(CliOptions o)
{
    if (!o.cd.empty()) {
        if (!cdrLib.CDRsetImagePath) {
            std::fprintf(stderr, "kivo: the CD-ROM library cannot open a disc image given here\n");
            return 1;
        }
        cdrLib.CDRsetImagePath(o.cd.c_str());
    }
    cardLoadBoth(emuConfig.Mcd1, emuConfig.Mcd2);

    pluginsOpen(nullptr);
    // Asked for on the command line, network play that did not start is a
    // failed run rather than a game alone.
    if (!o.netplay.empty() && !emuConfig.netEnabled) {
        std::fprintf(stderr, "kivo: network play could not start\n");
        pluginsClose();
        return 1;
    }
    if (!o.wav.empty()) {
        if (!spuLib.SPUsetWavOutput || spuLib.SPUsetWavOutput(o.wav.c_str()) != 0) {
            std::fprintf(stderr, "kivo: could not record the sound to %s\n", o.wav.c_str());
            pluginsClose();
            return 1;
        }
    }

    cpuReset();
    int status = 0;
    if (!emuConfig.Hle && cpuState.pc != kBiosShell) {
        status = 1;   // the BIOS image never started; the reset said why
    } else if (!o.cd.empty()) {
        bootIdentifyDisc();
        if (bootStartDisc() != 0) {
            showMessage("Could not load Cdrom: %s", bootLastError());
            status = 1;
        }
    } else {
        bool runnable = false;
        if (bootLoadExe(o.exe.c_str(), &runnable) == 0 || !runnable) status = 1;
    }
    if (status == 0 && !o.loadState.empty() && stateLoad(o.loadState.c_str()) != 0) {
        std::fprintf(stderr, "kivo: could not load the state from %s: %s\n", o.loadState.c_str(), stateLastError());
        status = 1;
    }
    if (status == 0) {
        cpuClearStop();
        if (o.trace) intSetTrace(o.trace);
        if (o.cycles) cpuStopAfter(*o.cycles);
        session.countFrames = o.frames.has_value();
        session.framesLeft = o.frames.value_or(0);
        const bool nothingToRun = (o.cycles && *o.cycles == 0) || (o.frames && *o.frames == 0);
        // Only a machine that starts touches the movie: recording truncates
        // it, so a failed start must leave the user's movie as it was.
        movieOpen();
        if (!nothingToRun) currentBackend->run();
        // A lost connection has closed the libraries and said so.
        if (netLost) return 1;
        if (recUnrecoverable) status = 1;
        if (!writeOutputs(o)) status = 1;
    }
    pluginsClose();
    if (cardFailedSaves() > 0) {
        std::fprintf(stderr, "kivo: %u memory card save(s) failed\n", unsigned(cardFailedSaves()));
        status = 1;
    }
    if (stoppedBySignal) {
        std::fprintf(stderr, "kivo: stopped by signal %d\n", int(stoppedBySignal));
        status = 128 + stoppedBySignal;
    }
    return status;
}

}  // namespace

int sessionRun(const CliOptions& input)
{
    CliOptions o = input;
    // Paths given by the user are taken against the directory they were
    // typed in; the libraries then run with the data directory as their own.
    for (std::string* path : {&o.exe, &o.cd, &o.bios, &o.mcd1, &o.mcd2, &o.pluginDir, &o.screenshot, &o.vram,
                              &o.wav, &o.saveState, &o.loadState})
        if (!path->empty()) *path = absolutePath(path->c_str());
    for (const std::string* path : {&o.exe, &o.cd, &o.bios, &o.loadState})
        if (!path->empty() && !readable(*path)) return 1;
    const std::string dataDir = o.dataDir.empty() ? programDirectory() : absolutePath(o.dataDir.c_str());
    if (dirCreate(dataDir.c_str()) != 0 || chdir(dataDir.c_str()) != 0) {
        std::fprintf(stderr, "kivo: cannot use %s as the data directory\n", dataDir.c_str());
        return 1;
    }

    catchStopSignals();
    for (const char* folder : {".", "sstates", "memcards", "snap"}) fileRemoveStaleTemps(folder);
    messagesSetConsoleSink(o.console || o.trace ? printConsole : nullptr);
    messagesSetPump(pumpSession);
    messagesSetMenuHandler(keysStopForMenu);
    configure(o, dataDir);

    if (cpuInit() != 0) return 1;
    int status = 1;
    if (pluginsLoad() != 0) {
        std::fprintf(stderr, "kivo: the plug-in libraries could not be loaded from %s\n", emuConfig.PluginsDir);
    } else {
        if (!o.netplay.empty() && (!netLib.NETsetOptions || netLib.NETsetOptions(o.netplay.c_str()) != 0))
            std::fprintf(stderr, "kivo: the network library %s cannot take the --netplay settings\n", emuConfig.Net);
        else status = runMachine(o);
    }
    cpuShutdown();
    pluginsRelease();
    movieClose();
    return status;
}
