// A disc as the image files describe it: tracks, where every sector is
// stored, and how raw sectors and sub-channel Q are made from that.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cd_format.h"
#include "file_reader.h"
#include "iso_layout.h"

namespace cdr {

// Why an image cannot be opened (thrown inside the library only).
struct DiscError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Notes about an image that opens but is not quite right.
using Warnings = std::vector<std::string>;

enum class TrackKind { Audio, Data };

// Control bits of a track: the high nibble of sub-channel Q byte 0.
constexpr uint8_t CONTROL_PREEMPHASIS = 0x1;
constexpr uint8_t CONTROL_COPY_PERMITTED = 0x2;
constexpr uint8_t CONTROL_DATA = 0x4;
constexpr uint8_t CONTROL_FOUR_CHANNEL = 0x8;

struct Track {
    int number = 0;
    TrackKind kind = TrackKind::Data;
    uint8_t flags = 0;                  // control bits other than CONTROL_DATA, as the image gives them
    int32_t first = 0;                  // absolute sector of its pause, or of index 1
    std::map<int, int32_t> indexes;     // index number to absolute sector; index 1 always present

    int32_t start() const { return indexes.at(1); }
    // Pre-emphasis and four channels describe audio only.
    uint8_t control() const
    {
        return kind == TrackKind::Data ? uint8_t(CONTROL_DATA | (flags & CONTROL_COPY_PERMITTED)) : flags;
    }
};

// How a run of sectors is stored.
enum class Storage {
    Raw,        // 2352 bytes per sector
    Cooked,     // 2048 bytes of Form 1 user data
    Mode2,      // 2336 bytes from the sub-header on
    Form2,      // 2324 bytes of Form 2 user data
    Gap,        // not stored: a pause or post-gap
};

struct Run {
    int32_t abs = 0;
    int32_t count = 0;
    size_t track = 0;        // index into Disc::tracks
    Storage storage = Storage::Gap;
    size_t file = 0;         // index into Disc::files (not for gaps)
    uint64_t offset = 0;     // of the run's first sector in the file
    int sectorSize = 0;
    bool swapAudio = false;  // big-endian samples (MOTOROLA)
};

struct Disc {
    std::string path;
    std::vector<cd::FileReader> files;
    std::vector<Track> tracks;          // in number order
    std::vector<Run> runs;              // in sector order, covering 0 .. leadOut - 1
    int32_t leadOut = 0;
    std::optional<cd::IsoLayout> layout;   // of track 1 when it is stored cooked
    std::optional<cd::FileReader> subChannel;   // CloneCD .sub, 96 bytes per sector from LBA 0

    // The raw sector at an absolute address; false past the lead-out or when
    // its file cannot be read.
    bool readSector(int32_t abs, cd::RawSector& raw) const;
    // Sub-channel Q (12 bytes) of a sector: from the .sub when it has the
    // sector, else synthesised.
    void subQ(int32_t abs, uint8_t* q) const;
    // The track holding a sector, or null in the lead-out.
    const Track* trackAt(int32_t abs) const;
    bool isAudio(int32_t abs) const;

    // Completes a disc whose tracks and runs are filled: fills holes with
    // gaps, checks the layout and scans track 1's file system when cooked.
    void finish();
};

// The disc of an image file, chosen by its extension (.cue, .ccd, or a raw
// .iso/.bin/.img); throws DiscError with a message that names the problem.
std::unique_ptr<Disc> loadDisc(const std::string& path, Warnings& warnings);

}  // namespace cdr
