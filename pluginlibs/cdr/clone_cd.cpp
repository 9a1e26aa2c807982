/*
 * Turns a CloneCD description and the raw image beside it into a Disc of tracks and sector runs.
 * The text is first read into a map of sections with lower-case names and keys, which the later
 * steps query by name. The image is opened next, because its sector count bounds the lead-out and
 * its .sub, if there is one, supplies pauses the description leaves out. Last, entries and track
 * sections are merged into tracks, whose spans become runs. Disc positions are absolute sectors,
 * so LBA 0 is sector cd::PREGAP.
 */
#include "clone_cd.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "paths.h"
#include "text_lines.h"

namespace cdr {

namespace {

constexpr uint64_t MAX_CCD_SIZE = 1 << 20;

using Section = std::map<std::string, std::string>;

// Bad is kept apart from Other because the search in pauseFromSub passes over a damaged block but
// stops at a sound one that is not pause.
enum class SubBlock { Pause, Other, Bad };

// What the .sub's Q of a sector says about the pause (index 0) of a track.
SubBlock subBlock(const cd::FileReader& sub, int32_t abs, int track)
{
    uint8_t record[cd::SUB_SECTOR];
    // The .sub starts at LBA 0, so sector cd::PREGAP is at byte 0 and the next at byte 96. A
    // sector before that, or one that cannot be read, counts as Other and ends the search.
    if (abs < cd::PREGAP || !sub.read(uint64_t(abs - cd::PREGAP) * cd::SUB_SECTOR, record, sizeof record)) return SubBlock::Other;
    // A record holds its channels one after another, 12 bytes apiece with P first, so Q starts at
    // byte 12.
    const uint8_t* q = record + 12;
    const uint16_t crc = cd::subQCrc(q);
    if (q[10] != uint8_t(crc >> 8) || q[11] != uint8_t(crc)) return SubBlock::Bad;
    // The low four bits of the first byte must be 1, the mode that carries a position; only then
    // are the next two bytes the track in BCD and the index.
    return (q[0] & 0x0F) == 1 && q[1] == cd::toBcd(track) && q[2] == 0x00 ? SubBlock::Pause : SubBlock::Other;
}

// The first sector of a track's pause as the .sub records it, searching back
// from index 1 no further than `floor` nor a minute; empty when it records
// none. A block with a bad CRC says nothing, as on the drive.
std::optional<int32_t> pauseFromSub(const cd::FileReader& sub, int track, int32_t start, int32_t floor)
{
    std::optional<int32_t> first;
    // Walking back, first ends as the lowest sector that a sound block marks as pause. With start
    // 1000, Pause at 999, Bad at 998, Pause at 997 and Other at 996 the result is 997; had 997
    // been Bad too, it would be 999.
    for (int32_t abs = start - 1; abs >= std::max(floor, start - cd::FRAMES_PER_MINUTE); abs--) {
        const SubBlock block = subBlock(sub, abs, track);
        if (block == SubBlock::Other) break;
        if (block == SubBlock::Pause) first = abs;
    }
    return first;
}

// Loads one description: load() runs parse(), openImage() and buildTracks() in that order, as the
// later steps use what the earlier ones left in the members and the disc. The warnings list is
// held by reference and must outlive the object.
class CloneCd {
public:
    CloneCd(std::string path, Warnings& warnings) : path_(std::move(path)), warnings_(warnings) {}

    std::unique_ptr<Disc> load()
    {
        parse();
        if (value("disc", "datatracksscrambled").value_or(0) != 0)
            fail("scrambled data tracks (DataTracksScrambled) are not supported");
        auto disc = std::make_unique<Disc>();
        openImage(*disc);
        buildTracks(*disc);
        return disc;
    }

private:
    [[noreturn]] void fail(const std::string& what) const { throw DiscError(path_ + ": " + what); }

    void parse()
    {
        cd::FileReader file;
        std::string error;
        if (!file.open(path_, error)) throw DiscError(error);
        if (file.size() > MAX_CCD_SIZE) fail("too large for a CloneCD description");
        const std::optional<std::string> text = readWhole(file);
        if (!text) fail("cannot be read");
        Section* current = nullptr;
        forEachLine(*text, [&](const std::string& line, size_t number) {
            if (line.empty() || line[0] == ';') return;
            if (line.front() == '[') {
                if (line.back() != ']') fail("line " + std::to_string(number) + ": a section name is not closed");
                // Elements of a std::map stay in place as others are added, so current may point
                // into sections_. A section named twice is merged, and a repeated key keeps its
                // last value.
                current = &sections_[lower(trim(line.substr(1, line.size() - 2)))];
                return;
            }
            const size_t eq = line.find('=');
            if (eq == std::string::npos || !current) fail("line " + std::to_string(number) + ": expected Key=Value in a [section]");
            (*current)[lower(trim(line.substr(0, eq)))] = trim(line.substr(eq + 1));
        });
        if (!sections_.count("clonecd")) fail("not a CloneCD description (no [CloneCD] section)");
    }

