// The memory-card files of the built-in BIOS, on formatted card images and
// their files.
#include <sys/stat.h>

#include <cstdio>

#include "devices/memcard.h"
#include "hle_fixture.h"
#include "test_disc.h"

namespace {

// Calls the built-in BIOS's file and card routines directly and compares what they answer with
// what they leave behind: the error number from B0 call 0x54, the console text, the card image in
// memory and the card's file on the host. Paths, transfer buffers and directory entries sit at
// three fixed guest addresses, far enough apart not to overlap here. Descriptors are given out
// from 2 and blocks from 1, lowest free first, and an open descriptor stays taken until it is
// closed. The expected numbers therefore depend on the order of the opens within a test, so adding
// or moving one shifts those after it.
constexpr uint32_t kPath = 0x80100000, kBuffer = 0x80101000, kEntry = 0x80104000;
// The upper half of the flags is the number of blocks to reserve and 0x200 asks for creation, so
// 0x10200 creates a file of one block and 0x30200 one of three.
constexpr uint32_t kCreateOne = 0x10200;

class FilesTest : public HleTest {
protected:
    // Tests also call this halfway through. It moves the console mark, so that later checks see
    // only new text, and loads both cards again from their files, so that later checks see only
    // what was really stored. Kernel state such as open descriptors is not reset.
    void SetUp() override
    {
        HleTest::SetUp();
        cardLoad(1, emuConfig.Mcd1);
        cardLoad(2, emuConfig.Mcd2);
    }

    // Overwrites whatever path was at kPath, so a test that needs a path afterwards must put it
    // there again or keep it at a higher address.
    uint32_t open(const std::string& path, uint32_t flags)
    {
        putString(kPath, path);
        return biosCall('B', 0x32, {kPath, flags});
    }

    // Arguments left out of the braces become zero, so a close can be written with the descriptor
    // alone.
    uint32_t fileCall(uint32_t n, std::array<uint32_t, 4> args) { return biosCall('B', n, args); }

    // The last byte of a 128-byte frame is the XOR of the 127 before it. Any change to a frame has
    // to renew that byte.
    static bool checksumValid(const uint8_t* frame)
    {
        uint8_t x = 0;
        for (int i = 0; i < 127; i++) x ^= frame[i];
        return x == frame[127];
    }

