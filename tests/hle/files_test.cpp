// The memory-card files of the built-in BIOS, on formatted card images and
// their files.
#include "devices/memcard.h"
#include "hle_fixture.h"
#include "test_disc.h"

namespace {

constexpr uint32_t kPath = 0x80100000, kBuffer = 0x80101000, kEntry = 0x80104000;
constexpr uint32_t kCreateOne = 0x10200;

class FilesTest : public HleTest {
protected:
    void SetUp() override
    {
        HleTest::SetUp();
        cardLoad(1, emuConfig.Mcd1);
        cardLoad(2, emuConfig.Mcd2);
    }

    uint32_t open(const std::string& path, uint32_t flags)
    {
        putString(kPath, path);
        return biosCall('B', 0x32, {kPath, flags});
    }

    uint32_t fileCall(uint32_t n, std::array<uint32_t, 4> args) { return biosCall('B', n, args); }

    static bool checksumValid(const uint8_t* frame)
    {
        uint8_t x = 0;
        for (int i = 0; i < 127; i++) x ^= frame[i];
        return x == frame[127];
    }

    Bytes cardFile(int n) const { return readFile(n == 1 ? emuConfig.Mcd1 : emuConfig.Mcd2); }
};

TEST_F(FilesTest, OpenWithCreateMakesADirectoryFrame)
{
    EXPECT_EQ(open("bu00:SAVE", kCreateOne), 2u);
    const uint8_t* f = cardImage1 + 128;
    EXPECT_EQ(f[0], 0x51);
    EXPECT_EQ(memLoad32(f + 4), 0x2000u);
    EXPECT_EQ(f[8], 0x42);
    EXPECT_EQ(f[9], 0x49);
    EXPECT_STREQ(reinterpret_cast<const char*>(f + 10), "SAVE");
    EXPECT_TRUE(checksumValid(f));
    EXPECT_EQ(console(), "openC Q\n");
    const Bytes file = cardFile(1);
    ASSERT_EQ(file.size(), CARD_SIZE);
    EXPECT_EQ(std::memcmp(file.data() + 128, f, 128), 0) << "the frame is stored";

    SetUp();
    EXPECT_EQ(open("bu00:SAVE", 1), 2u);
    EXPECT_EQ(console(), "open SAVE\n");
    EXPECT_EQ(open("bu10:OTHER", kCreateOne), 3u);
    EXPECT_EQ(cardImage2[128], 0x51);
}

TEST_F(FilesTest, OpenFailures)
{
    EXPECT_EQ(open("bu00:MISSING", 1), 0xFFFFFFFFu);
    EXPECT_EQ(open("bu20:SAVE", kCreateOne), 0xFFFFFFFFu);
    EXPECT_EQ(open("cdrom:\\SAVE", kCreateOne), 0xFFFFFFFFu);
    for (int i = 0; i < 15; i++) EXPECT_EQ(open("bu00:F" + std::to_string(i), kCreateOne), 2u);
    EXPECT_EQ(open("bu00:FULL", kCreateOne), 0xFFFFFFFFu) << "no free frame";
}

TEST_F(FilesTest, WriteSeekAndRead)
{
    ASSERT_EQ(open("bu00:DATA", kCreateOne), 2u);
    std::vector<uint8_t> data(256);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 3 + 1);
    putBytes(kBuffer, data.data(), data.size());
    SetUp();
    EXPECT_EQ(fileCall(0x35, {2, kBuffer, 256}), 256u);
    EXPECT_EQ(console(), "write 1: 0,100\n");
    EXPECT_EQ(std::memcmp(cardImage1 + 0x2000, data.data(), 256), 0);
    EXPECT_EQ(std::memcmp(cardFile(1).data() + 0x2000, data.data(), 256), 0);

    EXPECT_EQ(fileCall(0x33, {2, 128, 0}), 128u);
    EXPECT_EQ(fileCall(0x33, {2, 16, 1}), 144u);
    cpuState.gpr[V0] = 0x77;
    fileCall(0x33, {2, 16, 2});
    EXPECT_EQ(cpuState.gpr[V0], 0x77u);

