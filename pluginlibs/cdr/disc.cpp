/*
 * Serves raw sectors and sub-channel Q frames on demand from a table of stored runs. loadDisc
 * picks a loader by file extension, then finish() checks the tracks and turns the runs into a
 * sorted cover of sector 0 up to the lead-out. The lookups are binary searches that rely on that
 * order, so finish() has to run before a sector is read. Absolute sectors include the first pause,
 * so an LBA is the absolute sector minus cd::PREGAP.
 */
#include "disc.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "clone_cd.h"
#include "cue_sheet.h"
#include "paths.h"
#include "raw_image.h"
#include "text_lines.h"

namespace cdr {

namespace {

constexpr std::array<uint8_t, cd::DATA_SECTOR> ZERO_BLOCK{};

std::string lowerExtension(const std::string& path)
{
    // The slash is compared so that a dot in a folder name is not taken for an extension:
    // "a.b/disc" gives "", while "a.b/disc.CUE" gives ".cue".
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lower(path.substr(dot));
}

void swapSamples(cd::RawSector& raw)
{
    for (size_t i = 0; i + 1 < raw.size(); i += 2) std::swap(raw[i], raw[i + 1]);
}

}  // namespace

bool Disc::readSector(int32_t abs, cd::RawSector& raw) const
{
    if (abs < 0 || abs >= leadOut) return false;
    // Finds the first run that starts after abs, so the one before it holds the sector: with runs
    // at 0, 150 and 500, sector 320 lands in the run at 150. The run's end is not tested, because
    // finish() leaves no holes.
    const auto it = std::upper_bound(runs.begin(), runs.end(), abs, [](int32_t a, const Run& r) { return a < r.abs; });
    if (it == runs.begin()) return false;
    const Run& run = *std::prev(it);
    const bool audio = tracks[run.track].kind == TrackKind::Audio;
    // The step is the stored size, which can exceed what is copied: with 2448-byte sectors the
    // offset passes the 96 sub-channel bytes while only 2352 bytes are read.
    const uint64_t at = run.offset + uint64_t(abs - run.abs) * uint64_t(run.sectorSize);
    // A sector cut short by the end of the file still succeeds, padded with zeros; only one with
    // no bytes at all fails.
    auto readStored = [&](uint8_t* out, size_t size) { return files[run.file].readPadded(at, out, size) > 0; };

    switch (run.storage) {
    case Storage::Gap:
        if (audio) raw.fill(0);
        else cd::buildCooked(raw, abs, cd::SUBMODE_DATA, ZERO_BLOCK.data());
        return true;
    case Storage::Raw:
        if (!readStored(raw.data(), raw.size())) return false;
        if (audio) {
            if (run.swapAudio) swapSamples(raw);
        } else if (raw[15] == 0x01) {
            // Byte 15 is the mode byte of the sector header. Mode 1 sectors are converted, other
            // data sectors pass through as stored.
            cd::convertMode1(raw, abs);
        }
        return true;
    case Storage::Cooked: {
        std::array<uint8_t, cd::DATA_SECTOR> block;
        if (!readStored(block.data(), block.size())) return false;
        // The layout describes track 1 alone and is keyed by LBA, hence the subtraction. Other
        // tracks, and a track 1 without an ISO9660 volume, get the plain data submode.
        const uint8_t submode = layout && run.track == 0 ? layout->submodeOf(uint32_t(abs - cd::PREGAP)) : cd::SUBMODE_DATA;
        cd::buildCooked(raw, abs, submode, block.data());
        return true;
    }
    case Storage::Form2: {
        std::array<uint8_t, cd::FORM2_DATA> data;
        if (!readStored(data.data(), data.size())) return false;
        cd::buildMode2Form2(raw, abs, {0, 0, cd::SUBMODE_FORM2, 0}, data.data());
        return true;
    }
    case Storage::Mode2: {
        std::array<uint8_t, cd::MODE2_SECTOR> data;
        if (!readStored(data.data(), data.size())) return false;
        cd::buildMode2Raw(raw, abs, data.data());
        return true;
    }
    }
    return false;
}

const Track* Disc::trackAt(int32_t abs) const
{
    if (abs < 0 || abs >= leadOut || tracks.empty()) return nullptr;
    const auto it = std::upper_bound(tracks.begin(), tracks.end(), abs, [](int32_t a, const Track& t) { return a < t.first; });
    return it == tracks.begin() ? &tracks.front() : &*std::prev(it);
}

bool Disc::isAudio(int32_t abs) const
{
    const Track* t = trackAt(abs);
    return t && t->kind == TrackKind::Audio;
}

void Disc::subQ(int32_t abs, uint8_t* q) const
{
    // The .sub starts at LBA 0, so sectors of the first pause, and those it is too short for, are
    // synthesised below.
    if (subChannel && abs >= cd::PREGAP) {
        uint8_t sub[cd::SUB_SECTOR];
        if (subChannel->read(uint64_t(abs - cd::PREGAP) * cd::SUB_SECTOR, sub, sizeof sub)) {
            // The channels P to W are stored one after another, 12 bytes each, so Q is the second
            // block.
            std::copy(sub + 12, sub + 24, q);
            return;
        }
    }
    const Track* t = trackAt(abs);
    const Track& control = t ? *t : tracks.back();
    int32_t relative;
    // The low nibble 1 marks a Q frame that carries a position. A data track without flags gives
    // 0x41, a plain audio track 0x01.
    q[0] = uint8_t(control.control() << 4 | 0x01);
    if (!t) {
        // The lead-out has the fixed track number 0xAA, and its relative time counts up from its
        // own start.
        q[1] = 0xAA;
        q[2] = 0x01;
        relative = abs - leadOut;
    } else if (abs >= t->start()) {
        int index = 1;
        // The map is in index order, so the last index that has begun wins: with index 1 at 1000
        // and index 2 at 5000, sector 6000 reports 2.
        for (const auto& [number, at] : t->indexes)
            if (number >= 1 && at <= abs) index = number;
        q[1] = cd::toBcd(t->number);
        q[2] = cd::toBcd(index);
        relative = abs - t->start();
    } else {
        q[1] = cd::toBcd(t->number);
        q[2] = 0x00;
        // In a pause the relative time counts down to index 1: 150 at 150 sectors before it, 1 on
        // the sector just before it.
        relative = t->start() - abs;
    }
    cd::bcdFromAbs(relative, q + 3);
    q[6] = 0;
    cd::bcdFromAbs(abs, q + 7);
    // The CRC goes into bytes 10 and 11, high byte first, so the fields before it must be final
    // here.
    const uint16_t crc = cd::subQCrc(q);
    q[10] = uint8_t(crc >> 8);
    q[11] = uint8_t(crc);
}

void Disc::finish()
{
    if (tracks.empty()) throw DiscError("the image has no tracks");
    for (size_t i = 0; i < tracks.size(); i++) {
        const Track& t = tracks[i];
        if (t.number < 1 || t.number > 99) throw DiscError("track number " + std::to_string(t.number) + " is not 1-99");
        if (i > 0 && t.number != tracks[i - 1].number + 1)
            throw DiscError("track " + std::to_string(t.number) + " does not follow track " + std::to_string(tracks[i - 1].number));
        // Comes before the first use of this track's start(), which would throw std::out_of_range
        // without an index 1. The previous track passed the same test in its own turn.
        if (!t.indexes.count(1)) throw DiscError("track " + std::to_string(t.number) + " has no index 1");
        if (i > 0 && t.first <= tracks[i - 1].start())
            throw DiscError("track " + std::to_string(t.number) + " does not start after track " + std::to_string(tracks[i - 1].number));
    }
    // Track 1's two-second pause is never stored.
    tracks.front().first = 0;
    if (leadOut <= tracks.back().start()) throw DiscError("the last track has no sectors");
    if (leadOut > cd::MAX_SECTORS) throw DiscError("the disc is longer than 99:59:74");

    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.abs < b.abs; });
    std::vector<Run> complete;
    int32_t next = 0;
    for (Run r : runs) {
        if (r.count <= 0) continue;
        if (r.abs < next) throw DiscError("the image's sectors overlap at " + std::to_string(r.abs));
        // A hole goes to the track of the run before it, or to track 1 when nothing precedes it. A
        // run of 300 sectors at 150 followed by one at 600 gets a gap of 150 sectors at 450.
        if (r.abs > next) complete.push_back({next, r.abs - next, complete.empty() ? 0 : complete.back().track, Storage::Gap});
        r.count = std::min(r.count, leadOut - r.abs);
        if (r.count <= 0) break;
        complete.push_back(r);
        next = r.abs + r.count;
    }
    if (next < leadOut) complete.push_back({next, leadOut - next, tracks.size() - 1, Storage::Gap});
    runs = std::move(complete);

    // The file system of a cooked track 1 decides which sub-headers end files.
    const auto cooked = std::find_if(runs.begin(), runs.end(), [](const Run& r) { return r.storage == Storage::Cooked; });
    if (cooked != runs.end() && cooked->track == 0) {
        const Run run = *cooked;
        const int32_t firstLba = run.abs - cd::PREGAP;
        layout = cd::isoScan(
            [&](uint32_t lba, uint8_t* block) {
                // Signed 64-bit arithmetic makes a block before the run negative, so it is refused
                // instead of wrapping to a huge offset.
                const int64_t i = int64_t(lba) - firstLba;
                return i >= 0 && i < run.count &&
                       files[run.file].read(run.offset + uint64_t(i) * cd::DATA_SECTOR, block, cd::DATA_SECTOR);
            },
            uint32_t(firstLba + run.count));
    }
}

std::unique_ptr<Disc> loadDisc(const std::string& path, Warnings& warnings)
{
    const std::string ext = lowerExtension(path);
    std::unique_ptr<Disc> disc;
    if (ext == ".cue") disc = loadCueSheet(path, warnings);
    else if (ext == ".ccd") disc = loadCloneCd(path, warnings);
    else if (const auto ccd = ext == ".img" ? findSibling(path, ".ccd") : std::nullopt) disc = loadCloneCd(*ccd, warnings);
    else disc = loadRawImage(path, warnings);
    // Keeps the path the caller gave, even when an .img was opened through the .ccd beside it.
    disc->path = path;
    disc->finish();
    return disc;
}

}  // namespace cdr
