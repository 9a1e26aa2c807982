// libkivo_cdr: the CD-ROM library of the plug-in interface, serving a disc
// from image files (.cue/.bin, .iso, .ccd/.img/.sub). Messages go to
// standard error: a library cannot reach the core's message boxes.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "cdda_player.h"
#include "cdr_settings.h"
#include "config_dialog.h"
#include "disc.h"
#include "plugin_interface.h"

namespace {

constexpr const char* LIBRARY_NAME = "Kivo CD-ROM image reader";

// The state behind all exports, one per process. Helpers that take a Library expect the caller to
// hold the mutex already; it is not recursive, so they must not lock it again.
struct Library {
    // CD audio may be pulled from the sound library's own thread.
    std::mutex mutex;
    std::string imagePath;   // from CDRsetImagePath; empty: the settings file
    std::string lastError;   // why the last CDRopen failed
    std::unique_ptr<cdr::Disc> disc;
    cd::RawSector sector{};
    // True only after a CDRreadTrack that succeeded; until then CDRgetBuffer returns null.
    bool haveSector = false;
    cd::RawSector ahead{};   // the sector after the last one read
    // The absolute sector held in ahead, or -1 for none. Requested sectors are never negative, so
    // -1 cannot match one.
    int32_t aheadAbs = -1;
    // Two records, because CDRgetBufferSub hands out pointers to them: following the music must
    // not overwrite the Q data of the last sector read.
    CdrSubQ sectorQ{};
    CdrSubQ playQ{};
    cdr::AudioPlayer player;