    // A decimal or 0x-hexadecimal number of a key; empty when the key is absent.
    std::optional<int64_t> value(const std::string& section, const std::string& key) const
    {
        const auto s = sections_.find(section);
        if (s == sections_.end()) return std::nullopt;
        const auto k = s->second.find(key);
        if (k == s->second.end()) return std::nullopt;
        const std::string& v = k->second;
        const bool hex = v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X');
        const std::string digits = hex ? v.substr(2) : v;
        size_t used = 0;
        int64_t n = 0;
        try {
            n = std::stoll(digits, &used, hex ? 16 : 10);
        } catch (const std::exception&) {
            used = 0;
        }
        // used must cover all the digits, so "12ab" fails with 2 of 4 consumed, and a failed
        // conversion sets it to 0. Empty text needs its own test because there 0 would match. The
        // bounds let callers narrow to int32_t and add cd::PREGAP without overflow.
        if (digits.empty() || used != digits.size() || n < -1000000 || n > 1000000)
            fail("[" + section + "] " + key + "=" + v + " is not a number");
        return n;
    }

    void openImage(Disc& disc)
    {
        const auto img = findSibling(path_, ".img");
        if (!img) fail("the image data (.img) beside it is missing");
        cd::FileReader reader;
        std::string error;
        if (!reader.open(*img, error)) throw DiscError(error);
        if (reader.size() == 0) fail(*img + " is empty");
        if (reader.size() % cd::RAW_SECTOR != 0)
            warnings_.push_back(*img + " is not a whole number of 2352-byte sectors; the last sector is padded with zeros");
        // Rounds up so that a final partial sector counts: 2353 bytes make 2 sectors. The cap
        // keeps the narrowing to int32_t in range.
        imageSectors_ = int32_t(std::min<uint64_t>((reader.size() + cd::RAW_SECTOR - 1) / cd::RAW_SECTOR, cd::MAX_SECTORS));
        disc.files.push_back(std::move(reader));
        if (const auto sub = findSibling(path_, ".sub")) {
            cd::FileReader subReader;
            if (!subReader.open(*sub, error)) throw DiscError(error);
            if (subReader.size() >= cd::SUB_SECTOR) disc.subChannel = std::move(subReader);
        }
    }

