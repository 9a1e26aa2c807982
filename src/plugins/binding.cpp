/*
 * Loads the plugin libraries, fills the entry tables that the rest of the program calls through,
 * and unloads the libraries again. pluginsLoad binds each kind from the file named in emuConfig,
 * then runs the init exports; the first failure ends it with -1. A bind function opens its library
 * into a slot of the shared handles and looks up the exports through a Binding, whose failed flag
 * turns the remaining lookups into no-ops. pluginsRelease runs the shutdown exports before it
 * closes the libraries, then resets the tables.
 */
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

// Set by bindOlder, read by bindNewer and cleared by bindSpu for each new library, so it describes
// the SPU library bound last.
int spuOldInterfaceIncomplete = 0;

namespace {

// One slot per loaded library, null while there is none. pluginsRelease reads the slots to see
// what there is to shut down.
struct Handles {
    void* gpu = nullptr;
    void* cdr = nullptr;
    void* spu = nullptr;
    void* pad1 = nullptr;
    void* pad2 = nullptr;
    void* net = nullptr;
};

Handles handles;

// The lookup of one library's exports in table order. The first required
// export that is missing is reported and ends the binding: later lookups
// do nothing, and what was bound so far stays.
struct Binding {
    // Borrowed from a slot of handles. A Binding does not close it, so a library with a missing
    // required export stays open in its slot.
    void* handle;
    bool failed;
};

// The cast is unchecked: the entry's type in the table must match the signature the library
// exports under that name.
template <typename Fn>
Fn lookUp(Binding& b, const char* name)
{
    return reinterpret_cast<Fn>(libSymbol(b.handle, name));
}

// Fn is deduced from the table entry, so a call names just the entry and its export. On a missing
// export the entry keeps the value openLibrary left in it.
template <typename Fn>
void bindRequired(Binding& b, Fn& entry, const char* name)
{
    if (b.failed) return;
    if (Fn f = lookUp<Fn>(b, name)) {
        entry = f;
        return;
    }
    const char* error = libLastError();
    // The error text may be null, and null must not reach %s.
    showMessage("Error loading %s: %s", name, error ? error : "");
    b.failed = true;
}

// A missing optional export gets its default, which may be null.
template <typename Fn>
void bindOptional(Binding& b, Fn& entry, const char* name, Fn fallback)
{
    if (b.failed) return;
    Fn f = lookUp<Fn>(b, name);
    entry = f ? f : fallback;
}

// An optional export whose default only returns a constant.
template <int Result = 0, typename Fn>
void bindConstant(Binding& b, Fn& entry, const char* name)
{
    // Constant supplies a function with the entry's own signature, so callers need no null test.
    // Result stands first in the template list so that it can be given alone, as in
    // bindConstant<3>, while Fn is still deduced.
    bindOptional(b, entry, name, &Constant<Fn, Result>::call);
}

// An export of the older SPU interface: tolerated when missing, which
// makes the newer register and transfer exports required.
template <typename Fn>
void bindOlder(Binding& b, Fn& entry, const char* name)
{
    if (b.failed) return;
    Fn f = lookUp<Fn>(b, name);
    // The entry gets a function here too, not null, even when the library lacks the export.
    entry = f ? f : &Unbound<Fn>::call;
    // One missing export is enough, and later ones that are found do not clear the flag.
    if (!f) spuOldInterfaceIncomplete = 1;
}

// A register or transfer export: required over an incomplete older
// interface, else emulated over it when missing.
template <typename Fn>
void bindNewer(Binding& b, Fn& entry, const char* name, Fn emulation)
{
    // The flag is read at the moment of the call, so all bindOlder calls have to come first. The
    // emulation works by calling the older entries, which is why it is no use when one of them is
    // absent.
    if (spuOldInterfaceIncomplete) bindRequired(b, entry, name);
    else bindOptional(b, entry, name, emulation);
}

int bindingResult(const Binding& b) { return b.failed ? -1 : 0; }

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
    // Stored in the caller's slot even when null, so after a failed open the slot and the unbound
    // table agree that no library is there.
    handle = libOpen(path);
    if (!handle) showMessage(message, path);
    return handle;
}