    // Reads the host file afresh, so comparing it with cardImage1 or cardImage2 shows whether a
    // change went beyond memory.
    Bytes cardFile(int n) const { return readFile(n == 1 ? emuConfig.Mcd1 : emuConfig.Mcd2); }
};

TEST_F(FilesTest, OpenWithCreateMakesADirectoryFrame)
{
    EXPECT_EQ(open("bu00:SAVE", kCreateOne), 2u);
    // Frame 0 is the card's header, so the directory frame of block n is at n * 128 and its data
    // at n * 0x2000.
    const uint8_t* f = cardImage1 + 128;
    EXPECT_EQ(f[0], 0x51);
    EXPECT_EQ(memLoad32(f + 4), 0x2000u);
    EXPECT_EQ(memLoad16(f + 8), 0xFFFFu) << "the last block of its file";
    EXPECT_STREQ(reinterpret_cast<const char*>(f + 10), "SAVE");
    EXPECT_TRUE(checksumValid(f));
    EXPECT_EQ(console(), "openC SAVE\n");
    const Bytes file = cardFile(1);
    ASSERT_EQ(file.size(), CARD_SIZE);
    EXPECT_EQ(std::memcmp(file.data() + 128, f, 128), 0) << "the frame is stored";

    // Descriptor 2 is still open after this, which is why the next open answers 3. That the open
    // succeeds shows the directory frame came back from the file.
    SetUp();
    EXPECT_EQ(open("bu00:SAVE", 1), 3u) << "each open takes the next free descriptor";
    EXPECT_EQ(console(), "open SAVE\n");
    EXPECT_EQ(open("bu10:OTHER", kCreateOne), 4u);
    EXPECT_EQ(cardImage2[128], 0x51);
    EXPECT_EQ(fileCall(0x36, {3}), 3u);
    EXPECT_EQ(open("bu00:SAVE", 1), 3u) << "a closed descriptor is free again";
}

// A file of three blocks takes the lowest free ones, linked first, middle,
// last; the next file goes after them.
TEST_F(FilesTest, FilesOfSeveralBlocks)
{
    EXPECT_EQ(open("bu00:ONE", kCreateOne), 2u);
    EXPECT_EQ(open("bu00:BIG", 0x30200), 3u);
    EXPECT_EQ(open("bu00:NEXT", kCreateOne), 4u);
    const uint8_t* f = cardImage1;
    // The low digit of the first byte gives the block's place in its file: 1 for the first, 2 for
    // a middle one, 3 for the last. A file of a single block counts as a first block.
    EXPECT_EQ(f[2 * 128], 0x51);
    EXPECT_EQ(memLoad32(f + 2 * 128 + 4), 0x6000u);
    // Links hold the block number less one, so 2 means block 3; 0xFFFF ends the chain.
    EXPECT_EQ(memLoad16(f + 2 * 128 + 8), 2u) << "links to block 3";
    EXPECT_EQ(f[3 * 128], 0x52);
    EXPECT_EQ(memLoad16(f + 3 * 128 + 8), 3u);
    EXPECT_EQ(f[4 * 128], 0x53);
    EXPECT_EQ(memLoad16(f + 4 * 128 + 8), 0xFFFFu);
    for (int b = 1; b <= 5; b++) EXPECT_TRUE(checksumValid(f + b * 128)) << b;
    EXPECT_STREQ(reinterpret_cast<const char*>(f + 5 * 128 + 10), "NEXT");

    // A write across the blocks lands in each in turn.
    std::vector<uint8_t> data(0x4000);
    // i * 7 alone repeats every 256 bytes. Adding the page number makes all 64 pages differ, so
    // data that lands in the wrong place shows.
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7 + (i >> 8));
    putBytes(kBuffer, data.data(), data.size());
    // Starting at 0x1000, the 0x4000 bytes split into 0x1000 for the rest of block 2, 0x2000 for
    // all of block 3 and 0x1000 for the start of block 4.
    EXPECT_EQ(fileCall(0x33, {3, 0x1000, 0}), 0x1000u);
    EXPECT_EQ(fileCall(0x35, {3, kBuffer, 0x4000}), 0x4000u);
    EXPECT_EQ(std::memcmp(cardImage1 + 2 * 0x2000 + 0x1000, data.data(), 0x1000), 0);
    EXPECT_EQ(std::memcmp(cardImage1 + 3 * 0x2000, data.data() + 0x1000, 0x2000), 0);
    EXPECT_EQ(std::memcmp(cardImage1 + 4 * 0x2000, data.data() + 0x3000, 0x1000), 0);
    EXPECT_EQ(std::memcmp(cardFile(1).data() + 3 * 0x2000, data.data() + 0x1000, 0x2000), 0);

    putString(kPath, "bu00:BIG");
    EXPECT_EQ(biosCall('B', 0x42, {kPath, kEntry}), kEntry);
    EXPECT_EQ(word(kEntry + 0x18), 0x6000u);
    // The entry's attribute word is 0x50, without the low digit of the 0x51 in the frame.
    EXPECT_EQ(word(kEntry + 0x14), 0x50u);

    // Deleting changes 0x5x to 0xAx in the whole chain and keeps the low digit, which leaves
    // enough to undelete the file later. It closes no descriptor, so 2 to 4 stay taken and the
    // next open gets 5.
    EXPECT_EQ(biosCall('B', 0x45, {kPath}), 1u);
    EXPECT_EQ(f[2 * 128], 0xA1);
    EXPECT_EQ(f[3 * 128], 0xA2);
    EXPECT_EQ(f[4 * 128], 0xA3);
    EXPECT_EQ(open("bu00:FILL", 0x20200), 5u) << "deleted blocks are free";
    EXPECT_EQ(f[2 * 128], 0x51);
    // FILL needs two blocks and takes 2 and 3, so block 3 turns from a middle block into a last
    // one.
    EXPECT_EQ(f[3 * 128], 0x53);
}

