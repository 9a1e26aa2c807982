/*
 * Turns a cue sheet into a Disc in two passes. CueParser reads the text line by line into files,
 * tracks and index points, checking order and ranges as the commands arrive. Only when the whole
 * sheet has been accepted does Layout open the files in sheet order, giving each index an absolute
 * sector and a run that says where its bytes are stored. Points refer to tracks by position in the
 * sheet's list, which the disc's list mirrors. The parser lives on through the second pass because
 * layout errors are reported through it, with the line numbers kept in the sheet's records.
 */
#include "cue_sheet.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

#include "paths.h"
#include "text_lines.h"
#include "wave.h"

namespace cdr {

namespace {

constexpr uint64_t MAX_CUE_SIZE = 1 << 20;

// Maps a track mode to the way its sectors are stored. sectorSize is the number of bytes one
// sector takes in the file, which Layout multiplies by frames to get offsets.
struct ModeInfo {
    std::string_view name;
    int sectorSize;
    Storage storage;
    TrackKind kind;
};

constexpr ModeInfo MODES[] = {
    {"AUDIO", cd::RAW_SECTOR, Storage::Raw, TrackKind::Audio},
    // Karaoke audio with its 96 sub-channel bytes after every sector.
    {"CDG", cd::RAW_SECTOR + cd::SUB_SECTOR, Storage::Raw, TrackKind::Audio},
    {"MODE1/2048", cd::DATA_SECTOR, Storage::Cooked, TrackKind::Data},
    {"MODE1/2352", cd::RAW_SECTOR, Storage::Raw, TrackKind::Data},
    {"MODE2/2048", cd::DATA_SECTOR, Storage::Cooked, TrackKind::Data},
    {"MODE2/2324", cd::FORM2_DATA, Storage::Form2, TrackKind::Data},
    {"MODE2/2336", cd::MODE2_SECTOR, Storage::Mode2, TrackKind::Data},
    {"MODE2/2352", cd::RAW_SECTOR, Storage::Raw, TrackKind::Data},
    {"CDI/2336", cd::MODE2_SECTOR, Storage::Mode2, TrackKind::Data},
    {"CDI/2352", cd::RAW_SECTOR, Storage::Raw, TrackKind::Data},
};

enum class FileType { Binary, Motorola, Wave };

constexpr std::pair<std::string_view, FileType> FILE_TYPES[] = {
    {"BINARY", FileType::Binary},
    {"MOTOROLA", FileType::Motorola},
    {"WAVE", FileType::Wave},
};

// The FLAGS that are control bits of sub-channel Q (SCMS is not).
constexpr std::pair<std::string_view, uint8_t> TRACK_FLAGS[] = {
    {"DCP", CONTROL_COPY_PERMITTED},
    {"4CH", CONTROL_FOUR_CHANNEL},
    {"PRE", CONTROL_PREEMPHASIS},
};

// Commands that say nothing about the layout.
constexpr std::string_view IGNORED[] = {"REM", "CATALOG", "ISRC", "TITLE", "PERFORMER", "SONGWRITER", "CDTEXTFILE"};

struct CueTrack {
    int number = 0;
    // Points into MODES, which lasts for the whole program, so copies of the track stay valid.
    const ModeInfo* mode = nullptr;
    int32_t pregap = -1;    // -1: none given
    int32_t postgap = -1;
    uint8_t flags = 0;
    int lastIndex = -1;     // -1: no INDEX yet
    bool hasIndex1 = false;
    int line = 0;
};

// An INDEX line: where in its file an index of a track begins.
struct CuePoint {
    size_t track;
    int index;
    int32_t time;
    int line;
};

struct CueFile {
    std::string name;
    std::string path;
    FileType type = FileType::Binary;
    std::vector<CuePoint> points;
    int line = 0;
};

struct CueSheet {
    std::vector<CueFile> files;
    std::vector<CueTrack> tracks;
};

std::string upper(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return char(std::toupper(uint8_t(c))); });
    return out;
}