    SetUp();
    EXPECT_EQ(fileCall(0x34, {2, kBuffer + 0x800, 64}), 64u);
    EXPECT_EQ(console(), "read 1: 90,40 (DATA)\n");
    EXPECT_EQ(std::memcmp(memPointer(kBuffer + 0x800), data.data() + 144, 64), 0);
    EXPECT_EQ(fileCall(0x36, {2}), 2u);
    EXPECT_EQ(hleKernel.files[2].offset, 144u) << "read and write do not advance the offset";
}

TEST_F(FilesTest, AsynchronousReadsAnswerZeroButCopy)
{
    ASSERT_EQ(open("bu00:ASYNC", kCreateOne), 2u);
    cardImage1[0x2000] = 0x5C;
    ASSERT_EQ(open("bu00:ASYNC", 0x8001), 2u);
    EXPECT_EQ(fileCall(0x34, {2, kBuffer, 1}), 0u);
    EXPECT_EQ(memPointer(kBuffer)[0], 0x5C);
}

TEST_F(FilesTest, DescriptorOneIsTheConsole)
{
    putBytes(kBuffer, "con\0sole", 8);
    cpuState.gpr[V0] = 0x77;
    fileCall(0x35, {1, kBuffer, 8});
    EXPECT_EQ(console(), "console");
    EXPECT_EQ(cpuState.gpr[A2], 0u);
    EXPECT_EQ(cpuState.gpr[V0], 0x77u);
    EXPECT_EQ(cpuState.pc, kCaller);
}

TEST_F(FilesTest, OtherDescriptorsFail)
{
    for (uint32_t fd : {0u, 4u, 31u, 0xFFFFFFFFu}) {
        EXPECT_EQ(fileCall(0x34, {fd, kBuffer, 16}), 0xFFFFFFFFu);
        EXPECT_EQ(fileCall(0x35, {fd, kBuffer, 16}), 0xFFFFFFFFu);
    }
    EXPECT_EQ(fileCall(0x33, {32, 0, 0}), 0xFFFFFFFFu);
    // The A0 entries are the same routines.
    EXPECT_EQ(biosCall('A', 0x02, {4, kBuffer, 16}), 0xFFFFFFFFu);
}

// Offsets past the image are cut there; a descriptor without a file is
// refused instead of reaching the directory block.
TEST_F(FilesTest, RangesStayInsideTheCardImage)
{
    hleKernel.files[3] = {};
    EXPECT_EQ(fileCall(0x35, {3, kBuffer, 128}), 0xFFFFFFFFu);
    EXPECT_EQ(fileCall(0x34, {3, kBuffer, 128}), 0xFFFFFFFFu);

    for (int i = 0; i < 15; i++) open("bu10:F" + std::to_string(i), kCreateOne);
    const std::vector<uint8_t> created(cardImage2, cardImage2 + CARD_SIZE);
    fileCall(0x33, {3, 0x1F80, 0});   // slot 15
    EXPECT_EQ(fileCall(0x34, {3, kBuffer, 0x1000}), 0x80u);
    EXPECT_EQ(fileCall(0x33, {3, 0xFFFFF000, 0}), 0xFFFFF000u);
    EXPECT_EQ(fileCall(0x35, {3, kBuffer, 0x1000}), 0u);
    EXPECT_EQ(fileCall(0x34, {3, kBuffer, 0xFFFFFFFF}), 0u);
    fileCall(0x33, {3, 0x1FF0, 0});
    std::vector<uint8_t> data(0x20, 0xAB);
    putBytes(kBuffer, data.data(), data.size());
    EXPECT_EQ(fileCall(0x35, {3, kBuffer, 0x20}), 0x10u);
    EXPECT_TRUE(std::equal(created.begin(), created.end() - 0x10, cardImage2));
}