TEST_F(FilesTest, OpenFailures)
{
    EXPECT_EQ(open("bu00:MISSING", 1), 0xFFFFFFFFu);
    EXPECT_EQ(biosCall('B', 0x54), 0x02u) << "_get_errno: no such file";
    EXPECT_EQ(open("bu20:SAVE", kCreateOne), 0xFFFFFFFFu);
    EXPECT_EQ(biosCall('B', 0x54), 0x13u) << "no such device";
    // 0x100200 asks for 0x10 blocks, one more than the 15 a card has for files.
    EXPECT_EQ(open("bu00:BIG", 0x100200), 0xFFFFFFFFu);
    EXPECT_EQ(biosCall('B', 0x54), 0x1Cu) << "16 blocks do not fit";
    EXPECT_EQ(open("bu00:F", kCreateOne), 2u);
    EXPECT_EQ(open("bu00:F", kCreateOne), 0xFFFFFFFFu);
    EXPECT_EQ(biosCall('B', 0x54), 0x11u) << "it exists";
    // F holds descriptor 2 and block 1. The 13 files made here take descriptors 3 to 15 and blocks
    // 2 to 14, so descriptors run out while one block is still free.
    for (int i = 1; i < 14; i++) EXPECT_EQ(open("bu00:F" + std::to_string(i), kCreateOne), 2u + i);
    EXPECT_EQ(open("bu00:F1", 1), 0xFFFFFFFFu);
    EXPECT_EQ(biosCall('B', 0x54), 0x18u) << "descriptors 2-15 are all open";
    // Frees one descriptor so that F14 can take the last block. Closing it again leaves a
    // descriptor free, so the next failure can only come from the full card.
    fileCall(0x36, {15});
    EXPECT_EQ(open("bu00:F14", kCreateOne), 15u);
    fileCall(0x36, {15});
    EXPECT_EQ(open("bu00:FULL", kCreateOne), 0xFFFFFFFFu) << "no free block";
    EXPECT_EQ(biosCall('B', 0x54), 0x1Cu);
    EXPECT_EQ(fileCall(0x36, {15}), 0xFFFFFFFFu) << "closing a closed descriptor";
    EXPECT_EQ(biosCall('B', 0x54), 0x09u);
}