// Fills the table of either port. The ports differ in the name of the read export and in the
// start-poll default, since each default reads through its own port's table.
void bindPadTable(PadLibrary& t, Binding& b, const char* readPort, PADstartPollFn startPoll)
{
    bindRequired(b, t.PADinit, "PADinit");
    bindRequired(b, t.PADshutdown, "PADshutdown");
    bindRequired(b, t.PADopen, "PADopen");
    bindRequired(b, t.PADclose, "PADclose");
    bindConstant<3>(b, t.PADquery, "PADquery");
    bindRequired(b, t.PADreadPort, readPort);
    bindConstant(b, t.PADconfigure, "PADconfigure");
    bindConstant(b, t.PADtest, "PADtest");
    bindConstant(b, t.PADabout, "PADabout");
    bindConstant(b, t.PADkeypressed, "PADkeypressed");
    bindOptional(b, t.PADstartPoll, "PADstartPoll", startPoll);
    // One default serves both ports, because the start-poll defaults leave their reply in a single
    // shared buffer.
    bindOptional(b, t.PADpoll, "PADpoll", &pluginsDefaultPADpoll);
    // The cast is needed: Fn is deduced from both the entry and the fallback, and a bare nullptr
    // would not compile.
    bindOptional(b, t.PADsetSensitive, "PADsetSensitive", PADsetSensitiveFn(nullptr));
}

// Returns -1 both when the library does not open and when a required export is missing; the user
// has seen the reason by then.
int bindPad(void*& handle, PadLibrary& t, const char* path, const char* message, const char* readPort,
            PADstartPollFn startPoll)
{
    if (!openLibrary(handle, t, path, message)) return -1;
    Binding b = {handle, false};
    bindPadTable(t, b, readPort, startPoll);
    return bindingResult(b);
}

// Binds one kind from PluginsDir followed by its file name.
int bindFrom(int (*bind)(const char* path), const char* file)
{
    // The size is part of the parameter type of pluginsJoinPath, so a buffer of another size would
    // not compile.
    char path[256];
    pluginsJoinPath(path, emuConfig.PluginsDir, file);
    return bind(path);
}

// Runs one init export; a negative result is shown with its message.
bool initialised(PluginLong result, const char* message)
{
    if (result >= 0) return true;
    // The messages print the result with %d, so it is narrowed to int whatever the width of
    // PluginLong. Each message must hold exactly that one conversion.
    showMessage(message, int(result));
    return false;
}

}  // namespace

