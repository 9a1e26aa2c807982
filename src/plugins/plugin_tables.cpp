/*
 * Defines the six library entry tables and points them at do-nothing routines, so that calls work
 * with no library loaded. One overload per table type overwrites the entries with a stub, or with
 * null where callers must see that an export is absent. Only pointers change: a library's close
 * and shutdown entries have to be called before its table is reset.
 */
#include "plugins/plugin_tables.h"

namespace {

// Fn is deduced from the entry, so the stub matches its parameters and calling convention; under
// stdcall on 32-bit x86 a different argument list would unbalance the stack.
template <typename Fn>
void unbind(Fn& entry) { entry = Unbound<Fn>::call; }

}  // namespace

// A new field needs its line here too, or it keeps its old address through a reset.
void pluginsUnbind(GpuLibrary& t)
{
    unbind(t.GPUinit);
    unbind(t.GPUshutdown);
    unbind(t.GPUopen);
    unbind(t.GPUclose);
    unbind(t.GPUreadData);
    unbind(t.GPUreadDataMem);
    unbind(t.GPUreadStatus);
    unbind(t.GPUwriteData);
    unbind(t.GPUwriteDataMem);
    unbind(t.GPUwriteStatus);
    unbind(t.GPUdmaChain);
    unbind(t.GPUupdateLace);
    unbind(t.GPUkeypressed);
    unbind(t.GPUdisplayText);
    unbind(t.GPUmakeSnapshot);
    unbind(t.GPUfreeze);
    unbind(t.GPUgetScreenPic);
    unbind(t.GPUshowScreenPic);
    unbind(t.GPUclearDynarec);
    t.GPUconfigure = nullptr;
    unbind(t.GPUtest);
    unbind(t.GPUabout);
    unbind(t.GPUsetframelimit);
    t.GPUwriteScreenshot = nullptr;
    t.GPUwriteVram = nullptr;
    t.GPUsetCycleCounter = nullptr;
    t.GPUdmaProgress = nullptr;
}

void pluginsUnbind(CdrLibrary& t)
{
    unbind(t.CDRinit);
    unbind(t.CDRshutdown);
    unbind(t.CDRopen);
    unbind(t.CDRclose);
    unbind(t.CDRgetTN);
    unbind(t.CDRgetTD);
    unbind(t.CDRreadTrack);
    unbind(t.CDRgetBuffer);
    unbind(t.CDRplay);
    unbind(t.CDRstop);
    // The stub returns 0 without touching the caller's record.
    unbind(t.CDRgetStatus);
    unbind(t.CDRgetDriveLetter);
    unbind(t.CDRgetBufferSub);
    t.CDRconfigure = nullptr;
    unbind(t.CDRtest);
    unbind(t.CDRabout);
    t.CDRsetImagePath = nullptr;
    t.CDRreadCDDA = nullptr;
    t.CDRgetLastError = nullptr;
}

void pluginsUnbind(SpuLibrary& t)
{
    unbind(t.SPUinit);
    unbind(t.SPUshutdown);
    unbind(t.SPUopen);
    unbind(t.SPUclose);
    t.SPUconfigure = nullptr;
    unbind(t.SPUabout);
    unbind(t.SPUtest);
    unbind(t.SPUstartChannels1);
    unbind(t.SPUstartChannels2);
    unbind(t.SPUstopChannels1);
    unbind(t.SPUstopChannels2);
    unbind(t.SPUputOne);
    unbind(t.SPUgetOne);
    unbind(t.SPUsetAddr);
    unbind(t.SPUsetPitch);
    unbind(t.SPUsetVolumeL);
    unbind(t.SPUsetVolumeR);
    unbind(t.SPUwriteRegister);
    unbind(t.SPUreadRegister);
    unbind(t.SPUwriteDMA);
    unbind(t.SPUreadDMA);
    unbind(t.SPUwriteDMAMem);
    unbind(t.SPUreadDMAMem);
    unbind(t.SPUplayADPCMchannel);
    unbind(t.SPUfreeze);
    unbind(t.SPUregisterCallback);
    t.SPUasync = nullptr;
    t.SPUsetCDDAsource = nullptr;
    t.SPUsetWavOutput = nullptr;
    t.SPUsetCycleCounter = nullptr;
}

void pluginsUnbind(PadLibrary& t)
{
    unbind(t.PADinit);
    unbind(t.PADshutdown);
    unbind(t.PADopen);
    unbind(t.PADclose);
    unbind(t.PADquery);
    unbind(t.PADreadPort);
    t.PADconfigure = nullptr;
    unbind(t.PADtest);
    unbind(t.PADabout);
    unbind(t.PADkeypressed);
    unbind(t.PADstartPoll);
    unbind(t.PADpoll);
    t.PADsetSensitive = nullptr;
}

void pluginsUnbind(NetLibrary& t)
{
    unbind(t.NETinit);
    unbind(t.NETshutdown);
    unbind(t.NETopen);
    unbind(t.NETclose);
    // Null makes netSendSettings and netRecvSettings skip the exchange and return 0. A stub's 0 is
    // not the -1 they test for, so settings would pass as received while unchanged.
    t.NETsendData = nullptr;
    t.NETrecvData = nullptr;
    unbind(t.NETsendPadData);
    unbind(t.NETrecvPadData);
    unbind(t.NETqueryPlayer);
    unbind(t.NETpause);
    unbind(t.NETresume);
    unbind(t.NETsetInfo);
    unbind(t.NETkeypressed);
    // Stays callable, unlike the configure entries of the other tables.
    unbind(t.NETconfigure);
    unbind(t.NETtest);
    unbind(t.NETabout);
    t.NETsetOptions = nullptr;
    t.NETsetWaitCallback = nullptr;
}

// All entries are null until the initialiser of tablesReady runs, so static initialisers in other
// source files must not rely on the stubs.
GpuLibrary gpuLib;
CdrLibrary cdrLib;
SpuLibrary spuLib;
PadLibrary pad1Lib;
PadLibrary pad2Lib;
NetLibrary netLib;

// Entries that may be null are null while nothing is bound.
void pluginsResetTables()
{
    pluginsUnbind(gpuLib);
    pluginsUnbind(cdrLib);
    pluginsUnbind(spuLib);
    pluginsUnbind(pad1Lib);
    pluginsUnbind(pad2Lib);
    pluginsUnbind(netLib);
}

// The tables start unbound.
static const bool tablesReady = (pluginsResetTables(), true);
