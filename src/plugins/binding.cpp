#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "core/cpu.h"
#include "core/emu_config.h"
#include "platform/library.h"
#include "platform/messages.h"
#include "plugins/defaults.h"
#include "plugins/plugin_tables.h"
#include "plugins/plugins.h"

int spuOldInterfaceIncomplete = 0;

namespace {

struct Handles {
    void* gpu = nullptr;
    void* cdr = nullptr;
    void* spu = nullptr;
    void* pad1 = nullptr;
    void* pad2 = nullptr;
    void* net = nullptr;
};

Handles handles;

// Looks the exports of one library up in table order. The first required
// export that is missing is reported and ends the binding: later lookups
// do nothing, and what was bound so far stays.
struct Binder {
    void* handle;
    bool failed = false;

    template <typename Fn>
    Fn find(const char* name)
    {
        return reinterpret_cast<Fn>(libSymbol(handle, name));
    }

    template <typename Fn>
    void required(Fn& entry, const char* name)
    {
        if (failed) return;
        if (Fn f = find<Fn>(name)) {
            entry = f;
            return;
        }
        const char* error = libLastError();
        showMessage("Error loading %s: %s", name, error ? error : "");
        failed = true;
    }

    // A missing optional export gets its default, which may be null.
    template <typename Fn>
    void optional(Fn& entry, const char* name, Fn fallback)
    {
        if (failed) return;
        Fn f = find<Fn>(name);
        entry = f ? f : fallback;
    }

    // An optional export whose default only returns a constant.
    template <int Result = 0, typename Fn>
    void constant(Fn& entry, const char* name)
    {
        optional(entry, name, &Constant<Fn, Result>::call);
    }

    // An export of the older SPU interface: tolerated when missing, which
    // makes the newer register and transfer exports required.
    template <typename Fn>
    void older(Fn& entry, const char* name)
    {
        if (failed) return;
        Fn f = find<Fn>(name);
        entry = f ? f : &Unbound<Fn>::call;
        if (!f) spuOldInterfaceIncomplete = 1;
    }

    // A register or transfer export: required over an incomplete older
    // interface, else emulated over it when missing.
    template <typename Fn>
    void newer(Fn& entry, const char* name, Fn emulation)
    {
        if (spuOldInterfaceIncomplete) required(entry, name);
        else optional(entry, name, emulation);
    }

    int result() const { return failed ? -1 : 0; }
};

// Opens a kind's library in place of the one it had. The kind's table is
// unbound first, so that no entry points into a closed library; that also
// nulls the configure entry of the five fixed kinds, which tells the
// Configuration menu to skip a kind whose library did not load. On failure
// the kind's message is shown with the path.
template <typename Table>
void* openLibrary(void*& handle, Table& table, const char* path, const char* message)
{
    pluginsUnbind(table);
    libClose(handle);
    handle = libOpen(path);
    if (!handle) showMessage(message, path);
    return handle;
}

void bindPadTable(PadLibrary& t, Binder& b, const char* readPort, PADstartPollFn startPoll)
{
    b.required(t.PADinit, "PADinit");
    b.required(t.PADshutdown, "PADshutdown");
    b.required(t.PADopen, "PADopen");
    b.required(t.PADclose, "PADclose");
    b.constant<3>(t.PADquery, "PADquery");
    b.required(t.PADreadPort, readPort);
    b.constant(t.PADconfigure, "PADconfigure");
    b.constant(t.PADtest, "PADtest");
    b.constant(t.PADabout, "PADabout");
    b.constant(t.PADkeypressed, "PADkeypressed");
    b.optional(t.PADstartPoll, "PADstartPoll", startPoll);
    b.optional(t.PADpoll, "PADpoll", &pluginsDefaultPADpoll);
    b.optional(t.PADsetSensitive, "PADsetSensitive", PADsetSensitiveFn(nullptr));
}

int bindPad(void*& handle, PadLibrary& t, const char* path, const char* message, const char* readPort,
            PADstartPollFn startPoll)
{
    if (!openLibrary(handle, t, path, message)) return -1;
    Binder b{handle};
    bindPadTable(t, b, readPort, startPoll);
    return b.result();
}

// PluginsDir followed by a library's file name.
struct LibraryPath {
    char text[256];
    explicit LibraryPath(const char* file) { pluginsJoinPath(text, emuConfig.PluginsDir, file); }
};

// Runs one init export; a negative result is shown with its message.
bool initialised(PluginLong result, const char* message)
{
    if (result >= 0) return true;
    showMessage(message, int(result));
    return false;
}

}  // namespace

void pluginsJoinPath(char (&out)[256], const char* dir, const char* file)
{
    const size_t n = strnlen(dir, sizeof out - 1);
    const size_t m = std::min(strnlen(file, sizeof out - 1), sizeof out - 1 - n);
    std::memcpy(out, dir, n);
    std::memcpy(out + n, file, m);
    out[n + m] = '\0';
}