// Transfers go in whole frames and move the position on; lseek sets it.
TEST_F(FilesTest, WriteSeekAndRead)
{
    ASSERT_EQ(open("bu00:DATA", kCreateOne), 2u);
    std::vector<uint8_t> data(256);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 3 + 1);
    putBytes(kBuffer, data.data(), data.size());
    // Drops the line printed by the open from the console text compared below.
    SetUp();
    EXPECT_EQ(fileCall(0x35, {2, kBuffer, 128}), 128u);
    EXPECT_EQ(fileCall(0x35, {2, kBuffer + 128, 128}), 128u);
    // Position and length are printed in hexadecimal: the second write starts at 0x80, where the
    // first one ended.
    EXPECT_EQ(console(), "write 1: 0,80\nwrite 1: 80,80\n");
    EXPECT_EQ(std::memcmp(cardImage1 + 0x2000, data.data(), 256), 0);
    EXPECT_EQ(std::memcmp(cardFile(1).data() + 0x2000, data.data(), 256), 0);
    EXPECT_EQ(hleKernel.files[2].offset, 256u);

    EXPECT_EQ(fileCall(0x33, {2, 128, 0}), 128u);
    // 0xFFFFFF80 is -128 as a signed offset. Mode 1 adds it to the current position, 128, and
    // gives 0.
    EXPECT_EQ(fileCall(0x33, {2, 0xFFFFFF80, 1}), 0u);
    EXPECT_EQ(fileCall(0x33, {2, 16, 2}), 0xFFFFFFFFu) << "from the end is refused";
    // The refused seek leaves the position at 0, as the first read below shows by printing 0.
    EXPECT_EQ(biosCall('B', 0x54), 0x16u);

    // The card is loaded again from its file, so the reads below return stored data and not just
    // what the writes left in memory.
    SetUp();
    EXPECT_EQ(fileCall(0x34, {2, kBuffer + 0x800, 128}), 128u);
    EXPECT_EQ(fileCall(0x34, {2, kBuffer + 0x880, 128}), 128u);
    EXPECT_EQ(console(), "read 1: 0,80 (DATA)\nread 1: 80,80 (DATA)\n");
    EXPECT_EQ(std::memcmp(memPointer(kBuffer + 0x800), data.data(), 256), 0);

    // Lengths and positions off the frame size, and positions at the end.
    for (auto [offset, length] : {std::pair{0u, 64u}, {0u, 0u}, {16u, 128u}, {0x2000u, 128u}, {0x1F80u, 0x100u}}) {
        fileCall(0x33, {2, offset, 0});
        const uint32_t r = fileCall(0x34, {2, kBuffer, length});
        // A block is 0x2000 bytes, so from 0x1F80 only 0x80 of the 0x100 bytes asked for remain.
        // The other pairs fail, in order, for a length of half a frame, a length of zero, a
        // position inside a frame and a position at the end.
        if (offset == 0x1F80) EXPECT_EQ(r, 0x80u) << "cut at the end of the file";
        else EXPECT_EQ(r, 0xFFFFFFFFu) << offset << " " << length;
    }
    EXPECT_EQ(fileCall(0x36, {2}), 2u);
}

TEST_F(FilesTest, AsynchronousReadsAnswerZeroButCopy)
{
    ASSERT_EQ(open("bu00:ASYNC", kCreateOne), 2u);
    // Planted in the memory image only, so finding it in the buffer proves that the read copied
    // from the image.
    cardImage1[0x2000] = 0x5C;
    // 0x8000 in the flags makes the descriptor asynchronous. The same file may be open twice, and
    // descriptor 2 still is.
    ASSERT_EQ(open("bu00:ASYNC", 0x8001), 3u);
    EXPECT_EQ(fileCall(0x34, {3, kBuffer, 128}), 0u);
    EXPECT_EQ(memPointer(kBuffer)[0], 0x5C);
}