// Joins the two parts without adding a separator, so dir has to end with one. The result is always
// terminated and is cut silently at 255 characters: a dir of 250 characters leaves 255 - 250 = 5
// for the file name, and one of 255 leaves none.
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
    Binding b = {handles.gpu, false};
    bindRequired(b, t.GPUinit, "GPUinit");
    bindRequired(b, t.GPUshutdown, "GPUshutdown");
    bindRequired(b, t.GPUopen, "GPUopen");
    bindRequired(b, t.GPUclose, "GPUclose");
    // The single-word entries are required because the block defaults loop over them:
    // GPUreadDataMem falls back to repeated GPUreadData, and GPUwriteDataMem to repeated
    // GPUwriteData.
    bindRequired(b, t.GPUreadData, "GPUreadData");
    bindOptional(b, t.GPUreadDataMem, "GPUreadDataMem", &pluginsDefaultGPUreadDataMem);
    bindRequired(b, t.GPUreadStatus, "GPUreadStatus");
    bindRequired(b, t.GPUwriteData, "GPUwriteData");
    bindOptional(b, t.GPUwriteDataMem, "GPUwriteDataMem", &pluginsDefaultGPUwriteDataMem);
    bindRequired(b, t.GPUwriteStatus, "GPUwriteStatus");
    bindRequired(b, t.GPUdmaChain, "GPUdmaChain");
    bindRequired(b, t.GPUupdateLace, "GPUupdateLace");
    bindConstant(b, t.GPUkeypressed, "GPUkeypressed");
    bindOptional(b, t.GPUdisplayText, "GPUdisplayText", &pluginsDefaultGPUdisplayText);
    bindConstant(b, t.GPUmakeSnapshot, "GPUmakeSnapshot");
    bindOptional(b, t.GPUfreeze, "GPUfreeze", &pluginsDefaultGPUfreeze);
    // Without these exports the picture entries answer -1, where the other constant entries of
    // this table answer 0.
    bindConstant<-1>(b, t.GPUgetScreenPic, "GPUgetScreenPic");
    bindConstant<-1>(b, t.GPUshowScreenPic, "GPUshowScreenPic");
    bindConstant(b, t.GPUclearDynarec, "GPUclearDynarec");
    bindConstant(b, t.GPUconfigure, "GPUconfigure");
    bindConstant(b, t.GPUtest, "GPUtest");
    bindConstant(b, t.GPUabout, "GPUabout");
    bindRequired(b, t.GPUsetframelimit, "GPUsetframelimit");
    // These last entries stay null when the export is missing, so a caller tests them first, as
    // pluginsOpen does with GPUsetCycleCounter.
    bindOptional(b, t.GPUwriteScreenshot, "GPUwriteScreenshot", GPUwriteScreenshotFn(nullptr));
    bindOptional(b, t.GPUwriteVram, "GPUwriteVram", GPUwriteVramFn(nullptr));
    bindOptional(b, t.GPUsetCycleCounter, "GPUsetCycleCounter", GPUsetCycleCounterFn(nullptr));
    bindOptional(b, t.GPUdmaProgress, "GPUdmaProgress", GPUdmaProgressFn(nullptr));
    return bindingResult(b);
}

int bindCdr(const char* path)
{
    CdrLibrary& t = cdrLib;
    if (!openLibrary(handles.cdr, t, path, "Could Not load CDR plugin %s")) return -1;
    Binding b = {handles.cdr, false};
    bindRequired(b, t.CDRinit, "CDRinit");
    bindRequired(b, t.CDRshutdown, "CDRshutdown");
    bindRequired(b, t.CDRopen, "CDRopen");
    bindRequired(b, t.CDRclose, "CDRclose");
    bindRequired(b, t.CDRgetTN, "CDRgetTN");
    bindRequired(b, t.CDRgetTD, "CDRgetTD");
    bindRequired(b, t.CDRreadTrack, "CDRreadTrack");
    bindRequired(b, t.CDRgetBuffer, "CDRgetBuffer");
    bindConstant(b, t.CDRplay, "CDRplay");
    bindConstant(b, t.CDRstop, "CDRstop");
    // Not a plain constant, because the default also clears the status field in the caller's
    // record.
    bindOptional(b, t.CDRgetStatus, "CDRgetStatus", &pluginsDefaultCDRgetStatus);
    bindConstant(b, t.CDRgetDriveLetter, "CDRgetDriveLetter");
    bindConstant(b, t.CDRgetBufferSub, "CDRgetBufferSub");
    bindConstant(b, t.CDRconfigure, "CDRconfigure");
    bindConstant(b, t.CDRtest, "CDRtest");
    bindConstant(b, t.CDRabout, "CDRabout");
    // Null when missing. pluginsOpen then shows a general message in place of the one from
    // CDRgetLastError, and leaves CD audio unconnected if there is no CDRreadCDDA.
    bindOptional(b, t.CDRsetImagePath, "CDRsetImagePath", CDRsetImagePathFn(nullptr));
    bindOptional(b, t.CDRreadCDDA, "CDRreadCDDA", CDRreadCDDAFn(nullptr));
    bindOptional(b, t.CDRgetLastError, "CDRgetLastError", CDRgetLastErrorFn(nullptr));
    return bindingResult(b);
}