int bindGpu(const char* path)
{
    GpuLibrary& t = gpuLib;
    if (!openLibrary(handles.gpu, t, path, "Could Not Load GPU Plugin %s")) return -1;
    Binder b{handles.gpu};
    b.required(t.GPUinit, "GPUinit");
    b.required(t.GPUshutdown, "GPUshutdown");
    b.required(t.GPUopen, "GPUopen");
    b.required(t.GPUclose, "GPUclose");
    b.required(t.GPUreadData, "GPUreadData");
    b.optional(t.GPUreadDataMem, "GPUreadDataMem", &pluginsDefaultGPUreadDataMem);
    b.required(t.GPUreadStatus, "GPUreadStatus");
    b.required(t.GPUwriteData, "GPUwriteData");
    b.optional(t.GPUwriteDataMem, "GPUwriteDataMem", &pluginsDefaultGPUwriteDataMem);
    b.required(t.GPUwriteStatus, "GPUwriteStatus");
    b.required(t.GPUdmaChain, "GPUdmaChain");
    b.required(t.GPUupdateLace, "GPUupdateLace");
    b.constant(t.GPUkeypressed, "GPUkeypressed");
    b.optional(t.GPUdisplayText, "GPUdisplayText", &pluginsDefaultGPUdisplayText);
    b.constant(t.GPUmakeSnapshot, "GPUmakeSnapshot");
    b.optional(t.GPUfreeze, "GPUfreeze", &pluginsDefaultGPUfreeze);
    b.constant<-1>(t.GPUgetScreenPic, "GPUgetScreenPic");
    b.constant<-1>(t.GPUshowScreenPic, "GPUshowScreenPic");
    b.constant(t.GPUclearDynarec, "GPUclearDynarec");
    b.constant(t.GPUconfigure, "GPUconfigure");
    b.constant(t.GPUtest, "GPUtest");
    b.constant(t.GPUabout, "GPUabout");
    b.required(t.GPUsetframelimit, "GPUsetframelimit");
    b.optional(t.GPUwriteScreenshot, "GPUwriteScreenshot", GPUwriteScreenshotFn(nullptr));
    b.optional(t.GPUwriteVram, "GPUwriteVram", GPUwriteVramFn(nullptr));
    return b.result();
}

int bindCdr(const char* path)
{
    CdrLibrary& t = cdrLib;
    if (!openLibrary(handles.cdr, t, path, "Could Not load CDR plugin %s")) return -1;
    Binder b{handles.cdr};
    b.required(t.CDRinit, "CDRinit");
    b.required(t.CDRshutdown, "CDRshutdown");
    b.required(t.CDRopen, "CDRopen");
    b.required(t.CDRclose, "CDRclose");
    b.required(t.CDRgetTN, "CDRgetTN");
    b.required(t.CDRgetTD, "CDRgetTD");
    b.required(t.CDRreadTrack, "CDRreadTrack");
    b.required(t.CDRgetBuffer, "CDRgetBuffer");
    b.constant(t.CDRplay, "CDRplay");
    b.constant(t.CDRstop, "CDRstop");
    b.optional(t.CDRgetStatus, "CDRgetStatus", &pluginsDefaultCDRgetStatus);
    b.constant(t.CDRgetDriveLetter, "CDRgetDriveLetter");
    b.constant(t.CDRgetBufferSub, "CDRgetBufferSub");
    b.constant(t.CDRconfigure, "CDRconfigure");
    b.constant(t.CDRtest, "CDRtest");
    b.constant(t.CDRabout, "CDRabout");
    b.optional(t.CDRsetImagePath, "CDRsetImagePath", CDRsetImagePathFn(nullptr));
    b.optional(t.CDRreadCDDA, "CDRreadCDDA", CDRreadCDDAFn(nullptr));
    return b.result();
}

int bindSpu(const char* path)
{
    SpuLibrary& t = spuLib;
    if (!openLibrary(handles.spu, t, path, "Could not open SPU plugin %s")) return -1;
    pluginsResetSpuEmulation();
    spuOldInterfaceIncomplete = 0;
    Binder b{handles.spu};
    b.required(t.SPUinit, "SPUinit");
    b.required(t.SPUshutdown, "SPUshutdown");
    b.required(t.SPUopen, "SPUopen");
    b.required(t.SPUclose, "SPUclose");
    b.constant(t.SPUconfigure, "SPUconfigure");
    b.constant(t.SPUabout, "SPUabout");
    b.constant(t.SPUtest, "SPUtest");
    b.older(t.SPUstartChannels1, "SPUstartChannels1");
    b.older(t.SPUstartChannels2, "SPUstartChannels2");
    b.older(t.SPUstopChannels1, "SPUstopChannels1");
    b.older(t.SPUstopChannels2, "SPUstopChannels2");
    b.older(t.SPUputOne, "SPUputOne");
    b.older(t.SPUgetOne, "SPUgetOne");
    b.older(t.SPUsetAddr, "SPUsetAddr");
    b.older(t.SPUsetPitch, "SPUsetPitch");
    b.older(t.SPUsetVolumeL, "SPUsetVolumeL");
    b.older(t.SPUsetVolumeR, "SPUsetVolumeR");
    b.newer(t.SPUwriteRegister, "SPUwriteRegister", &pluginsDefaultSPUwriteRegister);
    b.newer(t.SPUreadRegister, "SPUreadRegister", &pluginsDefaultSPUreadRegister);
    b.newer(t.SPUwriteDMA, "SPUwriteDMA", &pluginsDefaultSPUwriteDMA);
    b.newer(t.SPUreadDMA, "SPUreadDMA", &pluginsDefaultSPUreadDMA);
    b.optional(t.SPUwriteDMAMem, "SPUwriteDMAMem", &pluginsDefaultSPUwriteDMAMem);
    b.optional(t.SPUreadDMAMem, "SPUreadDMAMem", &pluginsDefaultSPUreadDMAMem);
    b.constant(t.SPUplayADPCMchannel, "SPUplayADPCMchannel");
    b.optional(t.SPUfreeze, "SPUfreeze", &pluginsDefaultSPUfreeze);
    b.constant(t.SPUregisterCallback, "SPUregisterCallback");
    b.optional(t.SPUasync, "SPUasync", SPUasyncFn(nullptr));
    b.optional(t.SPUsetCDDAsource, "SPUsetCDDAsource", SPUsetCDDAsourceFn(nullptr));
    b.optional(t.SPUsetWavOutput, "SPUsetWavOutput", SPUsetWavOutputFn(nullptr));
    return b.result();
}