TEST_F(FilesTest, FirstfileAndNextfileMatchPatterns)
{
    for (const char* name : {"BASLUS-0001A", "OTHER", "BESCES-0002B"}) open(std::string("bu00:") + name, kCreateOne);
    putString(kPath, "bu00:B*");
    EXPECT_EQ(biosCall('B', 0x42, {kPath, kEntry}), kEntry);
    EXPECT_EQ(guestString(kEntry), "BASLUS-0001A");
    EXPECT_EQ(word(kEntry + 0x18), 0x2000u);
    EXPECT_EQ(biosCall('B', 0x43, {kEntry}), kEntry);
    EXPECT_EQ(guestString(kEntry), "BESCES-0002B");
    EXPECT_EQ(biosCall('B', 0x43, {kEntry}), 0u);

    putString(kPath, "bu00:OTH?R");
    EXPECT_EQ(biosCall('B', 0x42, {kPath, kEntry}), kEntry);
    EXPECT_EQ(guestString(kEntry), "OTHER");

    putString(kPath, "bu00:NOTHERE");
    putWord(kEntry + 0x18, 0);
    EXPECT_EQ(biosCall('B', 0x42, {kPath, kEntry}), kEntry) << "a matching device answers the entry";
    EXPECT_EQ(word(kEntry + 0x18), 0u);

    putString(kPath, "bu20:*");
    EXPECT_EQ(biosCall('B', 0x42, {kPath, kEntry}), 0u);
    EXPECT_EQ(biosCall('B', 0x43, {kEntry}), 0u);
}

TEST_F(FilesTest, FirstfilePrintsEveryExaminedSlot)
{
    open("bu00:AB", kCreateOne);
    open("bu00:BC", kCreateOne);
    SetUp();
    putString(kPath, "bu00:B?");
    biosCall('B', 0x42, {kPath, kEntry});
    EXPECT_EQ(console(), "2 :  = bu00:B? + AB (match=0)\n3 : BC = bu00:B? + BC (match=1)\n");
}

// A name that does not match leaves the entry's bytes after the compared
// ones, and the line shows the entry as the guest holds it.
TEST_F(FilesTest, FirstfilePrintsTheEntryAsTheGuestHoldsIt)
{
    open("bu00:AB", kCreateOne);
    open("bu00:BC", kCreateOne);
    putString(kEntry, "STALE");
    SetUp();
    putString(kPath, "bu00:B?");
    biosCall('B', 0x42, {kPath, kEntry});
    EXPECT_EQ(console(), "2 : STALE = bu00:B? + AB (match=0)\n3 : BC = bu00:B? + BC (match=1)\n");

    putString(kEntry, "BCDEF");
    SetUp();
    putString(kPath, "bu00:AX");
    biosCall('B', 0x42, {kPath, kEntry});
    EXPECT_EQ(console(), "2 : ACDEF = bu00:AX + AB (match=0)\n3 : ACDEF = bu00:AX + BC (match=0)\n");
}

// Equal characters are compared before the wildcards: a "*" or "?" in a
// name meets its own character in the pattern and the comparison goes on.
struct WildcardCase {
    const char* name;
    const char* pattern;
    bool match;
    const char* entry;
};

class FirstfileWildcardTest : public FilesTest, public ::testing::WithParamInterface<WildcardCase> {};

TEST_P(FirstfileWildcardTest, Matches)
{
    const WildcardCase& c = GetParam();
    open(std::string("bu00:") + c.name, kCreateOne);
    putWord(kEntry + 0x18, 0);
    putString(kPath, std::string("bu00:") + c.pattern);
    EXPECT_EQ(biosCall('B', 0x42, {kPath, kEntry}), kEntry);
    EXPECT_EQ(word(kEntry + 0x18), c.match ? 0x2000u : 0u);
    if (c.match) {
        EXPECT_EQ(guestString(kEntry), c.entry);
    }
}

INSTANTIATE_TEST_SUITE_P(Patterns, FirstfileWildcardTest,
                         ::testing::Values(WildcardCase{"A*C", "A*B", false, ""},
                                           WildcardCase{"A*C", "A*C", true, "A*C"},
                                           WildcardCase{"A*C", "A*?", true, "A*C"},
                                           WildcardCase{"ABC", "A*B", true, "ABC"},
                                           WildcardCase{"A?C", "A?D", false, ""},
                                           WildcardCase{"ABC", "A?C", true, "ABC"},
                                           WildcardCase{"ABC", "AB", false, ""},
                                           WildcardCase{"AB", "AB?", true, "AB"}));

