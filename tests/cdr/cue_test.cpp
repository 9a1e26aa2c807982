// Cue sheets: where every track and stored sector lands on the disc, and
// what malformed sheets and files give.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "cdr_fixture.h"
#include "image_builder.h"
#include "machine.h"
#include "sector_check.h"

namespace {

// One disc layout: the files to write, the sheet that names them, and where the library must then
// place tracks and sectors. All positions are absolute sectors, so the first stored sector of a
// disc is 150, after the two-second pause of 2 * 75 sectors.
struct LayoutCase {
    const char* name;
    // Each file has a name, a number that goes into its tags, and runs of sectors by count and
    // stored kind. Indexes run on through the whole file, not per run: after 177 data sectors the
    // first audio sector is index 177.
    std::vector<FileSpec> files;
    std::string cue;
    std::vector<int32_t> starts;   // index 1 of tracks 1, 2, ...
    // First address past the disc: the single track of 177 sectors starts at 150 and gives 327, so
    // 326 is the last readable sector.
    int32_t leadOut;
    // Pairs of address and expected tag, mostly taken at the first and last sector of a run, where
    // an error of one sector shows.
    std::vector<std::pair<int32_t, Tag>> probes;   // tag {0, 0}: a synthesised sector
};

// The files in the table are numbered from 1, so file 0 cannot be mistaken for a stored sector.
const Tag GAP{0, 0};

// INDEX times count sectors within their own file, while PREGAP and POSTGAP add sectors no file
// holds. In "PREGAP in one file", 177 data sectors fill 150 to 326, the gap fills 327 to 476, and
// INDEX 01 00:02:27, file sector 2 * 75 + 27 = 177, lands at 477; 225 audio sectors then end at
// 702. Neighbouring gaps add up: in the last case track 3 starts at 327 + 100 + 150 + 150 = 727. A
// two-second PREGAP on track 1 adds nothing, since the disc's first pause already stands for it.
const std::vector<LayoutCase> LAYOUTS = {
    {"single track",
     {{"GAME.BIN", 1, {{177, Stored::Mode2Raw}}}},
     "FILE \"GAME.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n",
     {150},
     327,
     {{150, {1, 0}}, {326, {1, 176}}, {100, GAP}}},
    {"stored pause in one file",
     {{"GAME.BIN", 1, {{177, Stored::Mode2Raw}, {375, Stored::Audio}}}},
     "FILE \"GAME.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    INDEX 00 00:02:27\n    INDEX 01 00:04:27\n",
     {150, 477},
     702,
     {{326, {1, 176}}, {327, {1, 177}}, {476, {1, 326}}, {477, {1, 327}}, {701, {1, 551}}}},
    {"PREGAP in one file",
     {{"GAME.BIN", 1, {{177, Stored::Mode2Raw}, {225, Stored::Audio}}}},
     "FILE \"GAME.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:02:27\n",
     {150, 477},
     702,
     {{326, {1, 176}}, {327, GAP}, {400, GAP}, {476, GAP}, {477, {1, 177}}, {701, {1, 401}}}},
    {"one file per track",
     {{"T1.BIN", 1, {{177, Stored::Mode2Raw}}}, {"T2.BIN", 2, {{375, Stored::Audio}}}},
     "FILE \"T1.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
     "FILE \"T2.BIN\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n",
     {150, 477},
     702,
     {{327, {2, 0}}, {477, {2, 150}}, {701, {2, 374}}}},
    {"pause at the end of the previous file",
     {{"A.BIN", 1, {{177, Stored::Mode2Raw}, {150, Stored::Audio}}}, {"B.BIN", 2, {{225, Stored::Audio}}}},
     "FILE \"A.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 00 00:02:27\n"
     "FILE \"B.BIN\" BINARY\n    INDEX 01 00:00:00\n",
     {150, 477},
     702,
     {{327, {1, 177}}, {476, {1, 326}}, {477, {2, 0}}}},
    {"POSTGAP shifts the later tracks",
     {{"T1.BIN", 1, {{177, Stored::Mode2Raw}}}, {"T2.BIN", 2, {{375, Stored::Audio}}}},
     "FILE \"T1.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n    POSTGAP 00:02:00\n"
     "FILE \"T2.BIN\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n",
     {150, 627},
     852,
     {{326, {1, 176}}, {327, GAP}, {476, GAP}, {477, {2, 0}}, {627, {2, 150}}}},
    {"PREGAP on track 1 repeats the implicit pause",
     {{"GAME.BIN", 1, {{20, Stored::Mode2Raw}}}},
     "FILE \"GAME.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n",
     {150},
     170,
     {{150, {1, 0}}, {169, {1, 19}}}},
    {"quoting and letter case",
     {{"my game.bin", 1, {{20, Stored::Mode2Raw}}}},
     "file \"My Game.BIN\" binary\n  track 01 mode2/2352\n    index 01 00:00:00\n",
     {150},
     170,
     {{150, {1, 0}}}},
    {"one-digit numbers, tabs, CR LF and a byte-order mark",
     {{"GAME.BIN", 1, {{20, Stored::Mode2Raw}}}},
     "\xEF\xBB\xBFREM made by hand\r\nFILE GAME.BIN BINARY\r\n\tTRACK 1 MODE2/2352\r\n\t\tINDEX 1 0:0:0\r\n",
     {150},
     170,
     {{169, {1, 19}}}},
    {"cooked and 2336-byte tracks",
     {{"A.ISO", 1, {{30, Stored::Cooked}}}, {"B.BIN", 2, {{20, Stored::Mode2}}}},
     "FILE \"A.ISO\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
     "FILE \"B.BIN\" BINARY\n  TRACK 02 MODE2/2336\n    INDEX 01 00:00:00\n",
     {150, 180},
     200,
     {{150, {1, 0}}, {179, {1, 29}}, {180, {2, 0}}, {199, {2, 19}}}},
    {"karaoke and Form 2 tracks",
     {{"A.BIN", 1, {{20, Stored::Form2}}}, {"B.BIN", 2, {{30, Stored::Cdg}}}},
     "FILE \"A.BIN\" BINARY\n  TRACK 01 MODE2/2324\n    INDEX 01 00:00:00\n"
     "FILE \"B.BIN\" BINARY\n  TRACK 02 CDG\n    INDEX 00 00:00:00\n    INDEX 01 00:00:10\n",
     {150, 180},
     200,
     {{150, {1, 0}}, {169, {1, 19}}, {170, {2, 0}}, {180, {2, 10}}, {199, {2, 29}}}},
    {"sector sizes change inside one file",
     {{"MIX.BIN", 1, {{10, Stored::Cooked}, {20, Stored::Audio}}}},
     "FILE \"MIX.BIN\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:00:10\n",
     {150, 160},
     180,
     {{159, {1, 9}}, {160, {1, 10}}, {179, {1, 29}}}},
    {"two data tracks and three audio tracks",
     {{"DATA1.BIN", 1, {{177, Stored::Mode2Raw}}},
      {"DATA2.BIN", 2, {{100, Stored::Mode1Raw}}},
      {"AUDIO.BIN", 3, {{585, Stored::Audio}}}},
     "FILE \"DATA1.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
     "FILE \"DATA2.BIN\" BINARY\n  TRACK 02 MODE1/2352\n    INDEX 01 00:00:00\n    POSTGAP 00:02:00\n"
     "FILE \"AUDIO.BIN\" BINARY\n  TRACK 03 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"
     "  TRACK 04 AUDIO\n    INDEX 00 00:04:00\n    INDEX 01 00:05:00\n  TRACK 05 AUDIO\n    INDEX 01 00:07:50\n",
     {150, 327, 727, 1102, 1302},
     1312,
     {{327, {2, 0}}, {426, {2, 99}}, {427, GAP}, {600, GAP}, {727, {3, 0}}, {1027, {3, 300}}, {1102, {3, 375}}, {1311, {3, 584}}}},
};

// GoogleTest finds this overload by argument type and prints the case's name in place of a dump of
// the struct's bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class CueLayout : public testing::TestWithParam<LayoutCase> {};

// Checks the table of contents first and the sector contents after it, because a probe that misses
// is easier to understand once the track starts are known to be right.
TEST_P(CueLayout, TracksAndSectorsLandWhereTheSheetSays)
{
    const LayoutCase& c = GetParam();
    const std::string dir = testTempDir("cue-layout");
    writeFiles(dir, c.files);
    writeText(dir + "/disc.cue", c.cue);
    // The files are found beside the sheet, not in the working directory.
    ASSERT_EQ(chdir("/"), 0);
    ASSERT_EQ(openImage(dir + "/disc.cue"), 0);

    uint8_t tn[2];
    ASSERT_EQ(cdr().CDRgetTN(tn), 0);
    // The entry fills in the first and last track numbers; tracks count from 1 without holes, so
    // the last number equals the number of starts.
    EXPECT_EQ(tn[0], 1);
    EXPECT_EQ(tn[1], c.starts.size());
    for (size_t i = 0; i < c.starts.size(); i++) EXPECT_EQ(trackStart(uint8_t(i + 1)), c.starts[i]) << "track " << i + 1;
    // Track 0 asks for the lead-out, and the number after the last track must fail instead of
    // giving the lead-out again.
    EXPECT_EQ(trackStart(0), c.leadOut);
    EXPECT_EQ(trackStart(uint8_t(c.starts.size() + 1)), -1);

    for (const auto& [abs, tag] : c.probes) {
        const std::vector<uint8_t> view = readView(abs);
        // A view is a raw sector without its 12 sync bytes, 2352 - 12 = 2340. An empty one means
        // the read failed, and the case stops there.
        ASSERT_EQ(view.size(), 2340u) << "sector " << abs;
        // On a mismatch the message names the file and sector really served, which shows how far
        // and in which direction the layout is off.
        EXPECT_EQ(tagOf(view), tag) << "sector " << abs << " came from file " << int(tagOf(view).file) << " sector "
                                    << tagOf(view).index;
    }
    // The lead-out is the first address that cannot be read; the address just below it still
    // belongs to the last track.
    EXPECT_TRUE(readView(c.leadOut).empty());
    cdr().CDRclose();
}

// GoogleTest allows only letters, digits and underscores in these names, and the case names hold
// spaces and punctuation, so the index is used instead.
INSTANTIATE_TEST_SUITE_P(Cue, CueLayout, testing::ValuesIn(LAYOUTS),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return "case" + std::to_string(info.index); });