// Rename, undelete and format act on the card and its file.
TEST_F(FilesTest, RenameUndeleteAndFormat)
{
    open("bu00:OLD", kCreateOne);
    open("bu00:TAKEN", kCreateOne);
    putString(kPath, "bu00:OLD");
    // The further names go 0x40 bytes apart above kPath, where the short paths written by open()
    // don't reach them.
    putString(kPath + 0x40, "bu00:NEW");
    putString(kPath + 0x80, "bu00:TAKEN");
    putString(kPath + 0xC0, "bu10:ELSEWHERE");
    // Rename answers 0 on failure and 1 on success, unlike open, which fails with 0xFFFFFFFF. Here
    // the new name is already in use; the next attempt fails because the names are on different
    // cards.
    EXPECT_EQ(biosCall('B', 0x44, {kPath, kPath + 0x80}), 0u);
    EXPECT_EQ(biosCall('B', 0x54), 0x11u);
    EXPECT_EQ(biosCall('B', 0x44, {kPath, kPath + 0xC0}), 0u);
    EXPECT_EQ(biosCall('B', 0x54), 0x12u);
    EXPECT_EQ(biosCall('B', 0x44, {kPath, kPath + 0x40}), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(cardImage1 + 128 + 10), "NEW");
    EXPECT_TRUE(checksumValid(cardImage1 + 128));
    EXPECT_EQ(cardFile(1)[128 + 10], 'N');
    putString(kPath + 0x100, "bu00:FRESH");
    EXPECT_EQ(biosCall('B', 0x44, {kPath, kPath + 0x100}), 0u);
    EXPECT_EQ(biosCall('B', 0x54), 0x02u) << "the old name is gone";

    EXPECT_EQ(biosCall('B', 0x45, {kPath + 0x40}), 1u);
    EXPECT_EQ(open("bu00:NEW", 1), 0xFFFFFFFFu);
    EXPECT_EQ(biosCall('B', 0x46, {kPath + 0x40}), 1u);
    EXPECT_EQ(cardImage1[128], 0x51);
    EXPECT_TRUE(checksumValid(cardImage1 + 128));
    // The two files created first still hold descriptors 2 and 3.
    EXPECT_EQ(open("bu00:NEW", 1), 4u);
    EXPECT_EQ(biosCall('B', 0x46, {kPath + 0x40}), 0u) << "nothing deleted by that name";

    putString(kPath, "bu00:");
    EXPECT_EQ(biosCall('B', 0x41, {kPath}), 1u);
    // 0xA0 marks a block that is free and belongs to no deleted file, unlike the 0xA1 to 0xA3 that
    // delete leaves.
    EXPECT_EQ(cardImage1[128], 0xA0);
    EXPECT_EQ(cardFile(1)[128], 0xA0);
    EXPECT_EQ(cardImage1[0], 'M');
    putString(kPath, "bu00:*");
    EXPECT_EQ(biosCall('B', 0x42, {kPath, kEntry}), 0u) << "a blank card lists nothing";
}

TEST_F(FilesTest, DescriptorOneIsTheConsole)
{
    // The zero byte in the middle must neither end the output nor appear in it: all eight bytes
    // are handled and seven are printed.
    putBytes(kBuffer, "con\0sole", 8);
    // A console write leaves v0 alone, so a value set beforehand must still be there afterwards.
    // The length in a2 is counted down to 0 instead.
    cpuState.gpr[V0] = 0x77;
    fileCall(0x35, {1, kBuffer, 8});
    EXPECT_EQ(console(), "console");
    EXPECT_EQ(cpuState.gpr[A2], 0u);
    EXPECT_EQ(cpuState.gpr[V0], 0x77u);
    EXPECT_EQ(cpuState.pc, kCaller);
}

TEST_F(FilesTest, OtherDescriptorsFail)
{
    // Nothing is open in this test, so 4 is a valid but closed descriptor, while 16, 31 and
    // 0xFFFFFFFF lie beyond the last one, 15.
    for (uint32_t fd : {0u, 4u, 16u, 31u, 0xFFFFFFFFu}) {
        EXPECT_EQ(fileCall(0x34, {fd, kBuffer, 128}), 0xFFFFFFFFu);
        EXPECT_EQ(fileCall(0x35, {fd, kBuffer, 128}), 0xFFFFFFFFu);
    }
    EXPECT_EQ(fileCall(0x33, {32, 0, 0}), 0xFFFFFFFFu);
    // The A0 entries are the same routines.
    EXPECT_EQ(biosCall('A', 0x02, {4, kBuffer, 128}), 0xFFFFFFFFu);
}

// A descriptor whose file frames a damaged card gives stays inside its
// blocks and the image: a size beyond its chain is cut to the chain.
TEST_F(FilesTest, RangesStayInsideTheCardImage)
{
    ASSERT_EQ(open("bu10:F", kCreateOne), 2u);
    fileCall(0x36, {2});
    memStore32(cardImage2 + 128 + 4, 0x10000);   // a size of eight blocks
    memStore16(cardImage2 + 128 + 8, 0x0000);    // a link back to itself
    ASSERT_EQ(open("bu10:F", 1), 2u);
    // Taken after the frame was damaged, so any difference found later comes from the write.
    const std::vector<uint8_t> created(cardImage2, cardImage2 + CARD_SIZE);
    // The chain visits block 1 once and then returns to it, so only one block counts and the size
    // 0x10000 is cut to 0x2000. Without the cut, the write below would run on into block 2.
    EXPECT_EQ(hleKernel.files[2].size, 0x2000u);
    EXPECT_EQ(fileCall(0x35, {2, kBuffer, 0x4000}), 0x2000u);
    EXPECT_TRUE(std::equal(created.begin() + 0x4000, created.end(), cardImage2 + 0x4000));
    // The first 0x2000 bytes hold the header and directory frames, which a write to file data must
    // leave alone.
    EXPECT_TRUE(std::equal(created.begin(), created.begin() + 0x2000, cardImage2));
}