TEST_F(FilesTest, DeleteMarksTheFrameAndStoresIt)
{
    open("bu00:KEEP", kCreateOne);
    open("bu00:GONE", kCreateOne);
    putString(kPath, "bu00:GONE");
    SetUp();
    EXPECT_EQ(biosCall('B', 0x45, {kPath}), 1u);
    EXPECT_EQ(console(), "delete GONE\n");
    const uint8_t* f = cardImage1 + 2 * 128;
    EXPECT_EQ(f[0], 0xA1);
    EXPECT_TRUE(checksumValid(f));
    EXPECT_EQ(cardFile(1)[2 * 128], 0xA1);
    EXPECT_EQ(biosCall('B', 0x45, {kPath}), 0u);
    EXPECT_EQ(open("bu00:GONE", 1), 0xFFFFFFFFu);
    EXPECT_EQ(open("bu00:KEEP", 1), 2u);
}

TEST_F(FilesTest, CardSectors)
{
    std::vector<uint8_t> data(128);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(0x80 ^ i);
    putBytes(kBuffer, data.data(), data.size());
    EXPECT_EQ(biosCall('B', 0x4E, {0x00, 5, kBuffer}), 1u);
    EXPECT_EQ(std::memcmp(cardImage1 + 5 * 128, data.data(), 128), 0);
    EXPECT_EQ(std::memcmp(cardFile(1).data() + 5 * 128, data.data(), 128), 0);
    EXPECT_EQ(biosCall('B', 0x4E, {0x10, 1023, kBuffer}), 1u);
    EXPECT_EQ(std::memcmp(cardImage2 + 1023 * 128, data.data(), 128), 0);

    EXPECT_EQ(biosCall('B', 0x4F, {0x10, 1023, kBuffer + 0x200}), 1u);
    EXPECT_EQ(std::memcmp(memPointer(kBuffer + 0x200), data.data(), 128), 0);

    const std::vector<uint8_t> before(cardImage1, cardImage1 + CARD_SIZE);
    for (uint32_t sector : {1024u, 0xFFFFFFFFu, 0x80000000u}) {
        EXPECT_EQ(biosCall('B', 0x4E, {0, sector, kBuffer}), 0u);
        EXPECT_EQ(biosCall('B', 0x4F, {0, sector, kBuffer}), 0u);
    }
    EXPECT_EQ(biosCall('B', 0x4E, {0, 3, 0x801FFFC0}), 0u) << "a buffer that runs off RAM";
    EXPECT_TRUE(std::equal(before.begin(), before.end(), cardImage1));
}

TEST_F(FilesTest, CardCallsDeliverTheCardEvents)
{
    const uint32_t hardware = biosCall('B', 0x08, {0xF0000011, 4, 0x2000, 0});
    const uint32_t software = biosCall('B', 0x08, {0xF4000001, 4, 0x2000, 0});
    biosCall('B', 0x0C, {hardware});
    biosCall('B', 0x0C, {software});
    biosCall('B', 0x4F, {0, 0, kBuffer});
    EXPECT_EQ(biosCall('B', 0x0B, {hardware}), 1u);
    EXPECT_EQ(biosCall('B', 0x0B, {software}), 0u);
    biosCall('A', 0x70);   // _bu_init
    EXPECT_EQ(biosCall('B', 0x0B, {hardware}), 1u);
    EXPECT_EQ(biosCall('B', 0x0B, {software}), 1u);
    EXPECT_EQ(biosCall('A', 0xAB, {0}), 1u);
    EXPECT_EQ(biosCall('B', 0x0B, {software}), 1u);
    open("bu00:EV", kCreateOne);
    fileCall(0x34, {2, kBuffer, 16});
    EXPECT_EQ(biosCall('B', 0x0B, {hardware}), 1u);
    EXPECT_EQ(biosCall('B', 0x0B, {software}), 1u);
}

TEST_F(FilesTest, CardState)
{
    hleKernel.cardState = 0xFFFFFFFF;
    biosCall('B', 0x4B);
    EXPECT_EQ(hleKernel.cardState, 0xFFFFFFFFu);
    biosCall('B', 0x4A);
    EXPECT_EQ(hleKernel.cardState, 0u);
    biosCall('B', 0x4B);
    EXPECT_EQ(hleKernel.cardState, 1u);
    biosCall('B', 0x4C);
    EXPECT_EQ(hleKernel.cardState, 0u);
}

}  // namespace
