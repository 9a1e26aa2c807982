// kivo-mkdisc: the discs it builds, read back through the image library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cdr_fixture.h"
#include "machine.h"
#include "sector_check.h"

namespace {

namespace fs = std::filesystem;

// The i >> 9 term keeps the data from repeating every 256 bytes. Bytes 2048 apart differ by 4, so
// a sector read from the wrong place in a file does not compare equal.
std::vector<uint8_t> pattern(size_t n, int seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) v[i] = uint8_t(i * 13 + seed + (i >> 9));
    return v;
}

// A PS-X EXE header and one body block.
std::vector<uint8_t> fakeExe()
{
    // Only the eight magic bytes are set. The other header fields stay zero, and the 4096 bytes
    // make two whole 2048-byte sectors.
    std::vector<uint8_t> exe(4096, 0);
    std::copy_n("PS-X EXE", 8, exe.begin());
    return exe;
}

// XA source sectors: 2336 bytes each, sub-header twice then 2324 bytes.
std::vector<uint8_t> xaSource(int sectors)
{
    std::vector<uint8_t> out;
    for (int s = 0; s < sectors; s++) {
        // Bit 0x20 marks Form 2 in all of them. The last sector adds 0x81, the end-of-record and
        // end-of-file bits, giving 0xE5 instead of 0x64.
        const uint8_t submode = s == sectors - 1 ? 0xE5 : 0x64;
        const uint8_t sub[4] = {1, 3, submode, 0x01};
        out.insert(out.end(), sub, sub + 4);
        out.insert(out.end(), sub, sub + 4);
        const std::vector<uint8_t> data = pattern(2324, s + 100);
        out.insert(out.end(), data.begin(), data.end());
        out.insert(out.end(), 4, 0);   // where the EDC goes
    }
    return out;
}

// A default Record means "not found", which is also what lookup returns when the directory sector
// cannot be read.
struct Record {
    uint32_t lba = 0;
    uint32_t size = 0;
    bool found = false;
};

// Looks a name up in one directory through the library.
Record lookup(uint32_t dirLba, const std::string& name)
{
    // LBA 0 lies at absolute sector 150, after the two-second lead. The 2340-byte view starts at
    // the sector header, so user data begins at 12: four header bytes and eight of sub-header.
    const std::vector<uint8_t> view = readView(int32_t(dirLba) + 150);
    if (view.size() != 2340) return {};
    const uint8_t* d = view.data() + 12;
    // Only the directory's first sector is searched. A zero length byte ends the records, and off
    // + 34 keeps the fixed fields inside the sector.
    for (size_t off = 0; off + 34 <= 2048 && d[off];) {
        const uint8_t* r = d + off;
        // Byte 32 is the name's length and the name follows it. Files must be asked for with their
        // ";1" version, directories without one.
        if (std::string(reinterpret_cast<const char*>(r + 33), r[32]) == name) return {readLe32(r + 2), readLe32(r + 10), true};
        off += r[0];
    }
    return {};
}

std::vector<uint8_t> readFile(const Record& r)
{
    std::vector<uint8_t> out;
    // Whole sectors are collected and the surplus cut afterwards: 5000 bytes take three sectors,
    // 6144 bytes, trimmed back to 5000. A failed read gives an empty vector, which fails the
    // caller's comparison.
    for (uint32_t i = 0; i * 2048 < r.size; i++) {
        const std::vector<uint8_t> view = readView(int32_t(r.lba + i) + 150);
        if (view.size() != 2340) return {};
        out.insert(out.end(), view.begin() + 12, view.begin() + 12 + 2048);
    }
    out.resize(r.size);
    return out;
}

class MkDisc : public testing::Test {
protected:
    void SetUp() override
    {
        dir = testTempDir("mkdisc");
        fs::create_directories(dir + "/tree/LEVELS");
        data = pattern(5000, 7);
        writeBytes(dir + "/tree/LEVELS/ONE.DAT", data);
        writeBytes(dir + "/game.exe", fakeExe());
        writeBytes(dir + "/voice.xa", xaSource(3));
        // Three full CD audio sectors of 2352 bytes and 400 bytes more, so that the last sector
        // needs padding.
        audio = pattern(2352 * 3 + 400, 9);
        writeBytes(dir + "/tone.raw", audio);
    }

    std::string dir;
    std::vector<uint8_t> data;
    std::vector<uint8_t> audio;
};