TEST_F(FilesTest, FirstfileAndNextfileMatchPatterns)
{
    for (const char* name : {"BASLUS-0001A", "OTHER", "BESCES-0002B"}) open(std::string("bu00:") + name, kCreateOne);
    putString(kPath, "bu00:B*");
    EXPECT_EQ(biosCall('B', 0x42, {kPath, kEntry}), kEntry);
    EXPECT_EQ(guestString(kEntry), "BASLUS-0001A");
    EXPECT_EQ(word(kEntry + 0x18), 0x2000u);
    // Nextfile goes on from the last match and fills the same entry: it passes over OTHER in block
    // 2 and finds the file in block 3.
    EXPECT_EQ(biosCall('B', 0x43, {kEntry}), kEntry);
    EXPECT_EQ(guestString(kEntry), "BESCES-0002B");
    EXPECT_EQ(biosCall('B', 0x43, {kEntry}), 0u);

    putString(kPath, "bu00:OTH?R");
    EXPECT_EQ(biosCall('B', 0x42, {kPath, kEntry}), kEntry);
    EXPECT_EQ(guestString(kEntry), "OTHER");

    putString(kPath, "bu00:NOTHERE");
    EXPECT_EQ(biosCall('B', 0x42, {kPath, kEntry}), 0u) << "no name matches";

    putString(kPath, "bu20:*");
    EXPECT_EQ(biosCall('B', 0x42, {kPath, kEntry}), 0u);
    // A search that failed to start leaves nothing for nextfile to continue.
    EXPECT_EQ(biosCall('B', 0x43, {kEntry}), 0u);
}

TEST_F(FilesTest, FirstfilePrintsEveryExaminedSlot)
{
    open("bu00:AB", kCreateOne);
    open("bu00:BC", kCreateOne);
    SetUp();
    putString(kPath, "bu00:B?");
    biosCall('B', 0x42, {kPath, kEntry});
    // The number printed is one above the block number, so AB in block 1 shows as 2. The name
    // after it comes from the entry, which is still empty at AB and already filled at BC. The
    // search stops at the first match.
    EXPECT_EQ(console(), "2 :  = bu00:B? + AB (match=0)\n3 : BC = bu00:B? + BC (match=1)\n");
}

// A name that does not match leaves the entry as it was, and the line shows
// the entry as the guest holds it.
TEST_F(FilesTest, FirstfilePrintsTheEntryAsTheGuestHoldsIt)
{
    open("bu00:AB", kCreateOne);
    open("bu00:BC", kCreateOne);
    putString(kEntry, "STALE");
    SetUp();
    putString(kPath, "bu00:B?");
    biosCall('B', 0x42, {kPath, kEntry});
    EXPECT_EQ(console(), "2 : STALE = bu00:B? + AB (match=0)\n3 : BC = bu00:B? + BC (match=1)\n");
}

// "?" takes one character (and the end of the name), "*" the rest.
struct WildcardCase {
    const char* name;
    const char* pattern;
    bool match;
};

class FirstfileWildcardTest : public FilesTest, public ::testing::WithParamInterface<WildcardCase> {};