// Accepts two sorts of library. One with all ten older exports may lack the four newer register
// and transfer exports, which are then emulated; one that lacks even a single older export must
// have all four. The groups must therefore be bound in this order.
int bindSpu(const char* path)
{
    SpuLibrary& t = spuLib;
    if (!openLibrary(handles.spu, t, path, "Could not open SPU plugin %s")) return -1;
    // Otherwise register values and the transfer address left by the previous library would be
    // read back as this one's.
    pluginsResetSpuEmulation();
    spuOldInterfaceIncomplete = 0;
    Binding b = {handles.spu, false};
    bindRequired(b, t.SPUinit, "SPUinit");
    bindRequired(b, t.SPUshutdown, "SPUshutdown");
    bindRequired(b, t.SPUopen, "SPUopen");
    bindRequired(b, t.SPUclose, "SPUclose");
    bindConstant(b, t.SPUconfigure, "SPUconfigure");
    bindConstant(b, t.SPUabout, "SPUabout");
    bindConstant(b, t.SPUtest, "SPUtest");
    bindOlder(b, t.SPUstartChannels1, "SPUstartChannels1");
    bindOlder(b, t.SPUstartChannels2, "SPUstartChannels2");
    bindOlder(b, t.SPUstopChannels1, "SPUstopChannels1");
    bindOlder(b, t.SPUstopChannels2, "SPUstopChannels2");
    bindOlder(b, t.SPUputOne, "SPUputOne");
    bindOlder(b, t.SPUgetOne, "SPUgetOne");
    bindOlder(b, t.SPUsetAddr, "SPUsetAddr");
    bindOlder(b, t.SPUsetPitch, "SPUsetPitch");
    bindOlder(b, t.SPUsetVolumeL, "SPUsetVolumeL");
    bindOlder(b, t.SPUsetVolumeR, "SPUsetVolumeR");
    bindNewer(b, t.SPUwriteRegister, "SPUwriteRegister", &pluginsDefaultSPUwriteRegister);
    bindNewer(b, t.SPUreadRegister, "SPUreadRegister", &pluginsDefaultSPUreadRegister);
    bindNewer(b, t.SPUwriteDMA, "SPUwriteDMA", &pluginsDefaultSPUwriteDMA);
    bindNewer(b, t.SPUreadDMA, "SPUreadDMA", &pluginsDefaultSPUreadDMA);
    // The block defaults loop over SPUwriteDMA and SPUreadDMA, whether those entries are the
    // library's own or the emulation.
    bindOptional(b, t.SPUwriteDMAMem, "SPUwriteDMAMem", &pluginsDefaultSPUwriteDMAMem);
    bindOptional(b, t.SPUreadDMAMem, "SPUreadDMAMem", &pluginsDefaultSPUreadDMAMem);
    bindConstant(b, t.SPUplayADPCMchannel, "SPUplayADPCMchannel");
    bindOptional(b, t.SPUfreeze, "SPUfreeze", &pluginsDefaultSPUfreeze);
    // pluginsOpen calls this entry without a null test, so it needs a callable default.
    bindConstant(b, t.SPUregisterCallback, "SPUregisterCallback");
    bindOptional(b, t.SPUasync, "SPUasync", SPUasyncFn(nullptr));
    bindOptional(b, t.SPUsetCDDAsource, "SPUsetCDDAsource", SPUsetCDDAsourceFn(nullptr));
    bindOptional(b, t.SPUsetWavOutput, "SPUsetWavOutput", SPUsetWavOutputFn(nullptr));
    bindOptional(b, t.SPUsetCycleCounter, "SPUsetCycleCounter", SPUsetCycleCounterFn(nullptr));
    return bindingResult(b);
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
    Binding b = {handles.net, false};
    bindRequired(b, t.NETinit, "NETinit");
    bindRequired(b, t.NETshutdown, "NETshutdown");
    bindRequired(b, t.NETopen, "NETopen");
    bindRequired(b, t.NETclose, "NETclose");
    // The plain data exports may be null and need a test before use, while the pad data exports
    // below are required.
    bindOptional(b, t.NETsendData, "NETsendData", NETsendDataFn(nullptr));
    bindOptional(b, t.NETrecvData, "NETrecvData", NETrecvDataFn(nullptr));
    bindRequired(b, t.NETsendPadData, "NETsendPadData");
    bindRequired(b, t.NETrecvPadData, "NETrecvPadData");
    bindRequired(b, t.NETqueryPlayer, "NETqueryPlayer");
    bindRequired(b, t.NETpause, "NETpause");
    bindRequired(b, t.NETresume, "NETresume");
    bindConstant(b, t.NETsetInfo, "NETsetInfo");
    bindConstant(b, t.NETkeypressed, "NETkeypressed");
    bindConstant(b, t.NETconfigure, "NETconfigure");
    bindConstant(b, t.NETtest, "NETtest");
    bindConstant(b, t.NETabout, "NETabout");
    bindOptional(b, t.NETsetOptions, "NETsetOptions", NETsetOptionsFn(nullptr));
    bindOptional(b, t.NETsetWaitCallback, "NETsetWaitCallback", NETsetWaitCallbackFn(nullptr));
    return bindingResult(b);
}

