// The plug-in interface of the library: every export the host binds, plus
// Kivo's own picture writers. One Library object holds the GPU and what the
// library shows around it; it exists from GPUinit to GPUshutdown, and every
// export called outside that time does nothing.
#include <SDL_keycode.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "config_dialog.h"
#include "display.h"
#include "freeze.h"
#include "frame_limiter.h"
#include "gpu.h"
#include "overlay.h"
#include "plugin_interface.h"
#include "png_writer.h"
#include "presenter.h"
#include "settings.h"
#include "snapshot.h"

namespace {

using namespace kivo::gpu;

constexpr const char* LIBRARY_NAME = "Kivo software GPU";
constexpr uint32_t LIBRARY_VERSION = pluginVersion(1, 1, 0);

// The state the exports share from call to call, held in one object so that GPUshutdown releases
// it in one step.
struct Library {
    Gpu gpu;
    Presenter presenter;
    TextOverlay overlay;
    FrameLimiter limiter;
    Settings settings;
    void(PLUGIN_CALL* clearDynarec)() = nullptr;
};

std::unique_ptr<Library> lib;

// Reloads the settings and sends any complaint to standard error without stopping the caller. The
// new values reach the limiter and the presenter only when the caller passes them on, as GPUopen
// does.
void readSettings(Library& l)
{
    std::vector<SettingsProblem> problems;
    if (loadSettings(SETTINGS_FILE, l.settings, &problems) != 0)
        std::fprintf(stderr, "%s: cannot read %s; using the defaults\n", LIBRARY_NAME, SETTINGS_FILE);
    for (const SettingsProblem& p : problems)
        std::fprintf(stderr, "%s: %s line %d: %s\n", LIBRARY_NAME, SETTINGS_FILE, p.line, p.text.c_str());
}

// The refresh rate of the current video mode goes into the description, because some options are
// relative to the game's rate.
void reportSettings(const Library& l)
{
    const Settings& s = l.settings;
    std::printf("%s settings (%s): window scale %d, filtering %s, frame limit %d (%s)\n", LIBRARY_NAME,
                SETTINGS_FILE, s.scale, s.filtering ? "smooth" : "sharp", s.frameLimit,
                frameLimitDescription(static_cast<uint32_t>(s.frameLimit), l.gpu.display().refreshRate()).c_str());
}

// Messages go into the picture while a window is open. Otherwise they are printed and flushed, so
// that a host reading the output through a pipe gets them at once.
void showText(Library& l, const std::string& text)
{
    if (l.presenter.isOpen()) {
        l.overlay.show(text, Clock::now());
    } else {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
}

// The picture as the console outputs it. Snapshots, thumbnails and screenshots start from this
// too, so overlay text does not appear in them.
Picture shownPicture(const Library& l) { return displayPicture(l.gpu.vram(), l.gpu.display()); }

}  // namespace

PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibType() { return PSE_LT_GPU; }
PLUGIN_EXPORT const char* PLUGIN_CALL PSEgetLibName() { return LIBRARY_NAME; }
PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibVersion() { return LIBRARY_VERSION; }

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUinit()
{
    // A repeated GPUinit keeps the existing object, with its settings and window, and only powers
    // the GPU on again. The nothrow form turns a failed allocation into null and so into -1.
    if (!lib) lib.reset(new (std::nothrow) Library);
    if (!lib) return -1;
    lib->gpu.powerOn();
    return 0;
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUshutdown()
{
    // Destroys the presenter along with the GPU, even when GPUclose was not called first. A second
    // call finds null and changes nothing.
    lib.reset();
    return 0;
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUopen(WindowHandle window)
{
    if (!lib) return -1;
    // Read at each open, so a file edited since the last one counts from here.
    readSettings(*lib);
    lib->limiter.setOption(static_cast<uint32_t>(lib->settings.frameLimit));
    // Opening without a window succeeds: the GPU runs, nothing is presented, and messages go to
    // standard output.
    if (!window) return 0;
    if (!lib->presenter.open(window, lib->settings.scale, lib->settings.filtering != 0)) {
        std::fprintf(stderr, "%s: cannot show pictures in the window: %s\n", LIBRARY_NAME,
                     lib->presenter.error().c_str());
        return -1;
    }
    return 0;
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUclose()
{
    // Only the window side ends here. The GPU's state and the settings stay, so a later GPUopen
    // carries on with the same machine state.
    if (lib) lib->presenter.close();
    return 0;
}

PLUGIN_EXPORT uint32_t PLUGIN_CALL GPUreadData() { return lib ? lib->gpu.readData() : 0; }

PLUGIN_EXPORT void PLUGIN_CALL GPUreadDataMem(uint32_t* words, int32_t count)
{
    // The sign is tested before the cast, since a count of -1 would become a huge size_t.
    // GPUwriteDataMem does the same.
    if (lib && words && count > 0) lib->gpu.readDataBlock(words, static_cast<size_t>(count));
}

PLUGIN_EXPORT uint32_t PLUGIN_CALL GPUreadStatus() { return lib ? lib->gpu.readStatus() : 0; }

PLUGIN_EXPORT void PLUGIN_CALL GPUwriteData(uint32_t word)
{
    if (lib) lib->gpu.writeData(word);
}

PLUGIN_EXPORT void PLUGIN_CALL GPUwriteDataMem(uint32_t* words, int32_t count)
{
    if (lib && words && count > 0) lib->gpu.writeDataBlock(words, static_cast<size_t>(count));
}

PLUGIN_EXPORT void PLUGIN_CALL GPUwriteStatus(uint32_t word)
{
    if (lib) lib->gpu.writeStatus(word);
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUdmaChain(uint32_t* ram, uint32_t address)
{
    if (!lib || !ram) return -1;
    lib->gpu.dmaChain(ram, address);
    return 0;
}

// Kivo's hosts hand over their cycle counter, and then call GPUdmaProgress
// whenever the GPU DMA event they scheduled is due.
PLUGIN_EXPORT void PLUGIN_CALL GPUsetCycleCounter(const uint32_t* cycle)
{
    if (lib) lib->gpu.setClock(cycle);
}

PLUGIN_EXPORT uint32_t PLUGIN_CALL GPUdmaProgress() { return lib ? lib->gpu.dmaProgress() : 0; }

PLUGIN_EXPORT void PLUGIN_CALL GPUupdateLace()
{
    if (!lib) return;
    Library& l = *lib;
    // This comes before the window test, so the emulated GPU gets its vertical blank without a
    // window as well.
    l.gpu.vblank();
    if (!l.presenter.isOpen()) return;
    // One clock reading serves both overlay calls, so they work with the same instant.
    const Clock::time_point now = Clock::now();
    // A fresh picture each time: the overlay is drawn into it and never into VRAM.
    Picture frame = shownPicture(l);
    l.overlay.countFrame(now);
    l.overlay.compose(frame, now);
    l.presenter.present(frame);
    // The wait follows the presentation, so a finished picture is not held back. The rate is asked
    // for each frame because a game can switch between 50 and 60. Without a window this is not
    // reached, and the library does not slow the host down.
    l.limiter.wait(l.gpu.display().refreshRate());
}

// Insert shows or hides the frame rate, Home switches smooth scaling.
PLUGIN_EXPORT void PLUGIN_CALL GPUkeypressed(int32_t key)
{
    if (!lib) return;
    Library& l = *lib;
    if (key == SDLK_INSERT) {
        l.overlay.setShowRate(!l.overlay.showsRate());
    } else if (key == SDLK_HOME) {
        // Any nonzero value becomes 0, and 0 becomes 1. Only the value in memory changes; the
        // settings file is not written.
        l.settings.filtering = !l.settings.filtering;
        l.presenter.setSmooth(l.settings.filtering != 0);
        showText(l, l.settings.filtering ? "Smooth scaling" : "Sharp pixels");
    }
}

PLUGIN_EXPORT void PLUGIN_CALL GPUdisplayText(const char* text)
{
    // strnlen stops at MAX_MESSAGE, so a longer text is cut there and one without a terminator is
    // not read beyond it.
    if (lib && text) showText(*lib, std::string(text, strnlen(text, TextOverlay::MAX_MESSAGE)));
}

PLUGIN_EXPORT void PLUGIN_CALL GPUmakeSnapshot()
{
    if (!lib) return;
    const std::string path = nextSnapshotPath(SNAPSHOT_DIR);
    // An empty path means that no file name was found. It is tested first, so writePng is not
    // called with it.
    if (path.empty() || writePng(path, shownPicture(*lib)) != 0) {
        showText(*lib, "Snapshot failed");
    } else {
        showText(*lib, "Snapshot " + path);
    }
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUfreeze(uint32_t type, GpuFreeze* record)
{
    if (!lib || !record) return 0;
    // The results differ from most exports here: 1 is success and 0 is failure or an unknown type.
    switch (type) {
    case GPU_FREEZE_SAVE:
        // DMA is finished before the state is copied. In the other order the record would hold the
        // state from before that work.
        lib->gpu.finishDma();
        saveState(lib->gpu, *record);
        return 1;
    case GPU_FREEZE_LOAD:
        // loadState reports success as 0, which is turned into this export's 1.
        return loadState(lib->gpu, *record) == 0 ? 1 : 0;
    case GPU_FREEZE_SLOT: {
        int32_t slot;
        // For this type the pointer leads to a slot number and not to a whole GpuFreeze. Only its
        // first four bytes are read, and memcpy does so without any demand on type or alignment.
        std::memcpy(&slot, record, sizeof slot);
        char text[64];
        // The fixed part is 23 characters and a 32-bit number has at most 11, so the 64 bytes
        // cannot be exceeded.
        std::snprintf(text, sizeof text, "*KIVO*: Selected State %ld", static_cast<long>(slot));
        showText(*lib, text);
        return 1;
    }
    default: return 0;
    }
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUgetScreenPic(uint8_t* picture)
{
    if (!lib || !picture) return -1;
    // 128 x 96 pixels of three bytes are 36864 bytes. SCREEN_PIC_SIZE must not be larger, or the
    // copy would read past the thumbnail, and the host's buffer must hold that many bytes.
    const Picture thumbnail = scalePicture(shownPicture(*lib), 128, 96);
    std::memcpy(picture, thumbnail.rgb.data(), SCREEN_PIC_SIZE);
    return 0;
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUshowScreenPic(uint8_t* picture)
{
    if (!lib) return -1;
    // A null picture is a request to take the shown one away, not an error.
    if (!picture) {
        lib->overlay.setScreenPicture(std::nullopt);
        return 0;
    }
    Picture shown(128, 96);
    // The pixels are copied, so the host's buffer need only last for this call.
    std::memcpy(shown.rgb.data(), picture, SCREEN_PIC_SIZE);
    lib->overlay.setScreenPicture(std::move(shown));
    return 0;
}

// The library never writes guest RAM (lists are read, VRAM reads go
// through the host's DMA), so it never needs translated code dropped; the
// callback is kept for the life of the library all the same.
PLUGIN_EXPORT void PLUGIN_CALL GPUclearDynarec(void(PLUGIN_CALL* callback)())
{
    if (lib) lib->clearDynarec = callback;
}

// While the host shows windows the settings are edited in a dialog;
// otherwise they are reported and written to the settings file when it is
// missing, so that there is one to edit.
PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUconfigure()
{
    // The dialog works on its own copy and does not need lib, so it can be used before GPUinit. A
    // running library keeps its values until the settings are next read.
    Settings edited;
    // A file that cannot be read skips the dialog, so OK cannot overwrite it. Bad lines are not
    // listed here; the report below reads the file again and prints them.
    if (loadSettings(SETTINGS_FILE, edited, nullptr) == 0) {
        const DialogResult r = configDialog(edited);
        if (r == DialogResult::Ok) return saveSettings(SETTINGS_FILE, edited) == 0 ? 0 : -1;
        // NoDisplay matches neither test and falls through to the report.
        if (r == DialogResult::Cancel) return 0;
    }
    if (!lib) return -1;
    readSettings(*lib);
    reportSettings(*lib);
    // Opened only to see whether it exists. A file that is there is left as it is, even if some of
    // its lines were refused.
    if (std::FILE* f = std::fopen(SETTINGS_FILE, "rb")) {
        std::fclose(f);
        return 0;
    }
    if (saveSettings(SETTINGS_FILE, lib->settings) != 0) {
        std::fprintf(stderr, "%s: cannot write %s\n", LIBRARY_NAME, SETTINGS_FILE);
        return -1;
    }
    std::printf("%s: wrote %s\n", LIBRARY_NAME, SETTINGS_FILE);
    return 0;
}

// Checks what the library needs at run time: its settings file and the
// PNG encoder. 0 when both work.
PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUtest()
{
    if (!lib) return -1;
    std::vector<SettingsProblem> problems;
    Settings settings;
    // One bad line is enough to fail the test, although GPUopen would only report it and go on.
    const bool settingsOk = loadSettings(SETTINGS_FILE, settings, &problems) == 0 && problems.empty();
    // The encoder is tried on a small picture in memory, so the test leaves no file behind.
    const bool pngOk = !encodePng(Picture(16, 16)).empty();
    std::printf("%s test: settings file %s, picture files %s\n", LIBRARY_NAME, settingsOk ? "good" : "has problems",
                pngOk ? "good" : "failing");
    return settingsOk && pngOk ? 0 : -1;
}

PLUGIN_EXPORT void PLUGIN_CALL GPUabout()
{
    std::printf("%s %u.%u: a software renderer of the console's GPU\n", LIBRARY_NAME, (LIBRARY_VERSION >> 8) & 0xFF,
                LIBRARY_VERSION & 0xFF);
    // The settings belong to the library object, so before GPUinit only the name and version are
    // printed.
    if (lib) reportSettings(*lib);
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUsetframelimit(uint32_t option)
{
    if (!lib || option >= FRAME_LIMIT_OPTIONS) return -1;
    Library& l = *lib;
    // The option that stands for the settings is replaced by the stored one, and the stored one is
    // not changed. A choice made here therefore lasts until the next call or GPUopen, and the host
    // can return to the user's setting.
    const uint32_t chosen = option == FRAME_LIMIT_FROM_SETTINGS ? static_cast<uint32_t>(l.settings.frameLimit) : option;
    l.limiter.setOption(chosen);
    showText(l, frameLimitDescription(chosen, l.gpu.display().refreshRate()));
    return 0;
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUwriteScreenshot(const char* path)
{
    if (!lib || !path) return -1;
    // The host picks the path and gets the result back, so no message is shown, unlike in
    // GPUmakeSnapshot.
    return writePng(path, shownPicture(*lib));
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUwriteVram(const char* path)
{
    if (!lib || !path) return -1;
    // Takes all of VRAM as 15-bit colours whatever the display mode, so it shows textures and
    // palettes too and works while the display is off.
    return writePng(path, vramPicture(lib->gpu.vram()));
}

// Each export above has its entry in this list, so a new export needs a line here as well.
PLUGIN_CHECK_EXPORT(PSEgetLibType);
PLUGIN_CHECK_EXPORT(PSEgetLibName);
PLUGIN_CHECK_EXPORT(PSEgetLibVersion);
PLUGIN_CHECK_EXPORT(GPUinit);
PLUGIN_CHECK_EXPORT(GPUshutdown);
PLUGIN_CHECK_EXPORT(GPUopen);
PLUGIN_CHECK_EXPORT(GPUclose);
PLUGIN_CHECK_EXPORT(GPUreadData);
PLUGIN_CHECK_EXPORT(GPUreadDataMem);
PLUGIN_CHECK_EXPORT(GPUreadStatus);
PLUGIN_CHECK_EXPORT(GPUwriteData);
PLUGIN_CHECK_EXPORT(GPUwriteDataMem);
PLUGIN_CHECK_EXPORT(GPUwriteStatus);
PLUGIN_CHECK_EXPORT(GPUdmaChain);
PLUGIN_CHECK_EXPORT(GPUupdateLace);
PLUGIN_CHECK_EXPORT(GPUsetCycleCounter);
PLUGIN_CHECK_EXPORT(GPUdmaProgress);
PLUGIN_CHECK_EXPORT(GPUkeypressed);
PLUGIN_CHECK_EXPORT(GPUdisplayText);
PLUGIN_CHECK_EXPORT(GPUmakeSnapshot);
PLUGIN_CHECK_EXPORT(GPUfreeze);
PLUGIN_CHECK_EXPORT(GPUgetScreenPic);
PLUGIN_CHECK_EXPORT(GPUshowScreenPic);
PLUGIN_CHECK_EXPORT(GPUclearDynarec);
PLUGIN_CHECK_EXPORT(GPUconfigure);
PLUGIN_CHECK_EXPORT(GPUtest);
PLUGIN_CHECK_EXPORT(GPUabout);
PLUGIN_CHECK_EXPORT(GPUsetframelimit);
PLUGIN_CHECK_EXPORT(GPUwriteScreenshot);
PLUGIN_CHECK_EXPORT(GPUwriteVram);