class CueParser {
public:
    CueParser(std::string path, std::string text) : path_(std::move(path)), text_(std::move(text)) {}

    CueSheet parse()
    {
        std::string_view rest = text_;
        // A UTF-8 byte order mark would otherwise become part of the first command's name.
        if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
        while (!rest.empty()) {
            line_++;
            const size_t end = rest.find('\n');
            std::string_view l = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
            command(tokenize(l));
        }
        // The checks from here on concern the whole sheet or an earlier line; with line_ at 0,
        // fail() leaves the line number out unless one is passed.
        line_ = 0;
        if (sheet_.files.empty()) fail("the cue sheet names no FILE");
        for (const CueFile& f : sheet_.files)
            if (f.points.empty()) fail("FILE \"" + f.name + "\" has no INDEX", f.line);
        for (const CueTrack& t : sheet_.tracks)
            if (!t.hasIndex1) fail("TRACK " + std::to_string(t.number) + " has no INDEX 01", t.line);
        return std::move(sheet_);
    }

    [[noreturn]] void fail(const std::string& what, int line = -1) const
    {
        const int at = line < 0 ? line_ : line;
        throw DiscError(path_ + (at > 0 ? " line " + std::to_string(at) : "") + ": " + what);
    }

private:
    // Splits at spaces and tabs, keeping a quoted name as one token without its quotes: FILE "my
    // disc.bin" BINARY gives three tokens. An empty pair of quotes still gives an empty token.
    std::vector<std::string> tokenize(std::string_view l)
    {
        std::vector<std::string> tokens;
        size_t i = 0;
        while (i < l.size()) {
            if (l[i] == ' ' || l[i] == '\t') {
                i++;
            } else if (l[i] == '"') {
                const size_t close = l.find('"', i + 1);
                if (close == std::string_view::npos) fail("a quoted name is not closed");
                tokens.emplace_back(l.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                const size_t end = l.find_first_of(" \t", i);
                tokens.emplace_back(l.substr(i, end - i));
                i = end == std::string_view::npos ? l.size() : end;
            }
        }
        return tokens;
    }

    // Callers pass 3 or 2 as the cap, so std::stoi can neither throw nor overflow on what gets
    // through.
    static bool digits(const std::string& s, size_t most)
    {
        return !s.empty() && s.size() <= most && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(uint8_t(c)); });
    }

    int number(const std::string& token, int low, int high, const char* what)
    {
        if (!digits(token, 3)) fail(std::string(what) + " \"" + token + "\" is not a number");
        const int v = std::stoi(token);
        if (v < low || v > high) fail(std::string(what) + " " + token + " is not " + std::to_string(low) + "-" + std::to_string(high));
        return v;
    }

    // MM:SS:FF with minutes 0-99, seconds 0-59, frames 0-74, one or two digits each.
    int32_t time(const std::string& token)
    {
        int parts[3];
        size_t start = 0;
        for (int i = 0; i < 3; i++) {
            const size_t colon = token.find(':', start);
            // Fails when one of the first two parts has no colon after it or the third has one, so
            // "01:02" and "01:02:03:04" are both refused.
            if ((i < 2) == (colon == std::string::npos)) fail("\"" + token + "\" is not a time MM:SS:FF");
            const std::string part = token.substr(start, i < 2 ? colon - start : std::string::npos);
            if (!digits(part, 2)) fail("\"" + token + "\" is not a time MM:SS:FF");
            parts[i] = std::stoi(part);
            start = colon + 1;
        }
        if (parts[1] > 59 || parts[2] > 74) fail("\"" + token + "\" has seconds above 59 or frames above 74");
        // 01:02:03 is (1 * 60 + 2) * 75 + 3 = 4653 frames.
        return cd::absFromMsf(parts[0], parts[1], parts[2]);
    }

    void arguments(const std::vector<std::string>& t, size_t count)
    {
        if (t.size() < count + 1) fail(t[0] + " needs " + std::to_string(count) + " argument" + (count > 1 ? "s" : ""));
    }

    CueTrack& track(const std::string& command)
    {
        if (sheet_.tracks.empty()) fail(command + " before any TRACK");
        return sheet_.tracks.back();
    }

    void file(const std::vector<std::string>& t)
    {
        arguments(t, 2);
        CueFile f;
        f.name = t[1];
        f.line = line_;
        const std::string type = upper(t[2]);
        const auto it = std::find_if(std::begin(FILE_TYPES), std::end(FILE_TYPES), [&](const auto& p) { return p.first == type; });
        if (it == std::end(FILE_TYPES)) fail("file type " + t[2] + " is not supported (BINARY, MOTOROLA or WAVE)");
        f.type = it->second;
        try {
            f.path = resolveReference(folderOf(path_), f.name);
        } catch (const DiscError& e) {
            fail(e.what());
        }
        sheet_.files.push_back(std::move(f));
    }

    void newTrack(const std::vector<std::string>& t)
    {
        arguments(t, 2);
        if (sheet_.files.empty()) fail("TRACK before any FILE");
        CueTrack tr;
        tr.number = number(t[1], 1, 99, "track number");
        // The first track may have any number from 1 to 99; each later one must be one higher,
        // which also rules out duplicates.
        if (!sheet_.tracks.empty() && tr.number != sheet_.tracks.back().number + 1)
            fail("TRACK " + t[1] + " does not follow TRACK " + std::to_string(sheet_.tracks.back().number));
        const std::string mode = upper(t[2]);
        const auto it = std::find_if(std::begin(MODES), std::end(MODES), [&](const ModeInfo& m) { return m.name == mode; });
        if (it == std::end(MODES)) fail("unknown track mode " + t[2]);
        tr.mode = &*it;
        tr.line = line_;
        sheet_.tracks.push_back(tr);
    }

    void index(const std::vector<std::string>& t)
    {
        arguments(t, 2);
        CueTrack& tr = track("INDEX");
        const int n = number(t[1], 0, 99, "index number");
        const int32_t at = time(t[2]);
        if (tr.postgap >= 0) fail("INDEX after POSTGAP");
        // A track opens with INDEX 00 or 01 and then goes up by one, so 00, 01, 02 passes while
        // 01, 03 or an opening 02 fails.
        if (tr.lastIndex < 0 ? n > 1 : n != tr.lastIndex + 1)
            fail("INDEX " + t[1] + " is out of order in TRACK " + std::to_string(tr.number));
        // The point goes to the latest FILE, which need not be the one in force at the TRACK line:
        // a track may have INDEX 00 at the end of one file and INDEX 01 at the start of the next.
        CueFile& f = sheet_.files.back();
        if (f.type == FileType::Wave && tr.mode->kind != TrackKind::Audio) fail("a WAVE file holds AUDIO tracks only");
        // Equal times are allowed and lead to a run of zero sectors. Falling times would make the
        // unsigned offset arithmetic in Layout wrap.
        if (!f.points.empty() && at < f.points.back().time)
            fail("INDEX " + t[1] + " of TRACK " + std::to_string(tr.number) + " lies before the previous INDEX of its FILE");
        tr.lastIndex = n;
        tr.hasIndex1 = tr.hasIndex1 || n == 1;
        f.points.push_back({sheet_.tracks.size() - 1, n, at, line_});
    }

    // Flags ahead of the first TRACK describe nothing and are skipped.
    void flags(const std::vector<std::string>& t)
    {
        if (sheet_.tracks.empty()) return;
        CueTrack& tr = sheet_.tracks.back();
        for (size_t i = 1; i < t.size(); i++) {
            const std::string flag = upper(t[i]);
            for (const auto& [name, bit] : TRACK_FLAGS)
                if (flag == name) tr.flags |= bit;
        }
    }

    void command(const std::vector<std::string>& t)
    {
        if (t.empty()) return;
        const std::string name = upper(t[0]);
        if (std::find(std::begin(IGNORED), std::end(IGNORED), name) != std::end(IGNORED)) return;
        if (name == "FILE") {
            file(t);
        } else if (name == "TRACK") {
            newTrack(t);
        } else if (name == "INDEX") {
            index(t);
        } else if (name == "FLAGS") {
            flags(t);
        } else if (name == "PREGAP") {
            arguments(t, 1);
            CueTrack& tr = track(name);
            // Both fields start at -1, so a gap of 00:00:00 counts as given and a second one is
            // still refused.
            if (tr.lastIndex >= 0 || tr.pregap >= 0) fail("PREGAP must come once, before the track's first INDEX");
            tr.pregap = time(t[1]);
        } else if (name == "POSTGAP") {
            arguments(t, 1);
            CueTrack& tr = track(name);
            if (tr.lastIndex < 0 || tr.postgap >= 0) fail("POSTGAP must come once, after the track's INDEX lines");
            tr.postgap = time(t[1]);
        }
    }

    std::string path_;
    std::string text_;
    int line_ = 0;
    CueSheet sheet_;
};

