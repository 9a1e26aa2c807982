// The memory map: mirrors, the BIOS window, the scratchpad and I/O page,
// cache isolation, loading the BIOS image, accesses at page ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bus/io.h"
#include "bus/memory.h"
#include "core/cpu.h"
#include "core/emu_config.h"
#include "machine.h"
#include "platform/messages.h"
#include "plugins/plugins.h"

namespace {

constexpr uint32_t kCacheControl = 0xFFFE0130;
constexpr uint32_t kRamWord = 0x11223344;
constexpr uint32_t kBiosWord = 0xB105B105;
constexpr uint32_t kParallelWord = 0x9A9A0101;

// The sink is a plain function with no context argument, so the captured texts live at file scope.
// SetUp empties them before each test, and BiosLoading again before each of its cases.
std::vector<std::string> boxes;
void captureBox(const char* text) { boxes.emplace_back(text); }

class MemoryMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test touches the memory of a
        // machine that did not come up.
        ASSERT_TRUE(machine.ok());
        boxes.clear();
        messagesSetBoxSink(captureBox);
    }

    void TearDown() override
    {
        messagesSetBoxSink(nullptr);
        gpuLib.GPUreadData = savedReadData;
        // Isolation outlives a reset; the next test starts writable.
        memWrite32(kCacheControl, 0x1E988);
    }

    TestMachine machine;
    // Declared after machine and so initialised after it: this holds the pointer as the machine's
    // construction left it, for TearDown to put back when a test has swapped in countedRead.
    GPUreadDataFn savedReadData = gpuLib.GPUreadData;
};

// One address and the word expected there. The loop derives the expected halfword and byte from
// the same value.
struct ReadCase {
    const char* name;
    uint32_t address;
    uint32_t value;
};

