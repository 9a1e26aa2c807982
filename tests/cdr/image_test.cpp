// Plain ISO and raw images, CloneCD images, sub-channel Q, CD audio,
// status and the library's settings file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cdr_fixture.h"
#include "file_reader.h"
#include "image_builder.h"
#include "machine.h"
#include "sector_check.h"

namespace {

// An ISO9660 image made by genisoimage: DATA.BIN of 3 blocks and one byte.
std::string makeIso(const std::string& dir)
{
    std::filesystem::create_directories(dir + "/root/SUB");
    // 6145 bytes need four blocks, the last holding a single byte, so the file has both full
    // sectors and a partly filled final one.
    std::vector<uint8_t> data(3 * 2048 + 1);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7 + 1);
    writeBytes(dir + "/root/SUB/DATA.BIN", data);
    const std::string iso = dir + "/disc.iso";
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed genisoimage is
    // recorded here and the caller stops at its own openImage check.
    EXPECT_EQ(runProgram({"genisoimage", "-quiet", "-iso-level", "1", "-V", "ISOTEST", "-o", iso, dir + "/root"}), 0);
    return iso;
}

// The extent of a file in the root or one directory below, found by
// walking the directory records through the library.
struct Extent {
    // An lba of 0 doubles as "not found", which findFile and the callers test for.
    uint32_t lba = 0;
    uint32_t size = 0;
};

// Scans only the first 2048-byte block of the directory, which is enough for the few entries of
// the test image. The name must match in full, including the ";1" version suffix of a file.
Extent findRecord(uint32_t dirLba, const std::string& name)
{
    // Directory records hold addresses counted from the start of the data, while readView takes
    // absolute ones, which are 150 sectors (two seconds) higher. User data begins at view offset
    // 12, behind the 4-byte header and the 8-byte sub-header.
    const std::vector<uint8_t> view = readView(int32_t(dirLba) + 150);
    if (view.empty()) return {};
    const uint8_t* d = view.data() + 12;
    // A record's first byte is its length, so it both steps to the next record and, when zero,
    // ends the used part of the block. Within a record the extent is at offset 2, the size at 10,
    // the name's length at 32 and the name at 33.
    for (size_t off = 0; off < 2048 && d[off] != 0;) {
        const uint8_t* r = d + off;
        if (std::string(reinterpret_cast<const char*>(r + 33), r[32]) == name) return {readLe32(r + 2), readLe32(r + 10)};
        off += r[0];
    }
    return {};
}

Extent findFile(const std::string& dir, const std::string& name)
{
    // The primary volume descriptor is in sector 16, absolute 166. Its root directory record
    // starts at offset 156 of the user data, and the extent is 2 bytes into that record.
    const std::vector<uint8_t> pvd = readView(166);
    if (pvd.empty()) return {};
    const Extent sub = findRecord(readLe32(pvd.data() + 12 + 156 + 2), dir);
    return sub.lba ? findRecord(sub.lba, name) : Extent{};
}

