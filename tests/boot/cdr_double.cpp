// A CD-ROM library for tests: serves the 2048-byte sectors of an ISO image
// file as mode 2 form 1 sectors, each with a made-up 4-byte header and
// 8-byte sub-header, so that the user data lies at offset 12 of the buffer.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugin_interface.h"

namespace {

// Keeps a whole image file in memory and serves it one sector at a time. The path given to
// CDRsetImagePath takes effect at the next CDRopen, which loads the file; CDRreadTrack then copies
// a sector into the one static buffer that CDRgetBuffer hands out. Each successful read overwrites
// that buffer, and opening or closing withdraws it until another read succeeds.
constexpr size_t kSector = 2048;
constexpr size_t kBuffer = 2340;
constexpr uint32_t kLeadIn = 150;

std::string imagePath;
std::vector<uint8_t> image;
uint8_t buffer[kBuffer];
bool haveSector = false;

bool validBcd(uint8_t v) { return (v >> 4) < 10 && (v & 0x0F) < 10; }
uint32_t fromBcd(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }

// Rounds down, so a partial sector at the end is not served: 5000 bytes count as 2 sectors.
uint32_t sectorCount() { return uint32_t(image.size() / kSector); }

// The results are binary, not BCD. Sector 0 gives n = 150, which is minute 0, second 2, frame 0.
void toMsf(uint32_t sector, uint8_t* minute, uint8_t* second, uint8_t* frame)
{
    const uint32_t n = sector + kLeadIn;
    *minute = uint8_t(n / 4500);
    *second = uint8_t((n % 4500) / 75);
    *frame = uint8_t(n % 75);
}

}  // namespace

PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibType() { return PSE_LT_CDR; }
PLUGIN_EXPORT const char* PLUGIN_CALL PSEgetLibName() { return "Kivo test CD image"; }
PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibVersion() { return pluginVersion(1, 1, 0); }
PLUGIN_CHECK_EXPORT(PSEgetLibType);
PLUGIN_CHECK_EXPORT(PSEgetLibName);
PLUGIN_CHECK_EXPORT(PSEgetLibVersion);

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRinit() { return 0; }
PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRshutdown() { return 0; }
PLUGIN_CHECK_EXPORT(CDRinit);
PLUGIN_CHECK_EXPORT(CDRshutdown);

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRsetImagePath(const char* path)
{
    imagePath = path ? path : "";
    return 0;
}
PLUGIN_CHECK_EXPORT(CDRsetImagePath);

// Reads the whole image; without one the drive is empty.
PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRopen()
{
    // Emptied before the file is tried, so a failed open leaves an empty drive and not the
    // previous image.
    image.clear();
    haveSector = false;
    if (imagePath.empty()) return 0;
    std::FILE* f = std::fopen(imagePath.c_str(), "rb");
    if (!f) return -1;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) image.insert(image.end(), chunk, chunk + n);
    std::fclose(f);
    return 0;
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRclose()
{
    image.clear();
    haveSector = false;
    return 0;
}
PLUGIN_CHECK_EXPORT(CDRopen);
PLUGIN_CHECK_EXPORT(CDRclose);

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRgetTN(uint8_t* tracks)
{
    if (image.empty()) return -1;
    tracks[0] = 1;
    tracks[1] = 1;
    return 0;
}

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRgetTD(uint8_t track, uint8_t* time)
{
    if (image.empty() || track > 1) return -1;
    // Track 0 asks for the end of the disc. The time is stored frame first and minute last, the
    // reverse of the order CDRreadTrack takes.
    toMsf(track == 0 ? sectorCount() : 0, &time[2], &time[1], &time[0]);
    return 0;
}
PLUGIN_CHECK_EXPORT(CDRgetTN);
PLUGIN_CHECK_EXPORT(CDRgetTD);

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRreadTrack(uint8_t* time)
{
    // Cleared first, so that after a refused position CDRgetBuffer returns null and not the sector
    // read before.
    haveSector = false;
    if (!validBcd(time[0]) || !validBcd(time[1]) || !validBcd(time[2])) return -1;
    // The position is BCD: bytes 00 02 16 give (0 * 60 + 2) * 75 + 16 = 166, which is sector 16 of
    // the image.
    const uint32_t n = (fromBcd(time[0]) * 60 + fromBcd(time[1])) * 75 + fromBcd(time[2]);
    // The first test keeps the unsigned subtraction from wrapping; the second keeps the copy below
    // inside the image.
    if (n < kLeadIn || n - kLeadIn >= sectorCount()) return -1;
    const uint32_t sector = n - kLeadIn;
    std::memset(buffer, 0, sizeof buffer);
    std::memcpy(buffer, time, 3);
    buffer[3] = 2;
    // The sub-header is a group of four bytes stored twice, at 4 and at 8, so the flag goes into
    // both copies.
    buffer[6] = buffer[10] = 0x08;   // sub-header: data
    std::memcpy(buffer + 12, image.data() + size_t(sector) * kSector, kSector);
    haveSector = true;
    return 0;
}

PLUGIN_EXPORT uint8_t* PLUGIN_CALL CDRgetBuffer() { return haveSector ? buffer : nullptr; }
PLUGIN_CHECK_EXPORT(CDRreadTrack);
PLUGIN_CHECK_EXPORT(CDRgetBuffer);

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRgetStatus(CdrStatus* status)
{
    status->type = image.empty() ? CDR_TYPE_NONE : CDR_TYPE_DATA;
    status->status = 0;
    return 0;
}
PLUGIN_CHECK_EXPORT(CDRgetStatus);