TEST_P(FirstfileWildcardTest, Matches)
{
    const WildcardCase& c = GetParam();
    // Creating a file takes "*" and "?" as ordinary characters. They act as wildcards only in a
    // firstfile pattern.
    open(std::string("bu00:") + c.name, kCreateOne);
    putString(kPath, std::string("bu00:") + c.pattern);
    EXPECT_EQ(biosCall('B', 0x42, {kPath, kEntry}), c.match ? kEntry : 0u);
    if (c.match) {
        EXPECT_EQ(guestString(kEntry), c.name);
    }
}

// Once "*" is reached the rest of the pattern is ignored, so "A*B" matches A*C. A "?" that meets
// the end of the name also ends the comparison, so "FILE?.DAT" matches FILE. Otherwise name and
// pattern must end together: neither "AB" for ABC nor "ABC" for AB matches.
INSTANTIATE_TEST_SUITE_P(Patterns, FirstfileWildcardTest,
                         ::testing::Values(WildcardCase{"A*C", "A*B", true}, WildcardCase{"ABC", "A*", true},
                                           WildcardCase{"ABC", "*", true}, WildcardCase{"A?C", "A?D", false},
                                           WildcardCase{"ABC", "A?C", true}, WildcardCase{"ABC", "AB", false},
                                           WildcardCase{"AB", "ABC", false}, WildcardCase{"AB", "AB?", true},
                                           WildcardCase{"FILE", "FILE?.DAT", true},
                                           WildcardCase{"ABD", "ABC", false}));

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
    // Descriptors 2 and 3 are both still taken, since deleting GONE did not close its descriptor.
    EXPECT_EQ(open("bu00:KEEP", 1), 4u);
}

TEST_F(FilesTest, CardSectors)
{
    std::vector<uint8_t> data(128);
    for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(0x80 ^ i);
    putBytes(kBuffer, data.data(), data.size());
    // The arguments are the card, 0x00 for the first and 0x10 for the second, then the sector of
    // 128 bytes and the buffer. Sector 1023 is the last one.
    EXPECT_EQ(biosCall('B', 0x4E, {0x00, 5, kBuffer}), 1u);
    EXPECT_EQ(std::memcmp(cardImage1 + 5 * 128, data.data(), 128), 0);
    EXPECT_EQ(std::memcmp(cardFile(1).data() + 5 * 128, data.data(), 128), 0);
    EXPECT_EQ(biosCall('B', 0x4E, {0x10, 1023, kBuffer}), 1u);
    EXPECT_EQ(std::memcmp(cardImage2 + 1023 * 128, data.data(), 128), 0);

    EXPECT_EQ(biosCall('B', 0x4F, {0x10, 1023, kBuffer + 0x200}), 1u);
    EXPECT_EQ(std::memcmp(memPointer(kBuffer + 0x200), data.data(), 128), 0);

    const std::vector<uint8_t> before(cardImage1, cardImage1 + CARD_SIZE);
    // 0x80000000 * 128 wraps to 0 in 32 bits, so the sector number has to be checked before it is
    // multiplied, or the call would reach sector 0.
    for (uint32_t sector : {1024u, 0xFFFFFFFFu, 0x80000000u}) {
        EXPECT_EQ(biosCall('B', 0x4E, {0, sector, kBuffer}), 0u);
        EXPECT_EQ(biosCall('B', 0x4F, {0, sector, kBuffer}), 0u);
    }
    // Only 0x40 bytes remain below the end of RAM at 0x80200000, half of the 128 a sector needs.
    EXPECT_EQ(biosCall('B', 0x4E, {0, 3, 0x801FFFC0}), 0u) << "a buffer that runs off RAM";
    EXPECT_TRUE(std::equal(before.begin(), before.end(), cardImage1));
}

