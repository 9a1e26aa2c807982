#include "frontend/session.h"

#include <unistd.h>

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
#include "system/boot.h"
#include "system/movie.h"
#include "system/savestate.h"

namespace {

struct Session {
    uint32_t framesLeft = 0;
    bool countFrames = false;
};

Session session;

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
    const std::string pluginDir = withSlash(o.pluginDir.empty() ? programDirectory() + "Plugin"
                                                               : absolutePath(o.pluginDir.c_str()));
    configSetText(emuConfig.PluginsDir, pluginDir.c_str());
    configSetText(emuConfig.Gpu, o.gpu.c_str());
    configSetText(emuConfig.Spu, o.spu.c_str());
    configSetText(emuConfig.Cdr, o.cdr.c_str());
    configSetText(emuConfig.Pad1, o.pad1.c_str());
    configSetText(emuConfig.Pad2, o.pad2.c_str());
    configSetText(emuConfig.Net, o.net.c_str());
    if (o.bios.empty()) {
        configSetText(emuConfig.Bios, "HLE");
    } else {
        configSetText(emuConfig.Bios, absolutePath(o.bios.c_str()).c_str());
    }
    configSetText(emuConfig.Mcd1, o.mcd1.empty() ? "" : absolutePath(o.mcd1.c_str()).c_str());
    configSetText(emuConfig.Mcd2, o.mcd2.empty() ? "" : absolutePath(o.mcd2.c_str()).c_str());
    configSetText(emuConfig.Lang, "English");
    emuConfig.Cpu = 1;   // the interpreter; the recompiler is not built yet
    emuConfig.PsxOut = o.console ? 1 : 0;
    emuConfig.PsxAuto = o.psxType ? 0 : 1;
    emuConfig.PsxType = o.psxType.value_or(0);
    std::snprintf(programDir, sizeof programDir, "%s", withSlash(dataDir).c_str());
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
    if (!o.wav.empty()) {
        if (!spuLib.SPUsetWavOutput || spuLib.SPUsetWavOutput(o.wav.c_str()) != 0) {
            std::fprintf(stderr, "kivo: could not record the sound to %s\n", o.wav.c_str());
            pluginsClose();
            return 1;
        }
    }

    cpuReset();
    int status = 0;
    if (!o.cd.empty()) {
        bootIdentifyDisc();
        if (bootStartDisc() != 0) {
            showMessage("Could not load Cdrom");
            status = 1;
        }
    } else {
        const bool loadable = isPsxExe(o.exe);
        if (bootLoadExe(o.exe.c_str()) == 0 || !loadable) status = 1;
    }
    if (status == 0 && !o.loadState.empty() && stateLoad(o.loadState.c_str()) != 0) {
        std::fprintf(stderr, "kivo: could not load the state from %s\n", o.loadState.c_str());
        status = 1;
    }
    if (status == 0) {
        cpuClearStop();
        if (o.trace) intSetTrace(o.trace);
        if (o.cycles) cpuStopAfter(*o.cycles);
        session.countFrames = o.frames.has_value();
        session.framesLeft = o.frames.value_or(0);
        const bool nothingToRun = (o.cycles && *o.cycles == 0) || (o.frames && *o.frames == 0);
        if (!nothingToRun) currentBackend->run();
        if (!writeOutputs(o)) status = 1;
    }
    pluginsClose();
    return status;
}

}  // namespace

int sessionRun(const CliOptions& input)
{
    CliOptions o = input;
    // Paths given by the user are taken against the directory they were
    // typed in; the libraries then run with the data directory as their own.
    for (std::string* path : {&o.exe, &o.cd, &o.screenshot, &o.vram, &o.wav, &o.saveState, &o.loadState})
        if (!path->empty()) *path = absolutePath(path->c_str());
    if (!o.exe.empty() && !fileExists(o.exe.c_str())) {
        std::fprintf(stderr, "kivo: cannot open %s\n", o.exe.c_str());
        return 1;
    }
    if (!o.cd.empty() && !fileExists(o.cd.c_str())) {
        std::fprintf(stderr, "kivo: cannot open %s\n", o.cd.c_str());
        return 1;
    }
    const std::string dataDir = o.dataDir.empty() ? programDirectory() : absolutePath(o.dataDir.c_str());
    if (dirCreate(dataDir.c_str()) != 0 || chdir(dataDir.c_str()) != 0) {
        std::fprintf(stderr, "kivo: cannot use %s as the data directory\n", dataDir.c_str());
        return 1;
    }

    messagesSetConsoleSink(o.console || o.trace ? printConsole : nullptr);
    messagesSetPump(pumpSession);
    messagesSetMenuHandler(keysStopForMenu);
    configure(o, dataDir);

    movieOpen();
    if (cpuInit() != 0) {
        movieClose();
        return 1;
    }
    int status = 1;
    if (pluginsLoad() != 0) {
        std::fprintf(stderr, "kivo: the plug-in libraries could not be loaded from %s\n", emuConfig.PluginsDir);
    } else {
        status = runMachine(o);
    }
    cpuShutdown();
    pluginsRelease();
    movieClose();
    return status;
}
