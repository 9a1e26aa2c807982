#include <array>

#include "bus/io.h"
#include "core/cpu.h"
#include "core/emu_config.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "plugins/defaults.h"
#include "plugins/plugins.h"
#include "system/movie.h"
#include "system/savestate.h"

int netStarted = 0;
char programDir[256] = "./";

namespace {

// The reply of the controller polled last; one buffer serves both ports.
std::array<uint8_t, 9> padReply{};
int padReplyCursor = 0;
int padReplyLast = 0;

// The identifier byte and the length of each controller type's reply;
// every other type answers as a digital pad.
struct ReplyShape {
    uint8_t type;
    uint8_t id;
    int last;
};
constexpr ReplyShape kDigital = {PAD_TYPE_DIGITAL, 0x41, 4};
constexpr std::array<ReplyShape, 4> kReplyShapes = {{
    {PAD_TYPE_MOUSE, 0x12, 6},
    {PAD_TYPE_NEGCON, 0x23, 8},
    {PAD_TYPE_ANALOG_JOY, 0x53, 8},
    {PAD_TYPE_ANALOG_PAD, 0x73, 8},
}};

const ReplyShape& shapeOf(uint8_t type)
{
    for (const ReplyShape& s : kReplyShapes)
        if (s.type == type) return s;
    return kDigital;
}

// Whether the SPU library pulls CD audio from the CD-ROM library.
bool cdAudioConnected = false;

void connectCdAudio()
{
    if (!spuLib.SPUsetCDDAsource || !cdrLib.CDRreadCDDA) return;
    spuLib.SPUsetCDDAsource(cdrLib.CDRreadCDDA);
    cdAudioConnected = true;
}

void disconnectCdAudio()
{
    if (!cdAudioConnected) return;
    cdAudioConnected = false;
    if (spuLib.SPUsetCDDAsource) spuLib.SPUsetCDDAsource(nullptr);
}

// Runs one open export; a negative result is shown with its message.
bool opened(PluginLong result, const char* message)
{
    if (result >= 0) return true;
    showMessage(message, int(result));
    return false;
}

// Runs one close export; a negative result is shown and stops the closing.
bool closed(PluginLong result, const char* message)
{
    if (result >= 0) return true;
    showMessage("%s", message);
    return false;
}

// The libraries resolve their relative paths against the program directory.
void enterProgramDir() { dirSetWorking(programDir); }

}  // namespace

uint8_t padBuildReply(const PadData& record)
{
    const ReplyShape& shape = shapeOf(record.controllerType);
    padReply = {0x00, shape.id, 0x5A, uint8_t(record.buttonStatus), uint8_t(record.buttonStatus >> 8)};
    if (shape.last == 6) {
        padReply[5] = uint8_t(record.mouseX);
        padReply[6] = uint8_t(record.mouseY);
    } else if (shape.last == 8) {
        for (int i = 0; i < 4; i++) padReply[5 + i] = record.analog[i];
    }
    padReplyLast = shape.last;
    padReplyCursor = 1;
    return padReply[0];
}

// The first port's buttons go into the movie (record build) or come from
// it (playback build; a result of 0 lets the library's buttons through).
uint8_t PLUGIN_CALL pluginsDefaultPad1StartPoll(int32_t)
{
    PadData record{};
    pad1Lib.PADreadPort(&record);
    if (MovieMode == 1) {
        movieWriteButtons(record.buttonStatus);
    } else if (const int v = movieReadButtons(); v != 0) {
        record.buttonStatus = uint16_t(v);
    }
    return padBuildReply(record);
}

uint8_t PLUGIN_CALL pluginsDefaultPad2StartPoll(int32_t)
{
    PadData record{};
    pad2Lib.PADreadPort(&record);
    return padBuildReply(record);
}

uint8_t PLUGIN_CALL pluginsDefaultPADpoll(uint8_t)
{
    if (padReplyCursor > padReplyLast) return 0;
    return padReply[size_t(padReplyCursor++)];
}

int pluginsOpen(WindowHandle window)
{
    gpuLib.GPUclearDynarec(backendResetCallback);
    if (cdrLib.CDRopen() < 0) {
        // One message, the most precise there is.
        const char* why = cdrLib.CDRgetLastError ? cdrLib.CDRgetLastError() : nullptr;
        if (why && *why) showMessage("%s", why);
        else showMessage("Error Opening CDR Plugin");
        return -1;
    }
    enterProgramDir();
    if (emuConfig.netEnabled) {
        if (netStarted) {
            netResume();
        } else {
            netStart(window);
            netStarted = 1;
        }
    }
    if (!opened(gpuLib.GPUopen(window), "Error Opening GPU Plugin (%d)")) return -1;
    if (gpuLib.GPUsetCycleCounter) gpuLib.GPUsetCycleCounter(&cpuState.cycle);
    if (!opened(spuLib.SPUopen(window), "Error Opening SPU Plugin (%d)")) return -1;
    if (spuLib.SPUsetCycleCounter) spuLib.SPUsetCycleCounter(&cpuState.cycle);
    spuLib.SPUregisterCallback(spuIrqCallback);
    connectCdAudio();
    if (!opened(pad1Lib.PADopen(window), "Error Opening PAD1 Plugin (%d)")) return -1;
    if (!opened(pad2Lib.PADopen(window), "Error Opening PAD2 Plugin (%d)")) return -1;
    enterProgramDir();
    windowHideCursor(window);
    return 0;
}

void pluginsClose()
{
    stateSlotsRefresh();
    // The SPU stops pulling CD audio before the CD-ROM library closes.
    disconnectCdAudio();
    if (!closed(cdrLib.CDRclose(), "Error Closing CDR Plugin")) return;
    if (!closed(gpuLib.GPUclose(), "Error Closing GPU Plugin")) return;
    if (!closed(spuLib.SPUclose(), "Error Closing SPU Plugin")) return;
    if (!closed(pad1Lib.PADclose(), "Error Closing PAD1 Plugin")) return;
    if (!closed(pad2Lib.PADclose(), "Error Closing PAD2 Plugin")) return;
    netPause();
}