TEST(CueSheet, DataSectorsGetTheirDiscPositionInTheHeader)
{
    const std::string dir = testTempDir("cue-header");
    // The 30 cooked sectors hold no header at all, so theirs has to be built. They fill 150 to
    // 179, the one-second PREGAP fills 180 to 254, and the second file starts at 255.
    writeFiles(dir, {{"A.ISO", 1, {{30, Stored::Cooked}}}, {"B.BIN", 2, {{20, Stored::Mode1Raw}}}});
    writeText(dir + "/disc.cue", "FILE \"A.ISO\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                 "FILE \"B.BIN\" BINARY\n  TRACK 02 MODE1/2352\n    PREGAP 00:01:00\n    INDEX 01 00:00:00\n");
    ASSERT_EQ(openImage(dir + "/disc.cue"), 0);
    // Cooked and Mode 1 sectors are served as Mode 2 Form 1 at their own address.
    const struct {
        // The expected bytes are minute, second and frame in BCD, then the mode: 255 = 3 * 75 + 30
        // gives 00 03 30 02. Address 200 lies inside the PREGAP, so synthesised sectors of a data
        // track need a proper header as well.
        int32_t abs;
        uint8_t header[4];
    } cases[] = {{150, {0x00, 0x02, 0x00, 0x02}}, {179, {0x00, 0x02, 0x29, 0x02}}, {200, {0x00, 0x02, 0x50, 0x02}},
                 {255, {0x00, 0x03, 0x30, 0x02}}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> view = readView(c.abs);
        ASSERT_EQ(view.size(), 2340u);
        EXPECT_EQ(std::vector<uint8_t>(view.begin(), view.begin() + 4), std::vector<uint8_t>(c.header, c.header + 4)) << c.abs;
        // View offset 6 is raw offset 18, the submode byte of the first sub-header copy; bit 0x08
        // marks a data sector.
        EXPECT_EQ(view[6] & 0x08, 0x08) << "data submode at " << c.abs;
    }
    cdr().CDRclose();
}

