#include <cstdlib>
#include <cstring>

#include "bus/memory.h"
#include "bus/timers.h"
#include "core/cpu.h"
#include "core/emu_config.h"
#include "platform/messages.h"
#include "plugins/plugins.h"
#include "system/boot.h"

namespace {

template <size_t N>
void copyCut(char (&field)[N], const char* text)
{
    std::memcpy(field, text, strnlen(text, N));
}

template <typename Fn>
void* entryAddress(Fn entry)
{
    return reinterpret_cast<void*>(entry);
}

void fillInfo(NetInfo& info)
{
    std::memset(&info, 0, sizeof info);
    copyCut(info.emuName, "KIVO v1.5");
    copyCut(info.cdromId, CdromId);
    copyCut(info.cdromLabel, CdromLabel);
    info.psxMem = ram;
    info.GPUshowScreenPic = entryAddress(gpuLib.GPUshowScreenPic);
    info.GPUdisplayText = entryAddress(gpuLib.GPUdisplayText);
    info.PADsetSensitive = entryAddress(pad1Lib.PADsetSensitive);
    pluginsJoinPath(info.gpuPath, emuConfig.PluginsDir, emuConfig.Gpu);
    pluginsJoinPath(info.spuPath, emuConfig.PluginsDir, emuConfig.Spu);
    pluginsJoinPath(info.cdrPath, emuConfig.PluginsDir, emuConfig.Cdr);
    copyCut(info.mcd1Path, emuConfig.Mcd1);
    copyCut(info.mcd2Path, emuConfig.Mcd2);
    pluginsJoinPath(info.biosPath, emuConfig.BiosDir, emuConfig.Bios);
}

// The settings both sides must agree on, in the order they travel.
int32_t* const kSharedSettings[] = {&emuConfig.Xa, &emuConfig.Sio, &emuConfig.SpuIrq,
                                    &emuConfig.RCntFix, &emuConfig.PsxType, &emuConfig.Cpu};
constexpr size_t kCpuSetting = 5;

bool receive(int32_t* field) { return netLib.NETrecvData(field, sizeof *field, 0) != -1; }

// Player 2 runs the backend player 1 chose. A backend that cannot start
// ends the program, as the CPU options do.
void switchBackend()
{
    if (cpuSwitchBackend() != 0) {
        cpuShutdown();
        pluginsRelease();
        messagesSetConsoleSink(nullptr);
        std::exit(1);
    }
    currentBackend->reset();
}

const NetConnectingWindow* connectingWindow = nullptr;

// The window is up from before the library starts to connect until the
// settings are through, drawn at every wait of the library.
struct ConnectingScope {
    ConnectingScope()
    {
        if (!connectingWindow) return;
        connectingWindow->open();
        if (netLib.NETsetWaitCallback) netLib.NETsetWaitCallback(connectingWindow->update);
    }
    ~ConnectingScope()
    {
        if (!connectingWindow) return;
        if (netLib.NETsetWaitCallback) netLib.NETsetWaitCallback(nullptr);
        connectingWindow->close();
    }
};

}  // namespace

int netLost = 0;

namespace {

// What the library was last told: a second PAUSE (P, then Escape) would
// be a protocol error on the other side.
bool netPaused = false;

}  // namespace

void netPause()
{
    if (!emuConfig.netEnabled || !netStarted || netPaused) return;
    netPaused = true;
    netLib.NETpause();
}

void netResume()
{
    if (!emuConfig.netEnabled || !netStarted || !netPaused) return;
    netPaused = false;
    netLib.NETresume();
}

void netSetConnectingWindow(const NetConnectingWindow* window) { connectingWindow = window; }

void netStart(WindowHandle window)
{
    netLost = 0;
    netPaused = false;
    // The disc is named in the greeting, so that both players are known to
    // run the same game; the CD library is open by now, the boot has not
    // identified the disc yet.
    bootIdentifyDisc();
    NetInfo info;
    fillInfo(info);
    netLib.NETsetInfo(&info);
    // Shown from here rather than after NETopen: the connection is made
    // inside it, and that is what the user waits for.
    const ConnectingScope connecting;
    if (netLib.NETopen(window) < 0) {
        emuConfig.netEnabled = 0;
        return;
    }
    const int exchanged = netLib.NETqueryPlayer() == 1 ? netSendSettings() : netRecvSettings();
    if (exchanged != 0) emuConfig.netEnabled = 0;
}

int netSendSettings()
{
    if (!netLib.NETsendData || !netLib.NETrecvData) return 0;
    // A setting that did not leave means the peer plays with other ones.
    for (int32_t* field : kSharedSettings)
        if (netLib.NETsendData(field, sizeof *field, 0) == -1) return -1;
    return 0;
}

int netRecvSettings()
{
    if (!netLib.NETsendData || !netLib.NETrecvData) return 0;
    for (size_t i = 0; i < kCpuSetting; i++)
        if (!receive(kSharedSettings[i])) return -1;
    timerSetVideoRate();
    pumpWindowMessages();
    const int32_t cpu = emuConfig.Cpu;
    if (!receive(&emuConfig.Cpu)) return -1;
    if (emuConfig.Cpu != cpu) switchBackend();
    return 0;
}

void netConnectionLost()
{
    netLost = 1;
    pluginsClose();
    showMessage("Connection closed\n");
    // The windowed front end shows its menu again; without one the run
    // just stops.
    cpuRequestStop();
    returnToMenu();
}