TEST(IsoImage, SectorsAreSynthesisedAsMasteredDiscsHaveThem)
{
    const std::string dir = testTempDir("iso");
    const std::string iso = makeIso(dir);
    ASSERT_EQ(openImage(iso), 0);
    const uint32_t blocks = uint32_t(std::filesystem::file_size(iso) / 2048);
    // Track 1 starts after the two-second lead-in gap, and track 0 asks for the lead-out, so the
    // two together fix the number of sectors the library sees.
    EXPECT_EQ(trackStart(1), 150);
    EXPECT_EQ(trackStart(0), int32_t(150 + blocks));

    const std::vector<uint8_t> pvd = readView(166);
    ASSERT_EQ(pvd.size(), 2340u);
    // The first four bytes are the BCD position and the mode: 166 is 2 * 75 + 16, hence 00:02:16,
    // mode 2. The sub-header follows twice; its submode 0x09 is data (0x08) plus end of record
    // (0x01). The user data then starts with the descriptor's type 1 and "CD001".
    EXPECT_EQ(std::vector<uint8_t>(pvd.begin(), pvd.begin() + 17),
              (std::vector<uint8_t>{0x00, 0x02, 0x16, 0x02, 0, 0, 0x09, 0, 0, 0, 0x09, 0, 0x01, 'C', 'D', '0', '0'}));
    EXPECT_EQ(readView(167)[6], 0x89) << "the descriptor set terminator ends a record and the file";
    EXPECT_EQ(readView(162)[6], 0x20) << "sectors 12-15 are zero Form 2 sectors";

    const Extent file = findFile("SUB", "DATA.BIN;1");
    ASSERT_NE(file.lba, 0u);
    ASSERT_EQ(file.size, 3u * 2048 + 1);
    for (uint32_t i = 0; i < 4; i++) {
        const std::vector<uint8_t> view = readView(int32_t(file.lba + i) + 150);
        ASSERT_EQ(view.size(), 2340u);
        // Only the block with the file's last byte carries the end marks: 0x89 is data with end of
        // record (0x01) and end of file (0x80), while the three full blocks before it are plain
        // data, 0x08.
        EXPECT_EQ(view[6], i == 3 ? 0x89 : 0x08) << "sector " << i << " of the file";
        EXPECT_EQ(view[12], uint8_t((i * 2048) * 7 + 1));
        EXPECT_TRUE(mode2SectorValid(view)) << "EDC and ECC of sector " << i;
    }
    cdr().CDRclose();
}

TEST(IsoImage, OddSizesOpenWithAWarningAndGarbageIsRefused)
{
    const std::string dir = testTempDir("iso-odd");
    const std::string iso = makeIso(dir);
    // The copy is made 100 bytes longer than the image, and the read below fills all but those
    // bytes, so the file ends in a partial sector of 0x11. The lead-out expected further down
    // counts that partial sector as a whole one.
    std::vector<uint8_t> bytes(std::filesystem::file_size(iso) + 100, 0x11);
    {
        cd::FileReader reader;
        std::string error;
        ASSERT_TRUE(reader.open(iso, error));
        reader.read(0, bytes.data(), bytes.size() - 100);
    }
    writeBytes(dir + "/odd.iso", bytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(openImage(dir + "/odd.iso"), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("padded with zeros"), std::string::npos);
    EXPECT_EQ(trackStart(0), int32_t(150 + bytes.size() / 2048 + 1));

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    } bad[] = {{"garbage.iso", std::vector<uint8_t>(40000, 0x33), "not a disc image"}, {"empty.iso", {}, "is empty"}};
    // Each refusal has to give its own reason, so the message is checked as well as the negative
    // result. openImage puts the library's words on standard error, which is why that stream is
    // captured.
    for (const auto& b : bad) {
        writeBytes(dir + "/" + b.name, b.bytes);
        testing::internal::CaptureStderr();
        EXPECT_LT(openImage(dir + "/" + b.name), 0);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find(b.message), std::string::npos) << message;
    }
    testing::internal::CaptureStderr();
    EXPECT_LT(openImage(dir + "/absent.iso"), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot open"), std::string::npos);
}

TEST(RawImage, RawAnd2336ByteImagesAreRecognisedByTheirContents)
{
    const std::string dir = testTempDir("raw");
    writeFiles(dir, {{"game.bin", 1, {{20, Stored::Mode2Raw}}}});
    ASSERT_EQ(openImage(dir + "/game.bin"), 0);
    EXPECT_EQ(tagOf(readView(150)), (Tag{1, 0}));
    EXPECT_EQ(trackStart(0), 170);

    // A 2336-byte image is found by the volume descriptor at sector 16.
    writeFiles(dir, {{"game.img", 2, {{20, Stored::Mode2}}}});
    // The image is built again by hand because sector 16 has to look like a volume descriptor; the
    // result replaces the file written just above.
    std::vector<uint8_t> bytes(20 * 2336);
    for (uint32_t i = 0; i < 20; i++) {
        std::vector<uint8_t> s = storedSector(2, i, Stored::Mode2);
        // A stored 2336-byte sector begins with its 8-byte sub-header, so the descriptor goes at
        // offset 8, over the tag of sector 16. The literal is split because "\x01CD001" would be
        // read as one long hex escape.
        if (i == 16) std::memcpy(s.data() + 8, "\x01" "CD001", 6);
        std::copy(s.begin(), s.end(), bytes.begin() + i * 2336);
    }
    writeBytes(dir + "/game.img", bytes);
    ASSERT_EQ(openImage(dir + "/game.img"), 0);
    EXPECT_EQ(tagOf(readView(151)), (Tag{2, 1}));
    // The stored sector has no header to copy, so minute 0 and frame 1 have to come from the
    // address: 151 is 00:02:01.
    EXPECT_EQ(readView(151)[0], 0x00);
    EXPECT_EQ(readView(151)[2], 0x01) << "the header is synthesised from the position";
    cdr().CDRclose();
}