    // Empties the drive but keeps imagePath, so a path set by the host outlives CDRinit and
    // CDRclose. Without the reset of aheadAbs, the first read from a new disc could be served a
    // sector of the old one.
    void close()
    {
        disc.reset();
        haveSector = false;
        aheadAbs = -1;
        player.stop();
    }
};

Library& library()
{
    // Built on the first call, which C++ makes safe even when two threads arrive together.
    static Library instance;
    return instance;
}

void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::fputs("kivo_cdr: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

void reportWarnings(const cdr::Warnings& warnings)
{
    for (const std::string& w : warnings) report("warning: %s", w.c_str());
}

// The image the next open uses: the one set by the host, else the settings file's.
std::string configuredImage(const Library& lib)
{
    if (!lib.imagePath.empty()) return lib.imagePath;
    cdr::Warnings warnings;
    std::string path = cdr::settingsImage(warnings);
    reportWarnings(warnings);
    return path;
}

// Opens an image; null when it cannot be used, with why in error.
std::unique_ptr<cdr::Disc> openDisc(const std::string& path, std::string& error)
{
    // Loading reports failure by exception, which is turned into text here so that it does not
    // pass through the exported functions into the host.
    try {
        cdr::Warnings warnings;
        auto disc = cdr::loadDisc(path, warnings);
        reportWarnings(warnings);
        error.clear();
        return disc;
    } catch (const std::exception& e) {
        error = "cannot open the disc image " + path + ": " + e.what();
        return nullptr;
    }
}

void fillQ(const cdr::Disc& disc, int32_t abs, CdrSubQ& record)
{
    record = CdrSubQ{};
    // The Q bytes are written from controlAdr on; the fields before it keep the values the reset
    // above gave them.
    disc.subQ(abs, reinterpret_cast<uint8_t*>(&record) + offsetof(CdrSubQ, controlAdr));
}

std::string msfText(int32_t abs)
{
    const cd::Msf m = cd::msfFromAbs(abs);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", m.minute, m.second, m.frame);
    return text;
}

void describe(const cdr::Disc& disc)
{
    std::printf("%s: image %s\n", LIBRARY_NAME, disc.path.c_str());
    for (const cdr::Track& t : disc.tracks) {
        std::printf("  track %02d %-5s start %s", t.number, t.kind == cdr::TrackKind::Audio ? "audio" : "data", msfText(t.start()).c_str());
        // A track's first sector differs from its start when a pause comes before the music or
        // data.
        if (t.first != t.start()) std::printf(" (pause from %s)", msfText(t.first).c_str());
        std::printf("\n");
    }
    std::printf("  lead-out       %s\n", msfText(disc.leadOut).c_str());
    if (disc.subChannel) std::printf("  sub-channel from %s\n", disc.subChannel->path().c_str());
}

bool allAudio(const cdr::Disc& disc)
{
    // A single data track is enough to make CDRgetStatus report a data disc.
    for (const cdr::Track& t : disc.tracks)
        if (t.kind != cdr::TrackKind::Audio) return false;
    return true;
}

}  // namespace

PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibType() { return PSE_LT_CDR; }
PLUGIN_EXPORT const char* PLUGIN_CALL PSEgetLibName() { return LIBRARY_NAME; }
PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibVersion() { return pluginVersion(1, 1, 0); }

// Does the same as CDRshutdown and CDRclose: no disc is opened before CDRopen.
PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRinit()
{
    Library& lib = library();
    std::lock_guard guard(lib.mutex);
    lib.close();
    return 0;
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRshutdown()
{
    Library& lib = library();
    std::lock_guard guard(lib.mutex);
    lib.close();
    return 0;
}

// Without any image named the drive is simply empty; an image that cannot
// be read is an error.
PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRopen()
{
    Library& lib = library();
    std::lock_guard guard(lib.mutex);
    // The old disc goes first, so a failed open leaves the drive empty rather than still holding
    // the previous image.
    lib.close();
    lib.lastError.clear();
    const std::string path = configuredImage(lib);
    // Success with no disc: calls that need one then return -1, and CDRgetStatus reports
    // CDR_TYPE_NONE.
    if (path.empty()) return 0;
    // The host shows why (CDRgetLastError), so the library says nothing itself.
    lib.disc = openDisc(path, lib.lastError);
    return lib.disc ? 0 : -1;
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRclose()
{
    Library& lib = library();
    std::lock_guard guard(lib.mutex);
    lib.close();
    return 0;
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRgetTN(uint8_t* buffer)
{
    Library& lib = library();
    std::lock_guard guard(lib.mutex);
    if (!lib.disc || !buffer) return -1;
    // Track numbers go out as plain binary, not BCD.
    buffer[0] = uint8_t(lib.disc->tracks.front().number);
    buffer[1] = uint8_t(lib.disc->tracks.back().number);
    return 0;
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRgetTD(uint8_t track, uint8_t* buffer)
{
    Library& lib = library();
    std::lock_guard guard(lib.mutex);
    if (!lib.disc || !buffer) return -1;
    int32_t abs = -1;
    // Track 0 stands for the end of the disc. A number that no track has leaves abs at -1 and
    // fails below.
    if (track == 0) abs = lib.disc->leadOut;
    for (const cdr::Track& t : lib.disc->tracks)
        if (t.number == track) abs = t.start();
    if (abs < 0) return -1;
    const cd::Msf m = cd::msfFromAbs(abs);
    // Plain binary with the frame first, the reverse of the order CDRreadTrack and CDRplay take.
    // Sector 4610 is 01:01:35 and goes out as 35, 1, 1.
    buffer[0] = uint8_t(m.frame);
    buffer[1] = uint8_t(m.second);
    buffer[2] = uint8_t(m.minute);
    return 0;
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRreadTrack(uint8_t* time)
{
    Library& lib = library();
    std::lock_guard guard(lib.mutex);
    int32_t abs;
    // Cleared before any check, so after a failed read CDRgetBuffer gives null instead of the
    // earlier sector.
    lib.haveSector = false;
    // The time is BCD here, and the lead-out is the first sector refused.
    if (!lib.disc || !time || !cd::absFromBcd(time, abs) || abs >= lib.disc->leadOut) return -1;
    if (abs == lib.aheadAbs) {
        // Reading in sequence finds its sector already loaded. The swap leaves the old sector in
        // ahead, which is harmless because aheadAbs is set anew below.
        std::swap(lib.sector, lib.ahead);
    } else if (!lib.disc->readSector(abs, lib.sector)) {
        lib.aheadAbs = -1;
        return -1;
    }
    lib.haveSector = true;
    fillQ(*lib.disc, abs, lib.sectorQ);
    // Loads the following sector in advance. A failure here does not fail this call: aheadAbs
    // becomes -1, and the sector is tried again if the host asks for it.
    lib.aheadAbs = abs + 1 < lib.disc->leadOut && lib.disc->readSector(abs + 1, lib.ahead) ? abs + 1 : -1;
    return 0;
}

PLUGIN_EXPORT uint8_t* PLUGIN_CALL CDRgetBuffer()
{
    Library& lib = library();
    std::lock_guard guard(lib.mutex);
    // Points into the library's own sector, past the 12 sync bytes, so the host sees the header
    // first. The next CDRreadTrack changes the contents.
    return lib.haveSector ? lib.sector.data() + cd::VIEW_OFFSET : nullptr;
}

// While CD audio plays, the position of the music; else that of the last sector read.
PLUGIN_EXPORT uint8_t* PLUGIN_CALL CDRgetBufferSub()
{
    Library& lib = library();
    std::lock_guard guard(lib.mutex);
    if (lib.disc && lib.player.playing()) {
        // Worked out afresh on each call, as the position moves on with CDRreadCDDA.
        fillQ(*lib.disc, lib.player.position(), lib.playQ);
        return reinterpret_cast<uint8_t*>(&lib.playQ);
    }
    return lib.haveSector ? reinterpret_cast<uint8_t*>(&lib.sectorQ) : nullptr;
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRgetStatus(CdrStatus* status)
{
    Library& lib = library();
    std::lock_guard guard(lib.mutex);
    if (!status) return -1;
    std::memset(status, 0, sizeof *status);
    status->type = !lib.disc ? CDR_TYPE_NONE : allAudio(*lib.disc) ? CDR_TYPE_AUDIO : CDR_TYPE_DATA;
    return 0;
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRplay(uint8_t* time)
{
    Library& lib = library();
    std::lock_guard guard(lib.mutex);
    // The bytes are plain binary here, unlike the BCD of CDRreadTrack: 0x10 means 16 in this call
    // and 10 in that one. Their order, minute, second, frame, is the same.
    if (!lib.disc || !time || time[1] >= 60 || time[2] >= cd::FRAMES_PER_SECOND || time[0] >= 100) return -1;
    const int32_t abs = cd::absFromMsf(time[0], time[1], time[2]);
    if (abs >= lib.disc->leadOut) return -1;
    // No sector is read yet; the samples are fetched as CDRreadCDDA asks for them.
    lib.player.play(abs);
    return 0;
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRstop()
{
    Library& lib = library();
    std::lock_guard guard(lib.mutex);
    // From here on CDRgetBufferSub goes back to the Q data of the last sector read.
    lib.player.stop();
    return 0;
}

// An image has no drive letter.
PLUGIN_EXPORT char PLUGIN_CALL CDRgetDriveLetter() { return 0; }

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRconfigure()
{
    // While the host shows windows the image is chosen in a dialog.
    if (const int shown = cdr::configDialog(); shown <= 0) return shown;
    // Locked only once the dialog is done. Held during it, the mutex would block CDRreadCDDA, and
    // with it the music, for as long as the window is open.
    Library& lib = library();
    std::lock_guard guard(lib.mutex);
    const std::string path = configuredImage(lib);
    std::printf("%s: the disc image is named by the command line (--cd) or by \"Image = path\" in %s\n", LIBRARY_NAME,
                cdr::SETTINGS_FILE);
    if (lib.disc) describe(*lib.disc);
    else std::printf("  no disc is open; next: %s\n", path.empty() ? "(none: the drive is empty)" : path.c_str());
    return 0;
}

// Opens the configured image on its own and lists it; -1 when it cannot be read.
PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRtest()
{
    Library& lib = library();
    std::lock_guard guard(lib.mutex);
    const std::string path = configuredImage(lib);
    if (path.empty()) {
        std::printf("%s: no disc image is configured; the drive will be empty\n", LIBRARY_NAME);
        return 0;
    }
    std::string error;
    // The disc is a local one and is closed on return, so a disc that is already open, its buffers
    // and lastError stay untouched.
    const auto disc = openDisc(path, error);
    if (!disc) {
        report("%s", error.c_str());
        return -1;
    }
    describe(*disc);
    return 0;
}

PLUGIN_EXPORT void PLUGIN_CALL CDRabout()
{
    std::printf("%s %d.%d: reads .cue/.bin (BINARY, MOTOROLA, WAVE), .iso, .bin and .ccd/.img/.sub disc images\n",
                LIBRARY_NAME, int(PSEgetLibVersion() >> 8 & 0xFF), int(PSEgetLibVersion() & 0xFF));
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRsetImagePath(const char* path)
{
    Library& lib = library();
    std::lock_guard guard(lib.mutex);
    // Null or an empty string goes back to the settings file. The path is used from the next
    // CDRopen on; a disc already open stays.
    lib.imagePath = path ? path : "";
    return 0;
}

PLUGIN_EXPORT int32_t PLUGIN_CALL CDRreadCDDA(int16_t* frames, int32_t count)
{
    Library& lib = library();
    std::lock_guard guard(lib.mutex);
    if (!lib.disc || !frames || count <= 0) return 0;
    // May return fewer frames than asked for when the lead-out is reached, and 0 when nothing
    // plays; the rest of the buffer is not written.
    return lib.player.read(*lib.disc, frames, count);
}

PLUGIN_CHECK_EXPORT(PSEgetLibType);
PLUGIN_CHECK_EXPORT(PSEgetLibName);
PLUGIN_CHECK_EXPORT(PSEgetLibVersion);
PLUGIN_CHECK_EXPORT(CDRinit);
PLUGIN_CHECK_EXPORT(CDRshutdown);
PLUGIN_CHECK_EXPORT(CDRopen);
PLUGIN_CHECK_EXPORT(CDRclose);
PLUGIN_CHECK_EXPORT(CDRgetTN);
PLUGIN_CHECK_EXPORT(CDRgetTD);
PLUGIN_CHECK_EXPORT(CDRreadTrack);
PLUGIN_CHECK_EXPORT(CDRgetBuffer);
PLUGIN_CHECK_EXPORT(CDRgetBufferSub);
PLUGIN_CHECK_EXPORT(CDRgetStatus);
PLUGIN_CHECK_EXPORT(CDRplay);
PLUGIN_CHECK_EXPORT(CDRstop);
PLUGIN_CHECK_EXPORT(CDRgetDriveLetter);
PLUGIN_CHECK_EXPORT(CDRconfigure);
PLUGIN_CHECK_EXPORT(CDRtest);
PLUGIN_CHECK_EXPORT(CDRabout);
PLUGIN_CHECK_EXPORT(CDRsetImagePath);

PLUGIN_EXPORT const char* PLUGIN_CALL CDRgetLastError()
{
    Library& lib = library();
    std::lock_guard guard(lib.mutex);
    // Empty unless the last CDRopen failed. The text belongs to the library and is replaced by the
    // next CDRopen, so a host that needs it longer has to copy it.
    return lib.lastError.c_str();
}
PLUGIN_CHECK_EXPORT(CDRgetLastError);
PLUGIN_CHECK_EXPORT(CDRreadCDDA);