TEST_F(MkDisc, BuildsABootableDiscWithFilesXaAndAudio)
{
    const std::string cue = dir + "/out/game.cue";
    ASSERT_EQ(runProgram({mkdiscPath(), "--boot", dir + "/game.exe", "--xa", "music/voice.xa=" + dir + "/voice.xa", "--audio",
                          dir + "/tone.raw", "--volume-id", "test disc", "--region", "eu", "-o", cue, dir + "/tree"}),
              0);
    std::ifstream cueText(cue);
    const std::string sheet((std::istreambuf_iterator<char>(cueText)), std::istreambuf_iterator<char>());
    EXPECT_NE(sheet.find("FILE \"game.bin\" BINARY"), std::string::npos) << sheet;
    ASSERT_EQ(openImage(cue), 0);

    // Absolute sector 166 is LBA 16, the primary volume descriptor.
    const std::vector<uint8_t> pvd = readView(166);
    ASSERT_EQ(pvd.size(), 2340u);
    // The volume name was given in lower case and is expected in upper case.
    EXPECT_EQ(std::string(pvd.begin() + 12 + 40, pvd.begin() + 12 + 49), "TEST DISC");
    EXPECT_EQ(std::string(pvd.begin() + 12 + 8, pvd.begin() + 12 + 19), "PLAYSTATION");
    const std::vector<uint8_t> licence = readView(154);
    ASSERT_EQ(licence.size(), 2340u);
    EXPECT_EQ(std::string(licence.begin() + 12 + 0x3C, licence.begin() + 12 + 0x40), "Euro");
    // The root directory's record sits at offset 156 of the descriptor, and its little-endian
    // sector number 2 bytes into that.
    const uint32_t root = readLe32(pvd.data() + 12 + 156 + 2);

    const Record cnf = lookup(root, "SYSTEM.CNF;1");
    ASSERT_TRUE(cnf.found);
    const std::vector<uint8_t> cnfBytes = readFile(cnf);
    // The boot file is named PSX.EXE on the disc, although the host file is game.exe.
    EXPECT_EQ(std::string(cnfBytes.begin(), cnfBytes.end()), "BOOT = cdrom:\\PSX.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n");
    const Record exe = lookup(root, "PSX.EXE;1");
    ASSERT_TRUE(exe.found);
    EXPECT_EQ(readFile(exe), fakeExe());

    const Record levels = lookup(root, "LEVELS");
    ASSERT_TRUE(levels.found);
    const Record one = lookup(levels.lba, "ONE.DAT;1");
    ASSERT_TRUE(one.found);
    EXPECT_EQ(readFile(one), data);
    // Byte 6 of the view is the submode. ONE.DAT fills three sectors, so + 152 reaches its third,
    // where 0x81 is added to the data bit 0x08.
    EXPECT_EQ(readView(int32_t(one.lba) + 150)[6], 0x08);
    EXPECT_EQ(readView(int32_t(one.lba) + 152)[6], 0x89) << "the file's last sector";

    // The XA sectors keep their sub-headers and get their own EDC.
    const Record music = lookup(root, "MUSIC");
    ASSERT_TRUE(music.found);
    const Record voice = lookup(music.lba, "VOICE.XA;1");
    ASSERT_TRUE(voice.found);
    // The directory counts 2048 bytes for each XA sector, 6144 here, although the source holds
    // 2336 for each.
    EXPECT_EQ(voice.size, 3u * 2048);
    const std::vector<uint8_t> source = xaSource(3);
    for (uint32_t i = 0; i < 3; i++) {
        const std::vector<uint8_t> view = readView(int32_t(voice.lba + i) + 150);
        ASSERT_EQ(view.size(), 2340u);
        // Skips the four header bytes and compares sub-headers and data. The source's last four
        // bytes are zero where the disc has its EDC, so they are left out and checked by
        // mode2SectorValid.
        EXPECT_TRUE(std::equal(view.begin() + 4, view.begin() + 4 + 2332, source.begin() + i * 2336)) << "XA sector " << i;
        EXPECT_TRUE(mode2SectorValid(view)) << "XA sector " << i;
    }

    // Every data sector is a valid Mode 2 sector at its own address.
    const int32_t track2 = trackStart(2);
    ASSERT_GT(track2, 0);
    // Stops 150 sectors before track 2, where the pause begins.
    for (int32_t abs = 150; abs < track2 - 150; abs++) {
        const std::vector<uint8_t> view = readView(abs);
        ASSERT_EQ(view.size(), 2340u);
        // Minute, second and frame in BCD. Sector 166 is 2 seconds and 16 frames, so its header
        // reads 00 02 16.
        uint8_t header[3] = {uint8_t((abs / 4500) / 10 * 16 + abs / 4500 % 10), uint8_t((abs / 75 % 60) / 10 * 16 + abs / 75 % 60 % 10),
                             uint8_t((abs % 75) / 10 * 16 + abs % 75 % 10)};
        ASSERT_TRUE(std::equal(header, header + 3, view.begin())) << abs;
        ASSERT_EQ(view[3], 0x02);
        ASSERT_TRUE(mode2SectorValid(view)) << "sector " << abs;
    }

    // The audio track follows a two-second pause; a partial last sector is padded.
    EXPECT_EQ(trackStart(0), track2 + 4);
    std::vector<int16_t> frames(2 * 588 * 4);
    // The play position is plain binary, unlike the BCD of the sector headers.
    uint8_t play[3] = {uint8_t(track2 / 4500), uint8_t(track2 / 75 % 60), uint8_t(track2 % 75)};
    ASSERT_EQ(cdr().CDRplay(play), 0);
    ASSERT_EQ(cdr().CDRreadCDDA(frames.data(), 588 * 4), 588 * 4);
    EXPECT_EQ(std::memcmp(frames.data(), audio.data(), audio.size()), 0);
    // Four sectors hold 9408 bytes, so the 1952 after the source audio must be silence.
    EXPECT_TRUE(std::all_of(reinterpret_cast<uint8_t*>(frames.data()) + audio.size(), reinterpret_cast<uint8_t*>(frames.data() + frames.size()),
                            [](uint8_t b) { return b == 0; }));
    cdr().CDRclose();
}