std::string readText(const std::string& path)
{
    cd::FileReader file;
    std::string error;
    if (!file.open(path, error)) throw DiscError(error);
    if (file.size() > MAX_CUE_SIZE) throw DiscError(path + " is too large for a cue sheet");
    std::optional<std::string> text = readWhole(file);
    if (!text) throw DiscError("cannot read " + path);
    // A NUL byte marks a binary file, such as an image opened in place of its sheet.
    if (text->find('\0') != std::string::npos) throw DiscError(path + " is not a text file");
    return *std::move(text);
}

// Lays the files out one after another from 00:02:00, inserting the gaps.
// Inside a file, the sectors from one INDEX to the next belong to the
// track of the first, stored with that track's sector size.
class Layout {
public:
    Layout(const CueParser& parser, const CueSheet& sheet, Disc& disc, Warnings& warnings)
        : parser_(parser), sheet_(sheet), disc_(disc), warnings_(warnings)
    {
        // Makes one disc track per sheet track, in the same order, so that CuePoint::track indexes
        // both lists. first stays -1 until addFile meets the track's first index.
        for (const CueTrack& t : sheet.tracks) {
            Track track;
            track.number = t.number;
            track.kind = t.mode->kind;
            track.flags = t.flags;
            track.first = -1;
            disc_.tracks.push_back(track);
        }
    }