    void buildTracks(Disc& disc)
    {
        struct Point {
            std::optional<int32_t> start;
            int control = -1;
        };
        std::map<int, Point> points;
        std::optional<int32_t> tocLeadOut;
        std::map<int, std::map<int, int32_t>> trackIndexes;
        std::map<int, int> trackModes;
        for (const auto& [name, keys] : sections_) {
            if (name.rfind("entry ", 0) == 0) {
                const auto point = value(name, "point");
                if (!point) fail("[" + name + "] has no Point");
                // Only the tracks' and the lead-out's times are used; other
                // points give these fields meanings of their own.
                if (!(*point >= 1 && *point <= 99) && *point != 0xA2) continue;
                std::optional<int32_t> at;
                // PLBA counts from LBA 0 and needs cd::PREGAP added, while PMin/PSec/PFrame is
                // already absolute: PLBA 0 and 00:02:00 are the same sector.
                if (const auto plba = value(name, "plba")) at = int32_t(*plba) + cd::PREGAP;
                else if (value(name, "pmin")) at = entryTime(name);
                if (*point == 0xA2) tocLeadOut = at;
                if (*point >= 1 && *point <= 99) points[int(*point)] = {at, int(value(name, "control").value_or(-1))};
            } else if (name.rfind("track ", 0) == 0) {
                const int number = trackNumber(name);
                trackModes[number] = int(value(name, "mode").value_or(-1));
                auto& indexes = trackIndexes[number];
                for (const auto& [key, text] : keys) {
                    if (key.rfind("index ", 0) != 0) continue;
                    const int index = std::atoi(key.c_str() + 6);
                    if (index < 0 || index > 99) fail("[" + name + "] has index " + key.substr(6));
                    indexes[index] = int32_t(*value(name, key)) + cd::PREGAP;
                }
                // Entry sections sort before track sections, so a point already there keeps its
                // start and control. A track with no entry gets an empty point and must supply its
                // own INDEX 1.
                points.try_emplace(number);
            }
        }
        // Points are keyed by number, so tracks come out in ascending order even though the
        // section names sort as text, with "entry 10" before "entry 2".
        for (const auto& [number, point] : points) {
            Track t;
            t.number = number;
            t.indexes = trackIndexes[number];
            if (!t.indexes.count(1)) {
                if (!point.start) fail("track " + std::to_string(number) + " has no start");
                t.indexes[1] = *point.start;
            }
            const int mode = trackModes.count(number) ? trackModes[number] : -1;
            // The mode of the track section wins over the entry's control field; only without it
            // does control bit 0x04 decide, so control 4 is data and 0 is audio.
            const bool data = mode >= 0 ? mode != 0 : (point.control & 0x04) != 0;
            t.kind = data ? TrackKind::Data : TrackKind::Audio;
            if (point.control >= 0) t.flags = uint8_t(point.control & (CONTROL_PREEMPHASIS | CONTROL_COPY_PERMITTED | CONTROL_FOUR_CHANNEL));
            // Without INDEX 0 the pause is the .sub's; without a .sub, an
            // audio track after data gets the usual two seconds.
            if (!t.indexes.count(0) && !disc.tracks.empty()) {
                // A pause found here may not reach back to the previous track's index 1, so that
                // track keeps at least one sector.
                const int32_t floor = disc.tracks.back().start() + 1;
                if (disc.subChannel) {
                    if (const auto pause = pauseFromSub(*disc.subChannel, number, t.start(), floor)) t.indexes[0] = *pause;
                } else if (t.kind == TrackKind::Audio && disc.tracks.back().kind == TrackKind::Data &&
                           t.start() - cd::PREGAP >= floor) {
                    t.indexes[0] = t.start() - cd::PREGAP;
                }
            }
            t.first = t.indexes.begin()->second;
            if (t.first < 0 || t.first > t.start()) fail("track " + std::to_string(number) + " has its indexes out of order");
            disc.tracks.push_back(std::move(t));
        }
        if (disc.tracks.empty()) fail("no tracks are listed");

        const int32_t imageEnd = cd::PREGAP + imageSectors_;
        disc.leadOut = tocLeadOut.value_or(imageEnd);
        if (disc.leadOut > imageEnd) {
            warnings_.push_back("the image data ends before the lead-out the description gives; the disc is cut there");
            disc.leadOut = imageEnd;
        }
        for (size_t i = 0; i < disc.tracks.size(); i++) {
            // The first track's run starts at the beginning of the image even if its first index
            // is later, so the sectors ahead of that index belong to a run too.
            const int32_t from = std::max(i == 0 ? cd::PREGAP : disc.tracks[i].first, cd::PREGAP);
            const int32_t to = i + 1 < disc.tracks.size() ? disc.tracks[i + 1].first : disc.leadOut;
            // A track left with no sectors, such as a last track starting at or after a lead-out
            // that was cut, gets no run.
            if (to > from)
                disc.runs.push_back({from, to - from, i, Storage::Raw, 0, uint64_t(from - cd::PREGAP) * cd::RAW_SECTOR, cd::RAW_SECTOR});
        }
    }

    // The absolute sector of an entry's PMin/PSec/PFrame, each in the range
    // of its field, so that no sheet can overflow the arithmetic.
    int32_t entryTime(const std::string& section) const
    {
        const int64_t m = *value(section, "pmin");
        const int64_t sec = value(section, "psec").value_or(0);
        const int64_t f = value(section, "pframe").value_or(0);
        if (m < 0 || m > 99 || sec < 0 || sec > 59 || f < 0 || f >= cd::FRAMES_PER_SECOND)
            fail("[" + section + "] has the time " + std::to_string(m) + ":" + std::to_string(sec) + ":" +
                 std::to_string(f) + ", which no disc can have");
        return cd::absFromMsf(int(m), int(sec), int(f));
    }

    int trackNumber(const std::string& section) const
    {
        const std::string digits = section.substr(6);
        if (digits.empty() || digits.size() > 2 || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(uint8_t(c)); }))
            fail("[" + section + "] is not a track number");
        return std::stoi(digits);
    }

    std::string path_;
    Warnings& warnings_;
    std::map<std::string, Section> sections_;
    int32_t imageSectors_ = 0;
};

}  // namespace

std::unique_ptr<Disc> loadCloneCd(const std::string& path, Warnings& warnings)
{
    return CloneCd(path, warnings).load();
}

}  // namespace cdr