TEST_F(MkDisc, TheLicenceSectorCarriesTheRegionsText)
{
    const std::string prefix = "          Licensed  by          Sony Computer Entertainment ";
    std::string japan = prefix + "Inc.\n";
    for (int line = 0; line < 32; line++) japan += std::string(62, '0') + "\n";
    // The text comes to 65 + 32 * 63 = 2081 bytes, so the cut to 2048 falls inside the last line
    // of zeros.
    japan.resize(2048);
    const struct {
        const char* region;
        std::string userData;
    } cases[] = {
        {"us", prefix + "Amer  ica "},
        {"eu", prefix + "Euro pe   "},
        {"jp", japan},
    };
    for (const auto& c : cases) {
        const std::string cue = dir + "/" + c.region + ".cue";
        ASSERT_EQ(runProgram({mkdiscPath(), "--boot", dir + "/game.exe", "--region", c.region, "-o", cue}), 0);
        ASSERT_EQ(openImage(cue), 0);
        const std::vector<uint8_t> licence = readView(154);
        ASSERT_EQ(licence.size(), 2340u);
        std::string expected = c.userData;
        // Pads the short texts with zero bytes. The Japanese one already fills the sector.
        expected.resize(2048, '\0');
        EXPECT_EQ(std::string(licence.begin() + 12, licence.begin() + 12 + 2048), expected) << c.region;
        cdr().CDRclose();
    }
}

TEST_F(MkDisc, XorrisoBuildsTheSameKindOfDisc)
{
    const std::string cue = dir + "/x.cue";
    ASSERT_EQ(runProgram({mkdiscPath(), "--iso-tool", "xorriso", "--file", "A/B.DAT=" + dir + "/tree/LEVELS/ONE.DAT", "-o", cue}), 0);
    ASSERT_EQ(openImage(cue), 0);
    const std::vector<uint8_t> pvd = readView(166);
    ASSERT_EQ(pvd.size(), 2340u);
    const Record a = lookup(readLe32(pvd.data() + 12 + 156 + 2), "A");
    ASSERT_TRUE(a.found);
    const Record b = lookup(a.lba, "B.DAT;1");
    ASSERT_TRUE(b.found);
    EXPECT_EQ(readFile(b), data);
    cdr().CDRclose();
}

TEST_F(MkDisc, RefusesBadRequests)
{
    writeBytes(dir + "/short.xa", std::vector<uint8_t>(1000));
    writeBytes(dir + "/tree/SYSTEM.CNF", std::vector<uint8_t>(10, 'x'));
    const std::string out = dir + "/bad.cue";
    // Status 2 is expected when the command line itself is wrong, 1 when the arguments are well
    // formed but an input file is missing or unsuitable.
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--boot", dir + "/game.exe"}, 2},                                          // no output
        {{"-o", dir + "/bad.bin", "--boot", dir + "/game.exe"}, 2},                  // not a .cue
        {{"-o", out}, 2},                                                            // nothing to put on the disc
        {{"-o", out, "--file", "TOOLONGNAME.DAT=" + dir + "/game.exe"}, 2},          // not 8.3
        {{"-o", out, "--file", "A.DAT"}, 2},                                         // no host file
        {{"-o", out, "--region", "mars", "--boot", dir + "/game.exe"}, 2},
        {{"-o", out, "--frobnicate"}, 2},
        {{"-o", out, "--boot", dir + "/voice.xa"}, 1},                               // not a PS-X EXE
        {{"-o", out, "--xa", "A.XA=" + dir + "/short.xa"}, 1},                       // not whole sectors
        {{"-o", out, "--file", "A.DAT=" + dir + "/missing"}, 1},
        {{"-o", out, "--boot", dir + "/game.exe", dir + "/tree"}, 1},                // the tree has a SYSTEM.CNF
        {{"-o", out, "--boot", dir + "/game.exe", "--audio", dir + "/missing.wav"}, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{mkdiscPath()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(runProgram(args), c.status) << args[1] << " " << args.back();
        EXPECT_FALSE(fs::exists(out)) << "no cue sheet is left behind";
        // bad.bin is the image that would go with bad.cue, and also the output name refused in the
        // second case.
        EXPECT_FALSE(fs::exists(dir + "/bad.bin")) << "no image is left behind";
    }
    EXPECT_EQ(runProgram({mkdiscPath(), "--help"}), 0);
}

}  // namespace