    // Places one file after the sectors already laid out. Files must be added in sheet order,
    // since position_ carries the end of one over to the start of the next.
    void addFile(const CueFile& f)
    {
        cd::FileReader reader;
        std::string error;
        if (!reader.open(f.path, error)) parser_.fail(error, f.line);
        cd::WaveData data{0, reader.size()};
        if (f.type == FileType::Wave && !cd::waveFind(reader, data, error)) parser_.fail(f.name + ": " + error, f.line);
        const size_t fileIndex = disc_.files.size();
        disc_.files.push_back(std::move(reader));

        const int32_t base = position_;
        // shift counts the gap sectors inserted so far for this file, which take up disc time but
        // no bytes; offset is the byte position of the current index within the data.
        int32_t shift = 0;
        uint64_t offset = 0;
        int32_t fileFrames = 0;
        for (size_t j = 0; j < f.points.size(); j++) {
            const CuePoint& p = f.points[j];
            const CueTrack& t = sheet_.tracks[p.track];
            Track& track = disc_.tracks[p.track];
            const int size = t.mode->sectorSize;
            const std::string where = "INDEX " + std::to_string(p.index) + " of TRACK " + std::to_string(t.number);
            if (j == 0 && p.time != 0) parser_.fail("the first INDEX of FILE \"" + f.name + "\" must be 00:00:00", p.line);
            // The stretch just passed was stored with the previous point's sector size: 750 frames
            // of MODE1/2048 ahead of an audio track advance offset by 750 * 2048 = 1536000 bytes.
            if (j > 0) offset += uint64_t(p.time - f.points[j - 1].time) * uint64_t(sheet_.tracks[f.points[j - 1].track].mode->sectorSize);
            // An index needs at least one byte of data after it, which also keeps the subtraction
            // for the last index from wrapping.
            if (offset >= data.size) parser_.fail("FILE \"" + f.name + "\" ends before " + where + " (the file is truncated)", p.line);

            int32_t frames;
            if (j + 1 < f.points.size()) {
                frames = f.points[j + 1].time - p.time;
                if (offset + uint64_t(frames) * uint64_t(size) > data.size)
                    parser_.fail("FILE \"" + f.name + "\" ends after " + where + " (the file is truncated)", p.line);
            } else {
                const uint64_t bytes = data.size - offset;
                // The last index runs to the end of the data, rounded up to whole sectors: 5000
                // bytes at 2352 make 3. The cap keeps the narrowing to int32_t in range, and a
                // file that reaches it fails the length check below.
                frames = int32_t(std::min<uint64_t>((bytes + uint64_t(size) - 1) / uint64_t(size), cd::MAX_SECTORS));
                if (bytes % uint64_t(size) != 0)
                    warnings_.push_back("FILE \"" + f.name + "\" is not a whole number of " + std::to_string(size) +
                                        "-byte sectors; its last sector is padded with zeros");
            }

            // The first index met fixes where the track begins, ahead of any inserted pregap. On
            // the sheet's first track, PREGAP 00:03:00 leaves 225 - 150 = 75 sectors to insert.
            if (track.first < 0) {
                int32_t pregap = std::max(t.pregap, 0);
                // Track 1's two-second pause is implicit; a PREGAP that repeats it is not added twice.
                if (p.track == 0) pregap = std::max(pregap - cd::PREGAP, 0);
                track.first = base + shift + p.time;
                if (pregap > 0) {
                    disc_.runs.push_back({track.first, pregap, p.track, Storage::Gap});
                    shift += pregap;
                }
            }
            // Must come after the pregap has moved shift. From base 150, a second track at
            // 00:10:00 with a PREGAP of 00:02:00 begins at 150 + 750 = 900, its gap fills 900 to
            // 1049 and its first index lands on 1050.
            const int32_t abs = base + shift + p.time;
            track.indexes[p.index] = abs;
            // The last field is set only for audio in a MOTOROLA file, whose samples are stored
            // high byte first; data tracks leave it false.
            disc_.runs.push_back({abs, frames, p.track, t.mode->storage, fileIndex, data.offset + offset, size,
                                  f.type == FileType::Motorola && t.mode->kind == TrackKind::Audio});
            // The postgap follows the track's last index, and through shift it moves whatever
            // comes after, in this file or the next.
            if (p.index == t.lastIndex && t.postgap > 0) {
                disc_.runs.push_back({abs + frames, t.postgap, p.track, Storage::Gap});
                shift += t.postgap;
            }
            fileFrames = p.time + frames;
            if (base + shift + fileFrames > cd::MAX_SECTORS) parser_.fail("the disc is longer than 99:59:74", p.line);
        }
        position_ = base + shift + fileFrames;
        disc_.leadOut = position_;
    }

private:
    const CueParser& parser_;
    const CueSheet& sheet_;
    Disc& disc_;
    Warnings& warnings_;
    int32_t position_ = cd::PREGAP;
};

}  // namespace

std::unique_ptr<Disc> loadCueSheet(const std::string& path, Warnings& warnings)
{
    CueParser parser(path, readText(path));
    const CueSheet sheet = parser.parse();
    auto disc = std::make_unique<Disc>();
    // Layout keeps references to the parser, the sheet and the disc, so all three must outlive it.
    Layout layout(parser, sheet, *disc, warnings);
    for (const CueFile& f : sheet.files) layout.addFile(f);
    return disc;
}

}  // namespace cdr
