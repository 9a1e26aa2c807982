// The library's exports: the SPU interface of the plug-in ABI plus Kivo's
// CD audio source and WAV recording.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio_device.h"
#include "cd_input.h"
#include "config_dialog.h"
#include "freeze.h"
#include "library_report.h"
#include "mixer.h"
#include "output_settings.h"
#include "output_tuning.h"
#include "plugin_interface.h"
#include "registers.h"
#include "spu_state.h"
#include "transfer.h"
#include "transfer_clock.h"
#include "wav_writer.h"

namespace {

constexpr const char* LIBRARY_NAME = "Kivo SPU";
constexpr uint32_t LIBRARY_VERSION = pluginVersion(1, 1, 0);
// Ticks mixed per batch handed to the outputs.
constexpr uint32_t BATCH_TICKS = 1024;

// What the exports share. SPUinit clears only the emulated state and reloads the output settings;
// the callback and the CD source stay until they are replaced or SPUshutdown drops them.
struct Library {
    spu::SpuState state{};
    void(PLUGIN_CALL* callback)() = nullptr;
    CDRreadCDDAFn cdda = nullptr;
    spu::TransferClock transferClock;   // not saved: a state loads with no transfer in progress
    spu::AudioDevice device;
    spu::WavWriter wav;
    spu::OutputSettings output;
};

Library lib;

// The flag is cleared before the callback runs, so a callback that enters the library again does
// not deliver the same interrupt twice, and one raised meanwhile is not wiped out. Without a
// callback the interrupt is simply dropped.
void deliverIrq()
{
    if (!lib.state.irq.raised) return;
    lib.state.irq.raised = 0;
    if (lib.callback) lib.callback();
}

// Pulls up to count CD audio frames; the rest is silence.
void pullCdda(spu::StereoFrame* frames, uint32_t count)
{
    // Two samples a frame, for at most BATCH_TICKS frames; runTicks never asks for more.
    int16_t raw[2 * BATCH_TICKS];
    // The source's answer is not taken as it is: a negative count becomes 0 and one above the
    // request is cut to it, so the copy stays inside raw and frames.
    int32_t got = lib.cdda ? lib.cdda(raw, static_cast<int32_t>(count)) : 0;
    if (got < 0) got = 0;
    if (static_cast<uint32_t>(got) > count) got = static_cast<int32_t>(count);
    const uint32_t pulled = static_cast<uint32_t>(got);
    for (uint32_t i = 0; i < pulled; ++i) frames[i] = spu::StereoFrame{raw[2 * i], raw[2 * i + 1]};
    std::fill(frames + pulled, frames + count, spu::StereoFrame{});
}

// Works in batches so that the two buffers can have a fixed size: 2500 ticks run as 1024, 1024 and
// 452. Each batch pulls CD audio, mixes, records, applies the volume and queues the result, in
// that order.
void runTicks(uint32_t ticks)
{
    spu::StereoFrame cdda[BATCH_TICKS];
    spu::StereoFrame out[BATCH_TICKS];
    while (ticks > 0) {
        const uint32_t n = ticks < BATCH_TICKS ? ticks : BATCH_TICKS;
        pullCdda(cdda, n);
        // The host hears of an interrupt right after the tick that raised it.
        for (uint32_t done = 0; done < n;) {
            // The run may stop short of the batch, and the returned count moves both buffers on to
            // where it stopped. It has to be at least 1, or this loop would not end.
            done += spu::spuRunWith(lib.output, lib.state, cdda + done, out + done, n - done);
            deliverIrq();
        }
        // Recording comes before scaleVolume, which changes the buffer in place, so the WAV file
        // does not depend on the volume setting.
        lib.wav.write(out, n);
        spu::scaleVolume(out, n, lib.output.volume);
        lib.device.queue(out, n);
        ticks -= n;
    }
}

std::string settingsText()
{
    std::string text = "Output: 44100 Hz, 16-bit stereo, timed by the emulated CPU\n";
    if (lib.device.isOpen()) {
        // Frames become milliseconds by * 1000 / 44100; 4410 frames show as 100 ms.
        text += "Sound device: SDL audio (" + lib.device.name() + "), up to " +
                std::to_string(lib.device.maxQueuedFrames() * 1000 / 44100) + " ms queued, " +
                std::to_string(lib.device.dropped()) + " frames dropped\n";
    } else {
        text += "Sound device: none (headless)\n";
    }
    text += lib.wav.isOpen() ? "Recording: " + lib.wav.path() + "\n" : "Recording: off\n";
    text += "Volume " + std::to_string(lib.output.volume) + "%, latency " + std::to_string(lib.output.latency) +
            " ms, reverb " + (lib.output.reverb ? "on" : "off") + "\n";
    text += std::string("CD audio source: ") + (lib.cdda ? "connected" : "none") + "\n";
    return text;
}

}  // namespace

PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibType() { return PSE_LT_SPU; }
PLUGIN_EXPORT const char* PLUGIN_CALL PSEgetLibName() { return LIBRARY_NAME; }
PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibVersion() { return LIBRARY_VERSION; }
PLUGIN_CHECK_EXPORT(PSEgetLibType);
PLUGIN_CHECK_EXPORT(PSEgetLibName);
PLUGIN_CHECK_EXPORT(PSEgetLibVersion);

// The settings file's problems are reported; what cannot be used keeps
// its default.
void readOutputSettings()
{
    std::vector<SettingsProblem> problems;
    if (spu::loadOutputSettings(spu::SETTINGS_FILE, lib.output, &problems) != 0)
        std::fprintf(stderr, "%s: cannot read %s; using the defaults\n", LIBRARY_NAME, spu::SETTINGS_FILE);
    for (const SettingsProblem& p : problems)
        std::fprintf(stderr, "%s: %s line %d: %s\n", LIBRARY_NAME, spu::SETTINGS_FILE, p.line, p.text.c_str());
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL SPUinit()
{
    // Clearing by memset requires SpuState to remain plain data, without members that have
    // constructors or own memory.
    std::memset(&lib.state, 0, sizeof lib.state);
    readOutputSettings();
    return 0;
}
PLUGIN_CHECK_EXPORT(SPUinit);

PLUGIN_EXPORT PluginLong PLUGIN_CALL SPUshutdown()
{
    if (!lib.wav.close()) std::fprintf(stderr, "%s: could not finish %s\n", LIBRARY_NAME, lib.wav.path().c_str());
    lib.device.close();
    // The host's pointers are forgotten here, so that nothing calls through them after shutdown.
    lib.callback = nullptr;
    lib.cdda = nullptr;
    return 0;
}
PLUGIN_CHECK_EXPORT(SPUshutdown);

PLUGIN_EXPORT PluginLong PLUGIN_CALL SPUopen(WindowHandle window)
{
    // Headless (no window) there is no device; without a sound card the
    // emulation goes on silently.
    if (window && !lib.device.open(lib.output.latency))
        std::fprintf(stderr, "%s: no sound device (%s); running without sound\n", LIBRARY_NAME,
                     lib.device.error().c_str());
    return 0;
}
PLUGIN_CHECK_EXPORT(SPUopen);

// Unlike SPUshutdown, this keeps the callback and the CD source, so the library can be opened
// again without registering them anew.
PLUGIN_EXPORT PluginLong PLUGIN_CALL SPUclose()
{
    if (!lib.wav.close()) std::fprintf(stderr, "%s: could not finish %s\n", LIBRARY_NAME, lib.wav.path().c_str());
    lib.device.close();
    return 0;
}
PLUGIN_CHECK_EXPORT(SPUclose);

// Edits what the settings file holds, not the values in use. Cancel changes nothing, OK saves and
// then applies, and in the remaining cases, such as a file that cannot be loaded, the text report
// is shown instead.
PLUGIN_EXPORT PluginLong PLUGIN_CALL SPUconfigure()
{
    spu::OutputSettings edited;
    if (spu::loadOutputSettings(spu::SETTINGS_FILE, edited, nullptr) == 0) {
        const DialogResult r = spu::configDialog(edited);
        if (r == DialogResult::Cancel) return 0;
        if (r == DialogResult::Ok) {
            // Saving comes first: if it fails, the settings in use stay as they were and the
            // caller gets -1.
            if (spu::saveOutputSettings(spu::SETTINGS_FILE, edited) != 0) return -1;
            // Loudness and reverb count at once, the latency when the card opens next.
            lib.output = edited;
            return 0;
        }
    }
    libraryReport("Kivo SPU settings", settingsText());
    return 0;
}
PLUGIN_CHECK_EXPORT(SPUconfigure);

PLUGIN_EXPORT void PLUGIN_CALL SPUabout()
{
    char text[160];
    // The version numbers shown are bits 8 to 15 and bits 0 to 7 of LIBRARY_VERSION; the shift
    // binds tighter than the mask.
    std::snprintf(text, sizeof text,
                  "Kivo SPU %u.%u: 24 ADPCM voices, ADSR, reverb, noise, CD and XA audio input, SDL2 output and WAV "
                  "recording.",
                  unsigned(LIBRARY_VERSION >> 8 & 0xFF), unsigned(LIBRARY_VERSION & 0xFF));
    libraryReport("About Kivo SPU", text);
}
PLUGIN_CHECK_EXPORT(SPUabout);

PLUGIN_EXPORT PluginLong PLUGIN_CALL SPUtest()
{
    // Sound is optional (headless runs have none), so a missing device is
    // reported but does not fail the test.
    std::string text;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        text = std::string("No sound output: ") + SDL_GetError() + "\nThe SPU runs and records without it.";
    } else {
        // SDL returns a negative number when it cannot tell how many devices there are; that is
        // shown as 0.
        const int devices = SDL_GetNumAudioDevices(0);
        const char* driver = SDL_GetCurrentAudioDriver();
        text = "Sound driver: " + std::string(driver ? driver : "unknown") + ", " +
               std::to_string(devices < 0 ? 0 : devices) + " output devices";
        // Balances the SDL_InitSubSystem above. SDL counts these calls, so an output device that
        // is already open keeps its subsystem.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    libraryReport("Kivo SPU test", text);
    return 0;
}
PLUGIN_CHECK_EXPORT(SPUtest);

PLUGIN_EXPORT void PLUGIN_CALL SPUwriteRegister(uint32_t address, uint16_t value)
{
    // The halfwords a write moves (DATA in manual mode, or the FIFO when
    // the mode becomes manual) show in how far the pointer went.
    const uint32_t before = lib.state.transfer.pointer;
    spu::registerWrite(lib.state, address, value);
    // A write to REG_TSA sets the pointer itself, so that jump is no transfer and is not charged.
    // Otherwise the distance in bytes is halved: from 0x1000 to 0x1010 makes 8 halfwords. The mask
    // keeps the distance right when the pointer wraps at the end of sound RAM.
    if ((address & 0xFFE) != spu::REG_TSA)
        lib.transferClock.charge(((lib.state.transfer.pointer - before) & spu::SOUND_RAM_MASK) / 2);
    deliverIrq();
}
PLUGIN_CHECK_EXPORT(SPUwriteRegister);

PLUGIN_EXPORT uint16_t PLUGIN_CALL SPUreadRegister(uint32_t address)
{
    const uint16_t value = spu::registerRead(lib.state, address);
    // The busy bit is merged into the returned value only and never stored in the state; other
    // registers are returned as read.
    if ((address & 0xFFE) != spu::REG_SPUSTAT || !lib.transferClock.busy()) return value;
    return value | spu::STAT_TRANSFER_BUSY;
}
PLUGIN_CHECK_EXPORT(SPUreadRegister);

PLUGIN_EXPORT void PLUGIN_CALL SPUwriteDMA(uint16_t value)
{
    spu::transferWrite(lib.state.transfer, lib.state.ram, lib.state.irq, value);
    // One halfword moved, one charged.
    lib.transferClock.charge(1);
    deliverIrq();
}
PLUGIN_CHECK_EXPORT(SPUwriteDMA);

PLUGIN_EXPORT uint16_t PLUGIN_CALL SPUreadDMA()
{
    const uint16_t value = spu::transferRead(lib.state.transfer, lib.state.ram, lib.state.irq);
    lib.transferClock.charge(1);
    deliverIrq();
    return value;
}
PLUGIN_CHECK_EXPORT(SPUreadDMA);

PLUGIN_EXPORT void PLUGIN_CALL SPUwriteDMAMem(uint16_t* halfwords, int32_t count)
{
    if (!halfwords) return;
    // The interrupt is looked at only after the whole block, so several raised within it reach the
    // host as a single callback.
    for (int32_t i = 0; i < count; ++i) spu::transferWrite(lib.state.transfer, lib.state.ram, lib.state.irq, halfwords[i]);
    // A count of zero or less moves nothing, and without this test a negative one would turn into
    // a huge charge in the cast.
    if (count > 0) lib.transferClock.charge(static_cast<uint32_t>(count));
    deliverIrq();
}
PLUGIN_CHECK_EXPORT(SPUwriteDMAMem);

PLUGIN_EXPORT void PLUGIN_CALL SPUreadDMAMem(uint16_t* halfwords, int32_t count)
{
    if (!halfwords) return;
    // Reading goes through the transfer one halfword at a time, just as SPUreadDMA does, but the
    // clock is charged once for the block.
    for (int32_t i = 0; i < count; ++i) halfwords[i] = spu::transferRead(lib.state.transfer, lib.state.ram, lib.state.irq);
    if (count > 0) lib.transferClock.charge(static_cast<uint32_t>(count));
    deliverIrq();
}
PLUGIN_CHECK_EXPORT(SPUreadDMAMem);

PLUGIN_EXPORT void PLUGIN_CALL SPUplayADPCMchannel(XaDecoder* decoder)
{
    // The sector only enters the CD FIFO here; it is heard when later ticks are mixed.
    if (decoder) spu::cdInputPushXa(lib.state.cd, *decoder);
}
PLUGIN_CHECK_EXPORT(SPUplayADPCMchannel);

// Returns 1 on success and 0 for a null record, an unknown type or a state that freezeLoad turns
// down.
PLUGIN_EXPORT PluginLong PLUGIN_CALL SPUfreeze(uint32_t type, SpuFreeze* record)
{
    if (!record) return 0;
    switch (type) {
    case SPU_FREEZE_HEADER:
        spu::freezeHeader(*record);
        return 1;
    case SPU_FREEZE_SAVE:
        spu::freezeSave(lib.state, *record);
        return 1;
    case SPU_FREEZE_LOAD:
        return spu::freezeLoad(lib.state, *record) ? 1 : 0;
    default:
        return 0;
    }
}
PLUGIN_CHECK_EXPORT(SPUfreeze);

// A null callback is allowed; deliverIrq tests for it.
PLUGIN_EXPORT void PLUGIN_CALL SPUregisterCallback(void(PLUGIN_CALL* callback)()) { lib.callback = callback; }
PLUGIN_CHECK_EXPORT(SPUregisterCallback);

// The only call that mixes sound: the cycles become due ticks, and their interrupts reach the
// callback before this returns.
PLUGIN_EXPORT void PLUGIN_CALL SPUasync(uint32_t cycles) { runTicks(spu::spuTicksDue(lib.state, cycles)); }
PLUGIN_CHECK_EXPORT(SPUasync);

PLUGIN_EXPORT void PLUGIN_CALL SPUsetCycleCounter(const uint32_t* cycle) { lib.transferClock.setClock(cycle); }
PLUGIN_CHECK_EXPORT(SPUsetCycleCounter);

// Null disconnects the source, after which pullCdda supplies silence.
PLUGIN_EXPORT void PLUGIN_CALL SPUsetCDDAsource(CDRreadCDDAFn source) { lib.cdda = source; }
PLUGIN_CHECK_EXPORT(SPUsetCDDAsource);

// Ends the current recording before starting another. With a null or empty path it only stops, and
// the result tells whether the old file was finished. With a new path the result covers the
// opening alone; trouble with the old file is just printed.
PLUGIN_EXPORT PluginLong PLUGIN_CALL SPUsetWavOutput(const char* path)
{
    const bool finished = lib.wav.close();
    if (!finished) std::fprintf(stderr, "%s: could not finish %s\n", LIBRARY_NAME, lib.wav.path().c_str());
    if (!path || !*path) return finished ? 0 : -1;
    return lib.wav.open(path) ? 0 : -1;
}
PLUGIN_CHECK_EXPORT(SPUsetWavOutput);