// Binds every library before the first init runs, so a missing file or export ends the load before
// any library has been initialised. A failure returns at once and leaves the kinds bound so far in
// place.
int pluginsLoad()
{
    if (bindFrom(bindCdr, emuConfig.Cdr) != 0) return -1;
    if (bindFrom(bindGpu, emuConfig.Gpu) != 0) return -1;
    if (bindFrom(bindSpu, emuConfig.Spu) != 0) return -1;
    if (bindFrom(bindPad1, emuConfig.Pad1) != 0) return -1;
    if (bindFrom(bindPad2, emuConfig.Pad2) != 0) return -1;
    // The exact name "Disabled" in place of a file name turns network play off. The flag is worked
    // out afresh on each load, since pluginsRelease may have cleared it.
    emuConfig.netEnabled = std::strcmp(emuConfig.Net, "Disabled") != 0;
    if (emuConfig.netEnabled && bindFrom(bindNet, emuConfig.Net) != 0) return -1;

    if (!initialised(cdrLib.CDRinit(), "CDRinit error : %d")) return -1;
    if (!initialised(gpuLib.GPUinit(), "GPUinit error: %d")) return -1;
    if (!initialised(spuLib.SPUinit(), "SPUinit error: %d")) return -1;
    // The argument tells the library which port it serves, 1 here and 2 below. Each port has its
    // own table even if both name the same file.
    if (!initialised(pad1Lib.PADinit(1), "PAD1init error: %d")) return -1;
    if (!initialised(pad2Lib.PADinit(2), "PAD2init error: %d")) return -1;
    if (emuConfig.netEnabled && !initialised(netLib.NETinit(), "NETinit error: %d")) return -1;
    return 0;
}

void pluginsRelease()
{
    // The slots are null again after a release, so a second call ends here and does not call into
    // unloaded code.
    if (!handles.cdr || !handles.gpu || !handles.spu || !handles.pad1 || !handles.pad2) return;
    // Runs only while network play is on, and before NETshutdown. A negative result switches
    // network play off.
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

    // Unloading waits until the last shutdown export has returned, because those functions live
    // inside the libraries closed here.
    for (void** h : {&handles.cdr, &handles.gpu, &handles.spu, &handles.pad1, &handles.pad2, &handles.net}) {
        libClose(*h);
        *h = nullptr;
    }
    // Up to this point the tables still hold addresses inside the unloaded libraries.
    pluginsResetTables();
}

// pluginsOpen hands this to the GPU library through GPUclearDynarec. currentBackend is read at
// each call, so the callback reaches whichever backend is current then.
void PLUGIN_CALL backendResetCallback() { currentBackend->reset(); }