TEST_F(FilesTest, CardCallsDeliverTheCardEvents)
{
    // Mode 0x2000 only marks the event ready and calls no handler. Testing a ready event also
    // clears it, so each later 1 needs a new delivery.
    const uint32_t hardware = biosCall('B', 0x08, {0xF0000011, 4, 0x2000, 0});
    const uint32_t software = biosCall('B', 0x08, {0xF4000001, 4, 0x2000, 0});
    biosCall('B', 0x0C, {hardware});
    biosCall('B', 0x0C, {software});
    biosCall('B', 0x4F, {0, 0, kBuffer});
    EXPECT_EQ(biosCall('B', 0x0B, {hardware}), 1u);
    // A low-level sector read delivers only the hardware event; _bu_init and the file calls below
    // deliver both.
    EXPECT_EQ(biosCall('B', 0x0B, {software}), 0u);
    biosCall('A', 0x70);   // _bu_init
    EXPECT_EQ(biosCall('B', 0x0B, {hardware}), 1u);
    EXPECT_EQ(biosCall('B', 0x0B, {software}), 1u);
    EXPECT_EQ(biosCall('A', 0xAB, {0}), 1u);
    EXPECT_EQ(biosCall('B', 0x0B, {software}), 1u);
    open("bu00:EV", kCreateOne);
    fileCall(0x34, {2, kBuffer, 128});
    EXPECT_EQ(biosCall('B', 0x0B, {hardware}), 1u);
    EXPECT_EQ(biosCall('B', 0x0B, {software}), 1u);
}

// A card whose file can no longer be written: every call that changes the
// card answers the card error, and the card keeps what its file holds.
TEST_F(FilesTest, ACardFileThatCannotTakeASaveAnswersTheCardError)
{
    ASSERT_EQ(open("bu00:KEPT", kCreateOne), 2u);
    std::remove(emuConfig.Mcd1);
    // A FIFO in the place of the card file makes every save fail. From here on the test must not
    // call SetUp() or cardFile(), since opening a FIFO for reading normally waits for a writer; it
    // compares the memory image with a copy instead.
    ASSERT_EQ(mkfifo(emuConfig.Mcd1, 0644), 0);
    const std::vector<uint8_t> before(cardImage1, cardImage1 + CARD_SIZE);
    const uint32_t error = biosCall('B', 0x08, {0xF0000011, 0x8000, 0x2000, 0});
    biosCall('B', 0x0C, {error});
    std::vector<uint8_t> data(128, 0x5A);
    putBytes(kBuffer, data.data(), data.size());

    EXPECT_EQ(fileCall(0x35, {2, kBuffer, 128}), 0u) << "nothing was written";
    EXPECT_EQ(biosCall('B', 0x54), 0x10u);
    EXPECT_EQ(open("bu00:NEW", kCreateOne), 0xFFFFFFFFu);
    EXPECT_EQ(biosCall('B', 0x54), 0x10u);
    putString(kPath, "bu00:KEPT");
    putString(kPath + 0x100, "bu00:MOVED");
    EXPECT_EQ(biosCall('B', 0x44, {kPath, kPath + 0x100}), 0u) << "rename";
    EXPECT_EQ(biosCall('B', 0x45, {kPath}), 0u) << "delete";
    EXPECT_EQ(biosCall('B', 0x41, {kPath}), 0u) << "format";
    EXPECT_EQ(biosCall('B', 0x4E, {0x00, 9, kBuffer}), 1u) << "the low-level write is taken";
    EXPECT_EQ(biosCall('B', 0x0B, {error}), 1u) << "and ends with the error event";
    // The image must go back to the old sector when the save fails, or the game would read data
    // that the file never received.
    EXPECT_EQ(std::memcmp(cardImage1 + 9 * 128, before.data() + 9 * 128, 128), 0);
    EXPECT_EQ(std::memcmp(cardImage1 + 0x2000, before.data() + 0x2000, 128), 0);
    struct stat st;
    ASSERT_EQ(stat(emuConfig.Mcd1, &st), 0);
    // The FIFO is still in place, so no failed save replaced it with a regular file.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(FilesTest, CardState)
{
    // In this state call 0x4B changes nothing. Only after 0x4A has set the state to 0 does 0x4B
    // move it to 1, and 0x4C takes it back to 0.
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