TEST(RawImage, RawSectorsWithTheirSubChannelAreSteppedBy2448Bytes)
{
    const std::string dir = testTempDir("raw-sub");
    writeFiles(dir, {{"game.bin", 3, {{20, Stored::Mode2RawSub}}}});
    ASSERT_EQ(openImage(dir + "/game.bin"), 0);
    // 20 sectors of 2448 bytes must count as 20. Stepping by 2352 would also shift every sector
    // after the first, so the 0xEE filler would turn up in the views.
    EXPECT_EQ(trackStart(0), 170);
    for (const int32_t abs : {150, 151, 169}) {
        const std::vector<uint8_t> view = readView(abs);
        ASSERT_EQ(view.size(), 2340u) << abs;
        EXPECT_EQ(tagOf(view), (Tag{3, uint32_t(abs - 150)})) << abs;
        const std::vector<uint8_t> stored = storedSector(3, uint32_t(abs - 150), Stored::Mode2Raw);
        // The view is the raw sector without its 12 sync bytes, so all 2340 bytes are compared
        // with the stored sector from offset 12.
        EXPECT_TRUE(std::equal(view.begin(), view.end(), stored.begin() + 12)) << abs;
    }
    cdr().CDRclose();
}

// The stored-pause disc of the cue examples: track 2 at 00:06:27.
std::string pauseDisc(const std::string& dir)
{
    // 552 sectors in all. In the file, track 2's pause starts at sector 177 (00:02:27), its index
    // 1 at 327 (00:04:27) and its index 2 at 375. On the disc each is 150 later, giving 327, 477
    // and 525, with the lead-out at 702 (00:09:27).
    writeFiles(dir, {{"GAME.BIN", 1, {{177, Stored::Mode2Raw}, {375, Stored::Audio}}}});
    writeText(dir + "/disc.cue", "FILE \"GAME.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                 "  TRACK 02 AUDIO\n    INDEX 00 00:02:27\n    INDEX 01 00:04:27\n    INDEX 02 00:05:00\n");
    return dir + "/disc.cue";
}

std::vector<uint8_t> withCrc(std::vector<uint8_t> q)
{
    // Callers pass the ten bytes that come before the CRC. The high byte is appended first, which
    // completes the 12-byte record that lastQ returns.
    const uint16_t crc = serialQCrc(q.data());
    q.push_back(uint8_t(crc >> 8));
    q.push_back(uint8_t(crc));
    return q;
}

TEST(SubChannel, QIsSynthesisedFromTheTrackList)
{
    const std::string dir = testTempDir("subq");
    ASSERT_EQ(openImage(pauseDisc(dir)), 0);
    // A record holds control and ADR, track, index, relative time, a zero, absolute time and CRC,
    // with the times in BCD. In a pause the relative time counts down to index 1: sector 476 is
    // one frame before 477 and shows 00:00:01. After it the time counts up, also across index 2:
    // 530 - 477 gives 53. The first case spells its CRC out, so the helper is not the only source
    // of expected values.
    const struct {
        int32_t abs;
        std::vector<uint8_t> q;
    } cases[] = {
        {150, {0x41, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x28, 0x32}},
        {100, withCrc({0x41, 0x01, 0x00, 0x00, 0x00, 0x50, 0x00, 0x00, 0x01, 0x25})},
        {326, withCrc({0x41, 0x01, 0x01, 0x00, 0x02, 0x26, 0x00, 0x00, 0x04, 0x26})},
        {476, withCrc({0x01, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x06, 0x26})},
        {477, withCrc({0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x27})},
        {530, withCrc({0x01, 0x02, 0x02, 0x00, 0x00, 0x53, 0x00, 0x00, 0x07, 0x05})},
    };
    for (const auto& c : cases) {
        // lastQ describes the last sector read, so the read has to come first.
        ASSERT_FALSE(readView(c.abs).empty()) << c.abs;
        EXPECT_EQ(lastQ(), c.q) << "sector " << c.abs;
    }
    cdr().CDRclose();
}

TEST(SubChannel, ControlBitsComeFromTheCueFlags)
{
    const std::string dir = testTempDir("subq-flags");
    writeFiles(dir, {{"GAME.BIN", 1, {{177, Stored::Mode2Raw}, {475, Stored::Audio}}}});
    writeText(dir + "/disc.cue", "FILE \"GAME.BIN\" BINARY\n  TRACK 01 MODE2/2352\n    FLAGS DCP PRE\n    INDEX 01 00:00:00\n"
                                 "  TRACK 02 AUDIO\n    flags dcp scms\n    INDEX 00 00:02:27\n    INDEX 01 00:04:27\n"
                                 "  TRACK 03 AUDIO\n    FLAGS 4CH PRE\n    INDEX 01 00:07:27\n");
    ASSERT_EQ(openImage(dir + "/disc.cue"), 0);
    // Control is the high nibble of the first byte: 0x40 data, 0x20 copy permitted, 0x10
    // pre-emphasis, 0x80 four channels. Track 3 with 4CH and PRE gives 0x80 + 0x10, plus ADR 1, so
    // 0x91. SCMS adds no bit, and track 2's flags are in lower case to show that case does not
    // matter.
    const struct {
        int32_t abs;
        std::vector<uint8_t> q;
    } cases[] = {
        // Pre-emphasis means nothing on a data track.
        {150, withCrc({0x61, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00})},
        {400, withCrc({0x21, 0x02, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x05, 0x25})},
        {477, withCrc({0x21, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x27})},
        {702, withCrc({0x91, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x27})},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(readView(c.abs).empty()) << c.abs;
        EXPECT_EQ(lastQ(), c.q) << "sector " << c.abs;
    }
    cdr().CDRclose();
}

// The CloneCD files of the disc of the builder example: 177 data sectors,
// a stored pause of 150 and 225 audio sectors.
void writeCloneCd(const std::string& dir, bool withIndex0, bool withSub)
{
    writeFiles(dir, {{"game.img", 1, {{177, Stored::Mode2Raw}, {375, Stored::Audio}}}});
    std::string ccd = "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=5\r\nSessions=1\r\nDataTracksScrambled=0\r\n"
                      "[Entry 0]\r\nSession=1\r\nPoint=0xa0\r\nControl=0x04\r\nPMin=1\r\nPSec=32\r\nPFrame=0\r\nPLBA=6750\r\n"
                      "[Entry 1]\r\nSession=1\r\nPoint=0xa1\r\nControl=0x00\r\nPMin=2\r\nPSec=0\r\nPFrame=0\r\nPLBA=8850\r\n"
                      "[Entry 2]\r\nSession=1\r\nPoint=0xa2\r\nControl=0x00\r\nPMin=0\r\nPSec=9\r\nPFrame=27\r\nPLBA=552\r\n"
                      "[Entry 3]\r\nSession=1\r\nPoint=0x01\r\nControl=0x04\r\nPMin=0\r\nPSec=2\r\nPFrame=0\r\nPLBA=0\r\n"
                      "[Entry 4]\r\nSession=1\r\nPoint=0x02\r\nControl=0x00\r\nPMin=0\r\nPSec=6\r\nPFrame=27\r\nPLBA=327\r\n"
                      "[TRACK 1]\r\nMODE=2\r\nINDEX 1=0\r\n[TRACK 2]\r\nMODE=0\r\n";
    // The explicit INDEX 0 is 200 and not 177, which is where a pause of two seconds before 327
    // would start. A test can therefore tell a value taken from the file from the assumed one.
    ccd += withIndex0 ? "INDEX 0=200\r\nINDEX 1=327\r\n" : "INDEX 1=327\r\n";
    writeText(dir + "/game.ccd", ccd);
    if (withSub) {
        // Each sector has 96 sub-channel bytes, 12 per channel, with Q second at offset 12. The
        // pattern differs between neighbouring sectors, so a record from the wrong one shows up.
        std::vector<uint8_t> sub(552 * 96);
        for (size_t s = 0; s < 552; s++)
            for (int i = 0; i < 12; i++) sub[s * 96 + 12 + i] = uint8_t(s * 13 + i);
        writeBytes(dir + "/game.sub", sub);
    }
}

TEST(CloneCd, TheTableOfContentsGivesTheTracks)
{
    const std::string dir = testTempDir("ccd");
    writeCloneCd(dir, false, false);
    // Either file of the pair may be named: opening the .img must find the same tracks through the
    // .ccd beside it.
    for (const std::string& path : {dir + "/game.ccd", dir + "/game.img"}) {
        ASSERT_EQ(openImage(path), 0) << path;
        EXPECT_EQ(trackStart(1), 150);
        EXPECT_EQ(trackStart(2), 477);
        EXPECT_EQ(trackStart(0), 702);
        EXPECT_EQ(tagOf(readView(327)), (Tag{1, 177}));
        // Without INDEX 0 the pause after a data track is taken as two seconds.
        EXPECT_EQ(lastQ(), withCrc({0x01, 0x02, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x27}));
    }
    writeCloneCd(dir, true, false);
    ASSERT_EQ(openImage(dir + "/game.ccd"), 0);
    // The index is an LBA, so the pause starts at absolute 350. Sector 210 is LBA 60 and still in
    // track 1; taking 200 for an absolute address would already put it in the pause.
    readView(210);
    EXPECT_EQ(lastQ(), withCrc({0x41, 0x01, 0x01, 0x00, 0x00, 0x60, 0x00, 0x00, 0x02, 0x60})) << "before INDEX 0 of track 2";
    readView(350);
    EXPECT_EQ(lastQ()[2], 0x00) << "after INDEX 0 of track 2";
    cdr().CDRclose();
}

TEST(CloneCd, TheEntrysControlGivesTheQControlBits)
{
    const std::string dir = testTempDir("ccd-control");
    writeCloneCd(dir, true, false);
    std::ifstream in(dir + "/game.ccd", std::ios::binary);
    std::string ccd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string track2 = "Point=0x02\r\nControl=0x00";
    // replace must not be given npos, so the text is looked for first. The file is read in binary
    // mode to keep its CRLF line ends, which are part of the search text.
    ASSERT_NE(ccd.find(track2), std::string::npos);
    ccd.replace(ccd.find(track2), track2.size(), "Point=0x02\r\nControl=0x03");
    writeText(dir + "/game.ccd", ccd);
    ASSERT_EQ(openImage(dir + "/game.ccd"), 0);
    readView(477);
    // The entry's control 3 becomes the high nibble above ADR 1, so 0x31, and track 1 keeps the 4
    // of its own entry.
    EXPECT_EQ(lastQ(), withCrc({0x31, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x27}));
    readView(150);
    EXPECT_EQ(lastQ()[0], 0x41);
    cdr().CDRclose();
}

TEST(CloneCd, WithoutIndex0ThePauseIsTheOneTheSubRecords)
{
    const std::string dir = testTempDir("ccd-sub-pause");
    writeCloneCd(dir, false, false);
    // Track 2's pause starts 50 sectors later than two seconds before its
    // index 1 (LBA 227, ABS 377); one bad block in it is not taken as a
    // position.
    std::vector<uint8_t> sub(552 * 96);
    for (uint32_t lba = 0; lba < 552; lba++) {
        const bool pause = lba >= 227 && lba < 327;
        // Sectors up to LBA 226 name track 1, 227 to 326 are index 0 of track 2, and the rest are
        // index 1. The times stay zero, so only track and index tell where the pause lies.
        std::vector<uint8_t> q = withCrc({uint8_t(lba < 227 ? 0x41 : 0x01), uint8_t(lba < 227 ? 0x01 : 0x02),
                                          uint8_t(pause ? 0x00 : 0x01), 0, 0, 0, 0, 0, 0, 0});
        // Inverting the last CRC byte spoils the record of LBA 300. A search going back from index
        // 1 that stopped there would start the pause at 301, and LBA 255, played below, would come
        // out silent.
        if (lba == 300) q[11] ^= 0xFF;
        std::copy(q.begin(), q.end(), sub.begin() + lba * 96 + 12);
    }
    writeBytes(dir + "/game.sub", sub);
    ASSERT_EQ(openImage(dir + "/game.ccd"), 0);

    // The sectors before the pause belong to the data track and play silent.
    std::vector<int16_t> frames(2 * 588);
    // The play position is minute, second and frame in plain binary, not BCD: 5 * 75 + 1 is 376,
    // LBA 226, the last sector before the pause. With the assumed pause from 177 it would belong
    // to the audio track.
    uint8_t before[3] = {0, 5, 1};   // ABS 376
    ASSERT_EQ(cdr().CDRplay(before), 0);
    ASSERT_EQ(cdr().CDRreadCDDA(frames.data(), 588), 588);
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](int16_t v) { return v == 0; }));
    uint8_t after[3] = {0, 5, 30};   // ABS 405, behind the bad block
    ASSERT_EQ(cdr().CDRplay(after), 0);
    ASSERT_EQ(cdr().CDRreadCDDA(frames.data(), 588), 588);
    EXPECT_EQ(std::memcmp(frames.data(), storedSector(1, 255, Stored::Audio).data(), 2352), 0);
    cdr().CDRclose();
}