TEST(CueSheet, Form2UserDataGetsAForm2SubHeaderAndItsEdc)
{
    const std::string dir = testTempDir("cue-form2");
    writeFiles(dir, {{"A.BIN", 1, {{3, Stored::Form2}}}});
    writeText(dir + "/disc.cue", "FILE \"A.BIN\" BINARY\n  TRACK 01 MODE2/2324\n    INDEX 01 00:00:00\n");
    ASSERT_EQ(openImage(dir + "/disc.cue"), 0);
    // 152 is the third and last sector of the file, index 2, and its address is 00:02:02.
    const std::vector<uint8_t> view = readView(152);
    ASSERT_EQ(view.size(), 2340u);
    // Four header bytes come first, then the same four sub-header bytes twice. Submode 0x20 is the
    // Form 2 bit, which the library has to supply because the file stores user data alone.
    EXPECT_EQ(std::vector<uint8_t>(view.begin(), view.begin() + 12),
              (std::vector<uint8_t>{0x00, 0x02, 0x02, 0x02, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x00}));
    // The stored bytes must follow unchanged straight after the sub-header, at view offset 12.
    const std::vector<uint8_t> stored = storedSector(1, 2, Stored::Form2);
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), view.begin() + 12));
    // EDC over the sub-header and the 2324 bytes (raw 0x010-0x92B), stored at 0x92C.
    EXPECT_EQ(readLe32(view.data() + 0x92C - 12), serialEdc(view.data() + 4, 0x92C - 0x010));
    cdr().CDRclose();
}