TEST_F(MemoryMap, ReadsGoWhereTheTableSays)
{
    memWrite32(0x00000010, kRamWord);
    // Planted straight in the host buffer, because a guest store to the BIOS window is dropped.
    memStore32(biosRom, kBiosWord);
    // This store is meant to vanish: the table below expects all ones at this address, not
    // kParallelWord.
    memWrite32(0x1F000000, kParallelWord);
    memWrite32(0x1F800FFC, 0x5C5C5C5C);
    // Also planted directly. Through the guest address the write would acknowledge interrupts
    // instead of storing 0x0F.
    memStore32(IoBlock + IO_ISTAT, 0x0F);
    // RAM is 2 MB and repeats up to 8 MB, so 0x00600010 & 0x1FFFFF gives 0x10, the word stored
    // above, while 0x00800010 lies past the last mirror and reads 0. A value of 0 marks unmapped
    // space, 0xFFFFFFFF an empty expansion port.
    const ReadCase cases[] = {
        {"RAM", 0x00000010, kRamWord},
        {"second mirror", 0x00200010, kRamWord},
        {"fourth mirror", 0x00600010, kRamWord},
        {"cached", 0x80000010, kRamWord},
        {"uncached", 0xA0000010, kRamWord},
        {"uncached fourth mirror", 0xA0600010, kRamWord},
        {"past the mirrors", 0x00800010, 0},
        {"BIOS", 0xBFC00000, kBiosWord},
        {"BIOS through KUSEG", 0x1FC00000, kBiosWord},
        {"BIOS through KSEG0", 0x9FC00000, kBiosWord},
        {"past the BIOS", 0xBFC80000, 0},
        {"expansion 1 takes no store and reads all ones", 0x1F000000, 0xFFFFFFFF},
        {"expansion 1's last page", 0x1F07FFFC, 0xFFFFFFFF},
        {"expansion 1 through KSEG1", 0xBF000000, 0xFFFFFFFF},
        {"past expansion 1", 0x1F080000, 0},
        {"expansion 3", 0x1FA00000, 0xFFFFFFFF},
        {"expansion 3 through KSEG0", 0x9FBFFFFC, 0xFFFFFFFF},
        {"scratchpad end", 0x1F800FFC, 0x5C5C5C5C},
        {"I/O registers through KSEG1", 0xBF801070, 0x0F},
        {"I/O registers through KSEG0", 0x9F801070, 0x0F},
        {"scratchpad through KSEG0", 0x9F800FFC, 0x5C5C5C5C},
        {"no scratchpad through KSEG1", 0xBF800FFC, 0},
        {"cache control", kCacheControl, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(memRead32(c.address), c.value);
        // Guest memory is little-endian, so the narrow reads at the word's own address give its
        // low end: 0x11223344 must read as 0x3344 and then 0x44.
        EXPECT_EQ(memRead16(c.address), c.value & 0xFFFF);
        EXPECT_EQ(memRead8(c.address), c.value & 0xFF);
    }
    // The table reaches this register through KSEG0 and KSEG1; this is its KUSEG address.
    EXPECT_EQ(memRead32(0x1F801070), 0x0Fu) << "the interrupt status through the I/O handlers";
}

int gpuReads = 0;
// Stands in for the library's data read. It counts its calls, so the test can tell a read that
// asked the library from one that found a stored value.
uint32_t PLUGIN_CALL countedRead()
{
    ++gpuReads;
    return 0x5555;
}

TEST_F(MemoryMap, TheScratchpadEndsAt0x1F800FFF)
{
    // The last byte of the scratchpad page, one below the first address that belongs to the I/O
    // handlers.
    memWrite8(0x1F800FFF, 0xA5);
    EXPECT_EQ(IoBlock[0xFFF], 0xA5);
    EXPECT_EQ(memRead8(0x1F800FFF), 0xA5);

    // 0x1F801000 on goes to the I/O handlers: a write to the interrupt
    // status acknowledges instead of storing, a GPU read asks the library.
    memStore32(IoBlock + IO_ISTAT, 0x0F);
    // Acknowledging ANDs the pending bits with the written word: 0x0F & 0x1F0 is 0. A plain store
    // would leave 0x1F0 behind, so the two outcomes cannot be confused.
    memWrite32(0x1F801070, 0x1F0);
    EXPECT_EQ(memLoad32(IoBlock + IO_ISTAT), 0u);
    gpuReads = 0;
    gpuLib.GPUreadData = countedRead;
    EXPECT_EQ(memRead32(0x1F801810), 0x5555u);
    // One word read must ask the library exactly once, since each call to a GPU data port moves on
    // to the next word.
    EXPECT_EQ(gpuReads, 1);

    // The registers answer through KSEG0 and KSEG1 too, the scratchpad
    // through KSEG0 only.
    for (uint32_t window : {0x9F801070u, 0xBF801070u}) {
        // Set anew for each window, or the second pass would find the status already cleared and
        // prove nothing.
        memStore32(IoBlock + IO_ISTAT, 0x0F);
        memWrite32(window, 0x1F0);
        EXPECT_EQ(memLoad32(IoBlock + IO_ISTAT), 0u) << std::hex << window;
    }
    memWrite8(0x9F800FFF, 0x5A);
    EXPECT_EQ(IoBlock[0xFFF], 0x5A);
    // The KSEG1 address has no scratchpad behind it, so 0xC3 is dropped and the 0x5A written
    // through KSEG0 must still be there.
    memWrite8(0xBF800FFF, 0xC3);
    EXPECT_EQ(IoBlock[0xFFF], 0x5A);
}

// Every store writes zeros, and every byte of kBiosWord is nonzero, so a single store getting
// through in any width or window would change the word read at the end.
TEST_F(MemoryMap, TheBiosIsReadOnly)
{
    memStore32(biosRom, kBiosWord);
    memWrite32(0xBFC00000, 0);
    memWrite16(0xBFC00000, 0);
    memWrite8(0xBFC00003, 0);
    memWrite32(0x1FC00000, 0);
    memWrite32(0x9FC00000, 0);
    EXPECT_EQ(memRead32(0xBFC00000), kBiosWord);
}

// One step of a cache-control sequence: a word to the cache control
// register, or a store to RAM of the given width.
struct Step {
    // Control ignores the step's address, which the table leaves 0; the three stores use it and
    // cut the value to their width.
    enum Kind { Control, Store8, Store16, Store32 } kind;
    uint32_t address;
    uint32_t value;
};

// The steps run in order from a writable, zeroed start. Then the word at address must equal want,
// and the global ramWritable must equal the field of that name.
struct IsolationCase {
    const char* name;
    std::vector<Step> steps;
    uint32_t address;   // read back through the read table
    uint32_t want;
    int ramWritable;
};

void runStep(const Step& s)
{
    switch (s.kind) {
    case Step::Control: memWrite32(kCacheControl, s.value); break;
    case Step::Store8: memWrite8(s.address, uint8_t(s.value)); break;
    case Step::Store16: memWrite16(s.address, uint16_t(s.value)); break;
    case Step::Store32: memWrite32(s.address, s.value); break;
    }
}

TEST_F(MemoryMap, CacheIsolationDropsStoresToRam)
{
    using S = Step;
    // 0x00001000, 0x80001000 and 0xA0001000 name the same RAM word, so a store through one is
    // checked through another. A want of 0 there means that the store was dropped. The rows also
    // fix that isolation does not nest, and that only the exact word 0x1E988 ends it: after 0 and
    // 0x1E989 the byte store is still lost.
    const IsolationCase cases[] = {
        {"byte while isolated by 0x804",
         {{S::Control, 0, 0x804}, {S::Store8, 0x80001000, 0xAB}, {S::Control, 0, 0x1E988}}, 0x80001000, 0, 1},
        {"halfword while isolated by 0x800",
         {{S::Control, 0, 0x800}, {S::Store16, 0x00001000, 0xABCD}, {S::Control, 0, 0x1E988}}, 0x80001000, 0, 1},
        {"word through the uncached mirror",
         {{S::Control, 0, 0x800}, {S::Store32, 0xA0001000, 0x12345678}}, 0x80001000, 0, 0},
        {"0x800 twice is once",
         {{S::Control, 0, 0x800}, {S::Control, 0, 0x800}, {S::Control, 0, 0x1E988}, {S::Store8, 0x80001000, 0xAB}},
         0x80001000, 0xAB, 1},
        {"0x1E988 when not isolated",
         {{S::Control, 0, 0x1E988}, {S::Store32, 0x80001000, 0x12345678}}, 0x80001000, 0x12345678, 1},
        {"other values leave isolation on",
         {{S::Control, 0, 0x800}, {S::Control, 0, 0}, {S::Control, 0, 0x1E989}, {S::Store8, 0x80001000, 0xAB}},
         0x80001000, 0, 0},
        {"byte and halfword stores to the register do nothing",
         {{S::Store8, kCacheControl, 0x04}, {S::Store16, kCacheControl, 0x804}, {S::Store8, 0x80001000, 0xAB}},
         0x80001000, 0xAB, 1},
        {"the scratchpad stays writable",
         {{S::Control, 0, 0x804}, {S::Store32, 0x1F800100, 0x12345678}}, 0x1F800100, 0x12345678, 0},
        {"expansion 1 takes no store, isolated or not",
         {{S::Control, 0, 0x804}, {S::Store32, 0x1F000100, 0x12345678}}, 0x1F000100, 0xFFFFFFFF, 0},
    };
    for (const IsolationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases end with RAM isolated. Without this write first, the zeroing of RAM below
        // would be dropped and the next case would start from old contents.
        memWrite32(kCacheControl, 0x1E988);
        memWrite32(0x80001000, 0);
        memWrite32(0x1F800100, 0);
        memWrite32(0x1F000100, 0);
        for (const Step& s : c.steps) runStep(s);
        EXPECT_EQ(memRead32(c.address), c.want);
        EXPECT_EQ(ramWritable, c.ramWritable);
    }
}

TEST_F(MemoryMap, IsolatedRamStillReads)
{
    // Must come before the isolating write, which would drop it.
    memWrite32(0x80001000, kRamWord);
    memWrite32(kCacheControl, 0x804);
    for (uint32_t base : {0x00000000u, 0x80000000u, 0xA0000000u, 0x80600000u}) {
        SCOPED_TRACE(base);
        EXPECT_EQ(memRead32(base + 0x1000), kRamWord);
        // The write table has one entry for each 64 KB, indexed by the top 16 address bits.
        // Isolation shows as null entries there, while the reads above still find RAM through all
        // four bases.
        EXPECT_EQ(writePageTable[(base + 0x1000) >> 16], nullptr);
    }
    memWrite32(kCacheControl, 0x1E988);
    // Page 0xA061 starts at 0xA0610000, in the fourth uncached mirror; 0x610000 & 0x1FFFFF is
    // 0x10000, hence the offset into ram.
    EXPECT_EQ(writePageTable[0xA061], ram + 0x10000) << "ending isolation maps the mirrors again";
}

TEST_F(MemoryMap, ResetClearsRamAndLeavesTheExpansionPortsEmpty)
{
    memWrite32(0x80001000, kRamWord);
    memWrite32(0x1F000000, kParallelWord);
    memWrite32(0x1F800000, 0x5C5C5C5C);
    // Isolation goes on after the RAM store, which it would drop. The reset then has to clear RAM
    // while guest stores cannot reach it.
    memWrite32(kCacheControl, 0x804);
    memReset();
    EXPECT_EQ(memRead32(0x80001000), 0u);
    EXPECT_EQ(memRead32(0x1F000000), 0xFFFFFFFFu);
    EXPECT_EQ(memRead32(0x1F800000), 0x5C5C5C5Cu) << "the I/O reset clears the I/O block";
    EXPECT_EQ(ramWritable, 0) << "reset leaves the isolation as it is";
    EXPECT_TRUE(boxes.empty());
}

// One BIOS setting with the state expected after memReset: the HLE flag, the first two words of
// the BIOS window and the message box, if there is one.
struct BiosCase {
    const char* name;
    const char* bios;
    std::vector<uint8_t> file;   // written as BiosDir + bios when not empty
    int hle;
    uint32_t firstWord;
    uint32_t secondWord;
    const char* message;         // null: none
};

TEST_F(MemoryMap, BiosLoading)
{
    const std::string dir = testTempDir("memory_map_bios") + "/";
    // The HLE row expects the word planted before the reset to survive, so the buffer is left
    // alone; the missing file leaves zeros instead. In the short image the bytes 78 56 34 12 read
    // as 0x12345678, and EF CD followed by zeros as 0x0000CDEF.
    const BiosCase cases[] = {
        {"HLE selects the built-in BIOS quietly", "HLE", {}, 1, kBiosWord, 0, nullptr},
        {"hle is a file name", "hle", {}, 1, 0, 0, "Could not open bios:\"%shle\". Enabling HLE Bios\n"},
        {"a short image is read as far as it goes", "short.rom", {0x78, 0x56, 0x34, 0x12, 0xEF, 0xCD}, 0,
         0x12345678, 0xCDEF, nullptr},
    };
    for (const BiosCase& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        memStore32(biosRom, kBiosWord);
        memStore32(biosRom + 4, 0);
        // With no bytes given no file is written, which is how the "hle" row gets its failed open.
        if (!c.file.empty()) {
            std::FILE* f = std::fopen((dir + c.bios).c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(c.file.data(), 1, c.file.size(), f);
            std::fclose(f);
        }
        configSetText(emuConfig.BiosDir, dir.c_str());
        configSetText(emuConfig.Bios, c.bios);
        // Starts from the opposite of the expected flag, so a reset that never sets it fails the
        // case.
        emuConfig.Hle = 1 - c.hle;
        memReset();
        EXPECT_EQ(emuConfig.Hle, c.hle);
        EXPECT_EQ(memRead32(0xBFC00000), c.firstWord);
        EXPECT_EQ(memRead32(0xBFC00004), c.secondWord);
        if (c.message) {
            char want[600];
            std::snprintf(want, sizeof want, c.message, dir.c_str());
            // Comparing the whole vector also checks that exactly one box came up.
            EXPECT_EQ(boxes, std::vector<std::string>{want});
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
    // The configuration is global, so the built-in BIOS is selected again, and the last reset
    // applies it.
    configSetText(emuConfig.BiosDir, "");
    configSetText(emuConfig.Bios, "HLE");
    memReset();
}

struct PageEndCase {
    const char* name;
    uint32_t address;
    uint32_t bytes;      // 2 or 4
    uint32_t value;
    uint32_t readBack;   // what a read of the same width then gives
};

// Accesses that run past a page end stay inside the guest buffers (the
// sanitizers of the test build watch them): each byte goes through its own
// page, so RAM wraps to its start and an unmapped next page drops and reads 0.
TEST_F(MemoryMap, AccessesAtPageEndsStayInsideTheBuffers)
{
    // In the last mirror, 0x807FFFFD takes DD, CC and BB, and the fourth byte falls on the
    // unmapped 0x80800000: it is dropped and reads 0, giving 0x00BBCCDD. At the end of RAM the
    // next page is a mirror, so the whole word comes back. Expansion 1 reads FF per byte until its
    // last page ends, hence 0x00FF.
    const PageEndCase cases[] = {
        {"word at the end of RAM", 0x801FFFFE, 4, 0xAABBCCDD, 0xAABBCCDD},
        {"halfword at the end of RAM", 0x001FFFFF, 2, 0x1122, 0x1122},
        {"word at the end of the last mirror", 0x807FFFFD, 4, 0xAABBCCDD, 0x00BBCCDD},
        {"word at the end of expansion 1's first page", 0x1F00FFFE, 4, 0xAABBCCDD, 0xFFFFFFFF},
        {"halfword at the end of expansion 1", 0x1F07FFFF, 2, 0x1122, 0x00FF},
        {"word at the end of the uncached mirror", 0xA07FFFFF, 4, 0xAABBCCDD, 0x000000DD},
    };
    for (const PageEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes == 4) {
            memWrite32(c.address, c.value);
            EXPECT_EQ(memRead32(c.address), c.readBack);
        } else {
            memWrite16(c.address, uint16_t(c.value));
            EXPECT_EQ(memRead16(c.address), c.readBack);
        }
    }
    // Stored again because the halfword row has since put 0x11 in the first byte of RAM. DD and CC
    // fill the last two bytes, BB and AA the first two, which read as 0xAABB.
    memWrite32(0x801FFFFE, 0xAABBCCDD);
    EXPECT_EQ(memRead16(0x80000000), 0xAABBu) << "the bytes past the end of RAM land at its start";
    memStore32(biosRom + BIOS_ROM_SIZE - 4, kBiosWord);
    // Only the top half of the last BIOS word lies inside the window, and the bytes past it read
    // 0: 0x0000B105 here, and 0x00B1 for the halfword one byte further on.
    EXPECT_EQ(memRead32(0xBFC7FFFE), kBiosWord >> 16);
    EXPECT_EQ(memRead16(0xBFC7FFFF), kBiosWord >> 24);
}

}  // namespace