TEST(CloneCd, QFromTheSubFileIsReturnedVerbatim)
{
    const std::string dir = testTempDir("ccd-sub");
    writeCloneCd(dir, false, true);
    ASSERT_EQ(openImage(dir + "/game.ccd"), 0);
    for (int32_t abs : {150, 400, 701}) {
        readView(abs);
        std::vector<uint8_t> expected;
        // The record is compared byte for byte, without a computed CRC. Sector 400 is LBA 250, and
        // 250 * 13 is 3250, so its record starts with 178 after the cut to a byte. 150 and 701 are
        // the first and last sectors of the disc.
        for (int i = 0; i < 12; i++) expected.push_back(uint8_t((abs - 150) * 13 + i));
        EXPECT_EQ(lastQ(), expected) << "sector " << abs;
    }
    cdr().CDRclose();
}

TEST(CloneCd, BrokenDescriptionsAreRefused)
{
    const std::string dir = testTempDir("ccd-bad");
    const struct {
        const char* ccd;
        const char* message;
    } cases[] = {
        {"[Disc]\nSessions=1\n", "no [CloneCD] section"},
        {"[CloneCD]\nVersion=3\n[Disc]\nDataTracksScrambled=1\n", "scrambled"},
        {"[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=2\nINDEX 1=zero\n", "is not a number"},
        {"[CloneCD]\nVersion=3\n", "no tracks"},
        {"[CloneCD]\nVersion=3\nstray line\n", "expected Key=Value"},
        {"[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=2\nINDEX 1=0\n[TRACK 3]\nMODE=0\nINDEX 1=100\n", "does not follow"},
        // Times past what a disc can hold are refused before any arithmetic.
        {"[CloneCD]\nVersion=3\n[Entry 0]\nPoint=0x01\nPMin=999999\nPSec=0\nPFrame=0\n", "which no disc can have"},
        {"[CloneCD]\nVersion=3\n[Entry 0]\nPoint=0xa2\nPMin=0\nPSec=-1\nPFrame=0\n", "which no disc can have"},
        {"[CloneCD]\nVersion=3\n[Entry 0]\nPoint=0x01\nPMin=0\nPSec=2\nPFrame=75\n", "which no disc can have"},
    };
    // A usable image lies beside the description, so the refusals in the loop come from the
    // description itself.
    writeFiles(dir, {{"game.img", 1, {{300, Stored::Mode2Raw}}}});
    for (const auto& c : cases) {
        writeText(dir + "/game.ccd", c.ccd);
        testing::internal::CaptureStderr();
        EXPECT_LT(openImage(dir + "/game.ccd"), 0);
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // Now the description is good and the image is gone, and the message has to point to the .img
    // file.
    std::filesystem::remove(dir + "/game.img");
    writeText(dir + "/game.ccd", "[CloneCD]\nVersion=3\n[TRACK 1]\nMODE=2\nINDEX 1=0\n");
    testing::internal::CaptureStderr();
    EXPECT_LT(openImage(dir + "/game.ccd"), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(".img"), std::string::npos);
}

TEST(CdAudio, PlaybackHandsOutTheTrackSamplesInDiscOrder)
{
    const std::string dir = testTempDir("cdda");
    ASSERT_EQ(openImage(pauseDisc(dir)), 0);
    uint8_t start[3] = {0, 6, 27};
    ASSERT_EQ(cdr().CDRplay(start), 0);
    std::vector<int16_t> frames(2 * 1300);
    // A CD sector holds 588 stereo frames of 4 bytes, so the first call ends 412 frames into the
    // second sector. The next call must go on from there, without skipping or repeating a frame;
    // the buffer offset is 2000 because a frame is two samples.
    ASSERT_EQ(cdr().CDRreadCDDA(frames.data(), 1000), 1000);
    ASSERT_EQ(cdr().CDRreadCDDA(frames.data() + 2000, 300), 300);
    std::vector<uint8_t> expected;
    for (uint32_t s = 327; s < 330; s++) {
        const std::vector<uint8_t> sector = storedSector(1, s, Stored::Audio);
        expected.insert(expected.end(), sector.begin(), sector.end());
    }
    EXPECT_EQ(std::memcmp(frames.data(), expected.data(), 1300 * 4), 0);
    // The position is where the music is.
    EXPECT_EQ(lastQ()[1], 0x02);
    // 1300 frames are two sectors and 124 frames, so playback is in the third sector, 479, which
    // is 00:06:29 with the frame in BCD.
    EXPECT_EQ(lastQ()[9], 0x29);

    // Data sectors play as silence, and the lead-out ends playback.
    uint8_t data[3] = {0, 4, 26};
    ASSERT_EQ(cdr().CDRplay(data), 0);
    ASSERT_EQ(cdr().CDRreadCDDA(frames.data(), 588 * 2), 588 * 2);
    EXPECT_TRUE(std::all_of(frames.begin(), frames.begin() + 2 * 588, [](int16_t v) { return v == 0; }));
    EXPECT_EQ(std::memcmp(frames.data() + 2 * 588, storedSector(1, 177, Stored::Audio).data(), 2352), 0);
    // 00:09:26 is sector 701, the last before the lead-out, so only 588 of the 1000 frames exist.
    // A short count marks the end, and later reads return 0.
    uint8_t last[3] = {0, 9, 26};
    ASSERT_EQ(cdr().CDRplay(last), 0);
    EXPECT_EQ(cdr().CDRreadCDDA(frames.data(), 1000), 588);
    EXPECT_EQ(cdr().CDRreadCDDA(frames.data(), 1000), 0);

    ASSERT_EQ(cdr().CDRplay(start), 0);
    EXPECT_EQ(cdr().CDRstop(), 0);
    EXPECT_EQ(cdr().CDRreadCDDA(frames.data(), 100), 0);
    // 00:09:27 is the lead-out itself, the first position that cannot be played. The next one is
    // refused because seconds end at 59.
    uint8_t outside[3] = {0, 9, 27};
    EXPECT_EQ(cdr().CDRplay(outside), -1);
    uint8_t invalid[3] = {0, 60, 0};
    EXPECT_EQ(cdr().CDRplay(invalid), -1);
    cdr().CDRclose();
    EXPECT_EQ(cdr().CDRreadCDDA(frames.data(), 100), 0);
}

TEST(Library, IdentifiesItselfAndReportsTheDisc)
{
    EXPECT_EQ(cdr().PSEgetLibType(), uint32_t(PSE_LT_CDR));
    EXPECT_STRNE(cdr().PSEgetLibName(), "");
    EXPECT_EQ(cdr().CDRgetDriveLetter(), 0);

    const std::string dir = testTempDir("library");
    const std::string cue = pauseDisc(dir);
    CdrStatus status;
    ASSERT_EQ(openImage(cue), 0);
    ASSERT_EQ(cdr().CDRgetStatus(&status), 0);
    EXPECT_EQ(status.type, CDR_TYPE_DATA);
    EXPECT_EQ(status.status & CDR_STATUS_LID_OPEN, 0u);
    // The three calls are captured together, so the report may come from whichever of them prints
    // it. Its times are absolute: the pause from sector 327 is 00:04:27.
    testing::internal::CaptureStdout();
    EXPECT_EQ(cdr().CDRconfigure(), 0);
    EXPECT_EQ(cdr().CDRtest(), 0);
    cdr().CDRabout();
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("track 02 audio start 00:06:27 (pause from 00:04:27)"), std::string::npos) << report;
    EXPECT_NE(report.find("lead-out       00:09:27"), std::string::npos) << report;

    writeFiles(dir, {{"MUSIC.BIN", 2, {{100, Stored::Audio}}}});
    writeText(dir + "/music.cue", "FILE \"MUSIC.BIN\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    ASSERT_EQ(openImage(dir + "/music.cue"), 0);
    ASSERT_EQ(cdr().CDRgetStatus(&status), 0);
    EXPECT_EQ(status.type, CDR_TYPE_AUDIO);

    // Without any image the drive is empty, which is not an error.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(openImage(""), 0);
    ASSERT_EQ(cdr().CDRgetStatus(&status), 0);
    EXPECT_EQ(status.type, CDR_TYPE_NONE);
    uint8_t tn[2];
    EXPECT_EQ(cdr().CDRgetTN(tn), -1);
    EXPECT_EQ(trackStart(1), -1);
    EXPECT_TRUE(readView(150).empty());
    EXPECT_EQ(cdr().CDRgetBufferSub(), nullptr);
    uint8_t time[3] = {0, 2, 0};
    EXPECT_EQ(cdr().CDRplay(time), -1);
    EXPECT_EQ(cdr().CDRgetStatus(nullptr), -1);

    writeText(dir + "/broken.cue", "FILE \"NONE.BIN\" BINARY\n");
    // The path is only set, not opened: CDRtest has to try the image itself and report the
    // failure. Standard output is captured just to keep it out of the test log.
    cdr().CDRsetImagePath((dir + "/broken.cue").c_str());
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(cdr().CDRtest(), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("broken.cue"), std::string::npos);
}

TEST(Library, TheSettingsFileNamesTheImageWhenNoneIsSet)
{
    const std::string dir = testTempDir("settings");
    pauseDisc(dir);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    writeText("cdr.cfg", "# the disc\nImage = disc.cue\nSpeed = 2\n");
    testing::internal::CaptureStderr();
    ASSERT_EQ(openImage(""), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cdr.cfg line 3"), std::string::npos);
    EXPECT_EQ(trackStart(2), 477);

    writeText("cdr.cfg", "Image = missing.cue\n");
    testing::internal::CaptureStderr();
    EXPECT_LT(openImage(""), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.cue"), std::string::npos);

    // A path set by the host wins over the settings file.
    EXPECT_EQ(openImage(dir + "/disc.cue"), 0);
    std::filesystem::remove("cdr.cfg");
    cdr().CDRclose();
}

}  // namespace