TEST(CueSheet, MotorolaFilesSwapAudioSamplesButNotData)
{
    const std::string dir = testTempDir("cue-motorola");
    // Both kinds share one file, so the swap has to follow the track's mode and not just the file
    // type.
    writeFiles(dir, {{"M.BIN", 1, {{20, Stored::Mode2Raw}, {10, Stored::Audio}}}});
    writeText(dir + "/disc.cue", "FILE \"M.BIN\" MOTOROLA\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                 "  TRACK 02 AUDIO\n    INDEX 01 00:00:20\n");
    ASSERT_EQ(openImage(dir + "/disc.cue"), 0);
    // The tag of a data sector reads back in its stored order; a swap would exchange the file
    // number with the low index byte.
    EXPECT_EQ(tagOf(readView(150)), (Tag{1, 0}));
    const std::vector<uint8_t> stored = storedSector(1, 20, Stored::Audio);
    const std::vector<uint8_t> view = readView(170);
    ASSERT_EQ(view.size(), 2340u);
    // i ^ 1 exchanges neighbours: view byte 0 must be stored byte 13 and view byte 1 stored byte
    // 12. The view starts at an even raw offset, so the pairs match the 16-bit samples.
    for (size_t i = 0; i < view.size(); i++) ASSERT_EQ(view[i], stored[12 + (i ^ 1)]) << "byte " << i;
    cdr().CDRclose();
}

// A WAVE file whose samples do not start at byte 44.
std::vector<uint8_t> waveFile(const std::vector<uint8_t>& samples)
{
    std::vector<uint8_t> w;
    // Copies exactly four characters, so it fits chunk names only; "fmt " needs its trailing
    // space.
    auto text = [&](const char* s) { w.insert(w.end(), s, s + 4); };
    // RIFF numbers are little-endian, so the low byte goes first whatever the byte order of the
    // machine.
    auto word = [&](uint32_t v) { for (int i = 0; i < 4; i++) w.push_back(uint8_t(v >> (8 * i))); };
    auto half = [&](uint16_t v) { w.push_back(uint8_t(v)); w.push_back(uint8_t(v >> 8)); };
    text("RIFF");
    // Counts everything after this field: the form name, then each chunk with its 8-byte head. The
    // LIST chunk counts as 14 bytes because its pad byte belongs to the file size, though not to
    // the chunk's own size of 13.
    word(uint32_t(4 + 8 + 16 + 8 + 14 + 8 + samples.size()));
    text("WAVE");
    text("fmt ");
    word(16);
    // The format is CD audio: PCM, two channels, 44100 samples a second, 4 bytes for each stereo
    // sample and 16 bits a channel.
    half(1);
    half(2);
    word(44100);
    word(44100 * 4);
    half(4);
    half(16);
    text("LIST");
    word(13);   // odd: a pad byte follows
    // Writes the 13 bytes and the pad. The samples then start at 12 + 24 + 22 + 8 = 66, and a
    // reader that forgets the pad looks for the data chunk one byte too early.
    for (int i = 0; i < 14; i++) w.push_back(uint8_t('a' + i));
    text("data");
    word(uint32_t(samples.size()));
    w.insert(w.end(), samples.begin(), samples.end());
    return w;
}

TEST(CueSheet, WaveFilesAreReadFromTheirDataChunk)
{
    const std::string dir = testTempDir("cue-wave");
    writeFiles(dir, {{"T1.BIN", 1, {{20, Stored::Mode2Raw}}}});
    // The samples are tagged sectors of file 2, so a wrong start in the WAVE file shows up as a
    // wrong tag.
    std::vector<uint8_t> samples;
    for (uint32_t i = 0; i < 3; i++) {
        const std::vector<uint8_t> s = storedSector(2, i, Stored::Audio);
        samples.insert(samples.end(), s.begin(), s.end());
    }
    // 3 * 2352 - 100 = 6956 bytes remain, which must still count as three sectors.
    samples.resize(samples.size() - 100);   // a partial last sector
    writeBytes(dir + "/song.wav", waveFile(samples));
    writeText(dir + "/disc.cue", "FILE \"T1.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                 "FILE \"song.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    ASSERT_EQ(openImage(dir + "/disc.cue"), 0);
    EXPECT_EQ(trackStart(2), 170);
    // Track 1 fills 150 to 169 and the song 170 to 172; rounding the partial sector down would
    // give 172 here.
    EXPECT_EQ(trackStart(0), 173);
    EXPECT_EQ(tagOf(readView(170)), (Tag{2, 0}));
    const std::vector<uint8_t> last = readView(172);
    ASSERT_EQ(last.size(), 2340u);
    EXPECT_EQ(tagOf(last), (Tag{2, 2}));
    // View offset 2240 is raw offset 2252, the first byte the file no longer holds.
    EXPECT_EQ(last[2340 - 100], 0) << "the padding of the partial last sector";
    cdr().CDRclose();
}

// One faulty sheet and the complaint it must cause. Apart from the missing-file case, the file is
// really there, so the refusal comes from the sheet or from how it uses the file.
struct BadCue {
    const char* name;
    std::string cue;
    std::vector<FileSpec> files;
    // Matched as a substring, so the rest of the message can change without touching the table.
    const char* message;   // part of what the library reports
};

// 177 sectors last 00:02:27, which is the limit for the times used in the sheets below. This and
// TRACK1 must stay above BAD_CUES: objects in one file are initialised from top to bottom, and the
// table copies both.
const std::vector<FileSpec> ONE_TRACK = {{"GAME.BIN", 1, {{177, Stored::Mode2Raw}}}};
// A correct first track, to which cases add the faulty lines; the error then lies in what follows
// and not in the opening.
const std::string TRACK1 = "FILE \"GAME.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";

// Times are judged in sectors: "index times go back" moves from 75 to 30, and "truncated file"
// asks for sector 750 of a file that holds 177. "not text" passes its length because a string
// built from a plain literal would stop at the first NUL; the 27 bytes are 23 of text and four
// NULs, the last being the literal's own terminator.
const std::vector<BadCue> BAD_CUES = {
    {"missing file", "FILE \"NOPE.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n", {}, "is missing"},
    {"unknown mode", "FILE \"GAME.BIN\" BINARY\n  TRACK 01 MODE3/2352\n    INDEX 01 00:00:00\n", ONE_TRACK, "unknown track mode MODE3/2352"},
    {"index out of order", "FILE \"GAME.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 02 00:00:00\n", ONE_TRACK, "out of order"},
    {"index skipped", "FILE \"GAME.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 00 00:00:00\n    INDEX 02 00:00:10\n", ONE_TRACK,
     "out of order"},
    {"index times go back", TRACK1 + "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n  TRACK 03 AUDIO\n    INDEX 01 00:00:30\n",
     ONE_TRACK, "lies before the previous INDEX"},
    {"non-numeric time", "FILE \"GAME.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:AB:00\n", ONE_TRACK, "is not a time"},
    {"seconds out of range", "FILE \"GAME.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:60:00\n", ONE_TRACK, "seconds above 59"},
    {"time with four parts", "FILE \"GAME.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00:00\n", ONE_TRACK, "is not a time"},
    {"non-numeric track", "FILE \"GAME.BIN\" BINARY\n  TRACK one MODE2/2352\n    INDEX 01 00:00:00\n", ONE_TRACK, "is not a number"},
    {"track numbers skip", TRACK1 + "  TRACK 03 AUDIO\n    INDEX 01 00:01:00\n", ONE_TRACK, "does not follow TRACK 1"},
    {"no INDEX 01", "FILE \"GAME.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 00 00:00:00\n", ONE_TRACK, "has no INDEX 01"},
    {"INDEX before TRACK", "FILE \"GAME.BIN\" BINARY\n    INDEX 01 00:00:00\n", ONE_TRACK, "INDEX before any TRACK"},
    {"TRACK before FILE", "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n", ONE_TRACK, "TRACK before any FILE"},
    {"first INDEX of a file not at zero", "FILE \"GAME.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:05\n", ONE_TRACK,
     "must be 00:00:00"},
    {"truncated file", TRACK1 + "  TRACK 02 AUDIO\n    INDEX 01 00:10:00\n", ONE_TRACK, "truncated"},
    {"track without sectors", TRACK1 + "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n  TRACK 03 AUDIO\n    INDEX 01 00:01:00\n",
     ONE_TRACK, "does not start after track 2"},
    {"absolute file name", "FILE \"/etc/passwd\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n", ONE_TRACK, "relative"},
    {"file outside the folder", "FILE \"../GAME.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n", ONE_TRACK, "outside"},
    {"unsupported file type", "FILE \"GAME.BIN\" AIFF\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n", ONE_TRACK, "not supported"},
    {"unclosed quote", "FILE \"GAME.BIN BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n", ONE_TRACK, "not closed"},
    {"FILE without its type", "FILE \"GAME.BIN\"\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n", ONE_TRACK, "needs 2 arguments"},
    {"empty sheet", "REM nothing here\n", ONE_TRACK, "names no FILE"},
    {"not text", std::string("FILE \"GAME.BIN\" BINARY\n\0\0\0", 27), ONE_TRACK, "not a text file"},
    {"data in a WAVE file", "FILE \"GAME.BIN\" WAVE\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n", ONE_TRACK, "AUDIO tracks only"},
    {"WAVE that is not RIFF", "FILE \"GAME.BIN\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", ONE_TRACK, "not a RIFF/WAVE"},
    {"POSTGAP before INDEX", "FILE \"GAME.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    POSTGAP 00:02:00\n    INDEX 01 00:00:00\n",
     ONE_TRACK, "POSTGAP must come once"},
    {"two PREGAPs", "FILE \"GAME.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    PREGAP 00:02:00\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n",
     ONE_TRACK, "PREGAP must come once"},
};

void PrintTo(const BadCue& c, std::ostream* os) { *os << c.name; }

class CueRejected : public testing::TestWithParam<BadCue> {};

TEST_P(CueRejected, OpenFailsWithAClearMessage)
{
    const BadCue& c = GetParam();
    const std::string dir = testTempDir("cue-bad");
    writeFiles(dir, c.files);
    writeText(dir + "/disc.cue", c.cue);
    // openImage prints the library's error text on standard error, so capturing has to start
    // before the call. GoogleTest allows one capture of a stream at a time, which is why it ends
    // again before the checks.
    testing::internal::CaptureStderr();
    const int32_t result = openImage(dir + "/disc.cue");
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_LT(result, 0);
    // The whole message is printed on failure, since a sheet refused for another reason would
    // otherwise be hard to tell apart.
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_NE(message.find("disc.cue"), std::string::npos) << "the message names the sheet: " << message;
    // Nothing is left open: the drive answers like an empty one.
    uint8_t tn[2];
    // A failed open must not leave a half-built disc behind: neither the track numbers nor the
    // first sector may be available.
    EXPECT_EQ(cdr().CDRgetTN(tn), -1);
    EXPECT_TRUE(readView(150).empty());
}

// The index names the case here too, since these names also contain spaces.
INSTANTIATE_TEST_SUITE_P(Cue, CueRejected, testing::ValuesIn(BAD_CUES),
                         [](const testing::TestParamInfo<BadCue>& info) { return "case" + std::to_string(info.index); });

// A file the sheet names may be a symbolic link, but only to a file in the
// sheet's own folder: a link that leads elsewhere is refused like "../".
TEST(CueSheet, LinksLeadingOutOfTheFolderAreRefused)
{
    const std::string dir = testTempDir("cue-links");
    std::filesystem::create_directories(dir + "/disc");
    std::filesystem::create_directories(dir + "/elsewhere");
    // The file outside is as valid as the one inside, so only its place can be the reason for the
    // refusal.
    writeFiles(dir + "/elsewhere", {{"GAME.BIN", 1, {{20, Stored::Mode2Raw}}}});
    writeFiles(dir + "/disc", {{"REAL.BIN", 1, {{20, Stored::Mode2Raw}}}});
    // The target comes first and is resolved from the folder that holds the link, so
    // "../elsewhere" leads from disc to its sibling folder.
    std::filesystem::create_symlink("../elsewhere/GAME.BIN", dir + "/disc/OUT.BIN");
    std::filesystem::create_symlink("REAL.BIN", dir + "/disc/IN.BIN");
    // Both sheets share this tail and differ only in the link they name.
    const std::string sheet = "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";

    writeText(dir + "/disc/out.cue", "FILE \"OUT.BIN\" BINARY\n" + sheet);
    testing::internal::CaptureStderr();
    EXPECT_LT(openImage(dir + "/disc/out.cue"), 0);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("leads outside the image's folder"), std::string::npos) << message;

    // The second half guards against refusing every link: this one stays within the sheet's folder
    // and must open.
    writeText(dir + "/disc/in.cue", "FILE \"IN.BIN\" BINARY\n" + sheet);
    EXPECT_EQ(openImage(dir + "/disc/in.cue"), 0);
}

TEST(CueSheet, APartialLastSectorIsPaddedWithAWarning)
{
    const std::string dir = testTempDir("cue-partial");
    // The last member adds 1000 bytes after the ten whole sectors, which makes an eleventh,
    // incomplete one.
    writeFiles(dir, {{"GAME.BIN", 1, {{10, Stored::Mode2Raw}}, 1000}});
    writeText(dir + "/disc.cue", TRACK1);
    testing::internal::CaptureStderr();
    // The open must succeed although something is printed: a short last sector is a warning and
    // not an error.
    ASSERT_EQ(openImage(dir + "/disc.cue"), 0);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("not a whole number of 2352-byte sectors"), std::string::npos) << message;
    // 150 + 11 = 161, so the incomplete sector counts as part of the disc.
    EXPECT_EQ(trackStart(0), 161);
    const std::vector<uint8_t> view = readView(160);
    ASSERT_EQ(view.size(), 2340u);
    // View byte 0 is byte 12 of the partial sector, still within the 1000 stored bytes and served
    // as it stands in the file.
    EXPECT_EQ(view[0], 0x5A);
    // Raw offset 1000, view offset 988, is the first byte past the end of the file and has to be
    // zero.
    EXPECT_EQ(view[1000 - 12], 0);
    cdr().CDRclose();
}