int bindPad1(const char* path)
{
    return bindPad(handles.pad1, pad1Lib, path, "Could Not load PAD1 plugin %s", "PADreadPort1",
                   &pluginsDefaultPad1StartPoll);
}

int bindPad2(const char* path)
{
    return bindPad(handles.pad2, pad2Lib, path, "Could Not load PAD plugin %s", "PADreadPort2",
                   &pluginsDefaultPad2StartPoll);
}

int bindNet(const char* path)
{
    NetLibrary& t = netLib;
    if (!openLibrary(handles.net, t, path, "Could Not load NET plugin %s")) return -1;
    Binder b{handles.net};
    b.required(t.NETinit, "NETinit");
    b.required(t.NETshutdown, "NETshutdown");
    b.required(t.NETopen, "NETopen");
    b.required(t.NETclose, "NETclose");
    b.optional(t.NETsendData, "NETsendData", NETsendDataFn(nullptr));
    b.optional(t.NETrecvData, "NETrecvData", NETrecvDataFn(nullptr));
    b.required(t.NETsendPadData, "NETsendPadData");
    b.required(t.NETrecvPadData, "NETrecvPadData");
    b.required(t.NETqueryPlayer, "NETqueryPlayer");
    b.required(t.NETpause, "NETpause");
    b.required(t.NETresume, "NETresume");
    b.constant(t.NETsetInfo, "NETsetInfo");
    b.constant(t.NETkeypressed, "NETkeypressed");
    b.constant(t.NETconfigure, "NETconfigure");
    b.constant(t.NETtest, "NETtest");
    b.constant(t.NETabout, "NETabout");
    return b.result();
}

int pluginsLoad()
{
    if (bindCdr(LibraryPath(emuConfig.Cdr).text) != 0) return -1;
    if (bindGpu(LibraryPath(emuConfig.Gpu).text) != 0) return -1;
    if (bindSpu(LibraryPath(emuConfig.Spu).text) != 0) return -1;
    if (bindPad1(LibraryPath(emuConfig.Pad1).text) != 0) return -1;
    if (bindPad2(LibraryPath(emuConfig.Pad2).text) != 0) return -1;
    emuConfig.netEnabled = std::strcmp(emuConfig.Net, "Disabled") != 0;
    if (emuConfig.netEnabled && bindNet(LibraryPath(emuConfig.Net).text) != 0) return -1;

    if (!initialised(cdrLib.CDRinit(), "CDRinit error : %d")) return -1;
    if (!initialised(gpuLib.GPUinit(), "GPUinit error: %d")) return -1;
    if (!initialised(spuLib.SPUinit(), "SPUinit error: %d")) return -1;
    if (!initialised(pad1Lib.PADinit(1), "PAD1init error: %d")) return -1;
    if (!initialised(pad2Lib.PADinit(2), "PAD2init error: %d")) return -1;
    if (emuConfig.netEnabled && !initialised(netLib.NETinit(), "NETinit error: %d")) return -1;
    return 0;
}

void pluginsRelease()
{
    if (!handles.cdr || !handles.gpu || !handles.spu || !handles.pad1 || !handles.pad2) return;
    if (emuConfig.netEnabled && netLib.NETclose() < 0) emuConfig.netEnabled = 0;
    netStarted = 0;

    cdrLib.CDRshutdown();
    gpuLib.GPUshutdown();
    spuLib.SPUshutdown();
    pad1Lib.PADshutdown();
    pad2Lib.PADshutdown();
    // A network library that was bound is shut down and unloaded even when
    // network play was turned off after a failure.
    if (handles.net) netLib.NETshutdown();

    for (void** h : {&handles.cdr, &handles.gpu, &handles.spu, &handles.pad1, &handles.pad2, &handles.net}) {
        libClose(*h);
        *h = nullptr;
    }
    pluginsResetTables();
}

void PLUGIN_CALL backendResetCallback() { currentBackend->reset(); }