TEST(CueSheet, ReadsOutsideTheDiscFail)
{
    const std::string dir = testTempDir("cue-outside");
    writeFiles(dir, ONE_TRACK);
    writeText(dir + "/disc.cue", TRACK1);
    ASSERT_EQ(openImage(dir + "/disc.cue"), 0);
    // Times are given in BCD. The disc ends at 150 + 177 = 327 = 4 * 75 + 27, so 00:04:27 is the
    // nearest address that must fail; the others are far beyond the end or not valid times.
    const uint8_t times[][3] = {
        {0x00, 0x04, 0x27},   // the lead-out
        {0x99, 0x59, 0x74},   // the last address there is
        {0x00, 0x02, 0x75},   // frame 75
        {0x00, 0x60, 0x00},   // second 60
        {0x00, 0x5A, 0x00},   // not BCD
        {0xFF, 0xFF, 0xFF},
    };
    for (const auto& t : times) {
        uint8_t time[3] = {t[0], t[1], t[2]};
        // The casts to int matter, because a uint8_t would be printed as a character and not as a
        // number.
        EXPECT_EQ(cdr().CDRreadTrack(time), -1) << std::hex << int(t[0]) << ":" << int(t[1]) << ":" << int(t[2]);
        // After a failed read there must be no buffer, so that a host cannot take old bytes for
        // the sector it asked for.
        EXPECT_EQ(cdr().CDRgetBuffer(), nullptr);
    }
    // 00:04:26 is 326, the last sector. Reading it after all the failures also shows that a
    // refused address does not block later reads.
    uint8_t last[3] = {0x00, 0x04, 0x26};
    EXPECT_EQ(cdr().CDRreadTrack(last), 0);
    EXPECT_NE(cdr().CDRgetBuffer(), nullptr);
    cdr().CDRclose();
}

}  // namespace
