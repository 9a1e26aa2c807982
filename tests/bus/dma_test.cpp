// DMA channels 2, 4 and 6 against the test doubles: what reaches the
// libraries, what lands in RAM, the bus time a transfer takes, completion
// and its interrupt, the registers' masks, starts that wait for DPCR, and
// the bounds of every transfer.
#include <zlib.h>

#include "backend_spy.h"
#include "bus/dma.h"
#include "bus_fixture.h"

namespace {

constexpr uint32_t kDicr = 0x1F8010F4;
constexpr uint32_t kDpcr = 0x1F8010F0;
constexpr uint32_t kBusy = 0x01000000;

class DmaTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        ioWrite32(kDpcr, 0x08080800);   // channels 2, 4 and 6
        setWord(IO_ISTAT, 0);
        spu.clear();
    }

    // Starts a channel; returns the cycles the CPU was held by the start.
    static uint32_t start(int channel, uint32_t madr, uint32_t bcr, uint32_t chcr)
    {
        ioWrite32(0x1F801080 + 0x10 * channel, madr);
        ioWrite32(0x1F801084 + 0x10 * channel, bcr);
        const uint32_t before = cpuState.cycle;
        ioWrite32(0x1F801088 + 0x10 * channel, chcr);
        return cpuState.cycle - before;
    }
    static uint32_t chcr(int channel) { return ioRead32(0x1F801088 + 0x10 * channel); }
    static uint32_t ramWord(uint32_t address) { return memLoad32(ram + (address & 0x1FFFFF)); }
    static void fillRam(uint32_t address, uint32_t words, uint32_t first)
    {
        for (uint32_t i = 0; i < words; i++) memStore32(ram + (address & 0x1FFFFF) + 4 * i, first + i);
    }
    // Lets the channel finish; false if it is still busy after `limit` cycles.
    static bool finish(int channel, uint32_t limit = 100000)
    {
        for (uint32_t i = 0; i < limit && (chcr(channel) & kBusy); i++) advance(1);
        return !(chcr(channel) & kBusy);
    }

    BackendSpy backend;
};

// 800 words in 50 blocks of 16: 20 cycles to start, then 17 per 16 words
// and 10 per block, 1370 console cycles (685 here, two console cycles
// each). The CPU waits for the first block, 47 cycles; the channel stays
// busy for the rest.
TEST_F(DmaTest, GpuBlockWriteStaysBusyForItsBusTime)
{
    fillRam(0x80100000, 800, 0x11110000);
    ioWrite32(kDicr, 0x00040000);
    const uint32_t started = cpuState.cycle;
    EXPECT_EQ(start(2, 0x80100000, 0x00320010, 0x01000201), 24u);
    EXPECT_EQ(gpu.calls(), "GPUwriteDataMem 800 11110000 1111031F\n");
    advance(661);
    EXPECT_EQ(chcr(2), 0x01000201u);
    EXPECT_EQ(word(IO_ISTAT) & IRQ_DMA, 0u);
    advance(1);
    EXPECT_EQ(cpuState.cycle - started, 24u + 662u);
    EXPECT_EQ(chcr(2), 0x00000201u);
    EXPECT_EQ(word(IO_ISTAT) & IRQ_DMA, IRQ_DMA);
    EXPECT_EQ(ioRead32(kDicr), 0x04040000u);
    // Blocks leave MADR after the last word and the block count at 0.
    EXPECT_EQ(ioRead32(0x1F8010A0), 0x00100C80u);
    EXPECT_EQ(ioRead32(0x1F8010A4), 0x00000010u);
}

TEST_F(DmaTest, BurstsHoldTheCpuForTheirWholeTime)
{
    // 1024 table entries at one cycle each, plus the start.
    EXPECT_EQ(start(6, 0x80100000, 1024, 0x11000002), (20u + 1024u + 1) / 2);
    EXPECT_EQ(chcr(6), 0x00000002u);
    EXPECT_EQ(ramWord(0x800FF004), 0x00FFFFFFu);
    // The SPU's bus takes four cycles a word: one block of 16 is held whole.
    EXPECT_EQ(start(4, 0x80100000, 0x00010010, 0x01000201), (20u + 64u + 10u + 1) / 2);
    EXPECT_EQ(chcr(4), 0x00000201u);
}

TEST_F(DmaTest, CompletionWithoutItsEnableRaisesNothing)
{
    start(4, 0x80100000, 0x00010010, 0x01000201);
    EXPECT_EQ(chcr(4), 0x00000201u);
    EXPECT_EQ(word(IO_ISTAT), 0u);
    EXPECT_EQ(ioRead32(kDicr), 0u);
}

TEST_F(DmaTest, GpuBlockReadFillsRamAndInvalidatesIt)
{
    ioWrite32(kDicr, 0x00040000);
    start(2, 0x00100000, 0x00020004, 0x01000200);
    EXPECT_EQ(gpu.calls(), "GPUreadDataMem 8\n");
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(ramWord(0x00100000 + 4 * i), 0xA0000000 + i);
    ASSERT_EQ(BackendSpy::invalidated().size(), 1u);
    EXPECT_EQ(BackendSpy::invalidated()[0], std::make_pair(0x00100000u, 8u));
    ASSERT_TRUE(finish(2));
    EXPECT_EQ(chcr(2), 0x00000200u);
    EXPECT_EQ(word(IO_ISTAT), IRQ_DMA);
}

TEST_F(DmaTest, LinkedListHandsTheLibraryTheRamAndTheAddress)
{
    // Two nodes: one with two words, one with one; the list ends at 0xFFFFFF.
    memStore32(ram + 0x080000, 0x02080100);
    memStore32(ram + 0x080004, 0xAAAA0001);
    memStore32(ram + 0x080008, 0xAAAA0002);
    memStore32(ram + 0x080100, 0x01FFFFFF);
    memStore32(ram + 0x080104, 0xBBBB0001);
    start(2, 0xA0080000, 0, 0x01000401);
    EXPECT_EQ(gpu.calls(), "GPUdmaChain 080000\nchain AAAA0001\nchain AAAA0002\nchain BBBB0001\n");
    // Between the nodes the CPU runs and sees the channel busy.
    EXPECT_EQ(chcr(2), 0x01000401u);
    ASSERT_TRUE(finish(2));
    EXPECT_EQ(chcr(2), 0x00000401u);
    EXPECT_EQ(ioRead32(0x1F8010A0), 0x00FFFFFFu);
}

// Ordering tables: runs of entries that point to the word below, with
// packets hanging off some of them. The channel is busy for 20 cycles, 17
// per 16 words and 10 between nodes, the CPU held for the first node.
TEST_F(DmaTest, OrderingTableListsTakeTheTimeOfEveryNode)
{
    struct ListCase {
        const char* what;
        uint32_t top;   // the first entry; the table runs down from it
        uint32_t entries;
        uint32_t packetAfter;   // entry index (from the top) with a packet of 3 words, or ~0
        uint32_t held, busy;
        uint32_t entryWords = 0;   // what each entry's header claims
    };
    // Console cycles: 20 + 17 * words / 16 (rounded down) + 10 * (nodes - 1).
    // The CPU waits for the first node's 20 + 17 * its words / 16 (21, or 22
    // with a word; 11 here, halved and rounded up); for the rest, halved and
    // rounded up, the channel stays busy.
    const ListCase cases[] = {
        {"8 entries", 0x08001C, 8, ~0u, 11, (20 + 8 + 70 - 21 + 1) / 2},
        {"8 entries, a packet at the third", 0x08001C, 8, 2, 11, (20 + 12 + 80 - 21 + 1) / 2},
        {"a packet at the first", 0x08001C, 8, 0, 11, (20 + 12 + 80 - 21 + 1) / 2},
        {"a packet at the last", 0x08001C, 8, 7, 11, (20 + 12 + 80 - 21 + 1) / 2},
        {"one entry", 0x080000, 1, ~0u, 11, 0},
        {"down to RAM's first word", 0x00000C, 4, 1, 11, (20 + 8 + 40 - 21 + 1) / 2},
        {"1024 entries", 0x080FFC, 1024, 500, 11, (20 + 1092 + 10240 - 21 + 1) / 2},
        {"entries that claim a word each", 0x08001C, 8, ~0u, 11, (20 + 17 + 70 - 22 + 1) / 2, 1},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(ram, 0, RAM_SIZE);
        for (uint32_t i = 0; i < c.entries; i++) {
            const uint32_t at = c.top - 4 * i;
            const uint32_t below = i + 1 == c.entries ? 0xFFFFFF : at - 4;
            if (i == c.packetAfter) {
                memStore32(ram + at, 0x00100000);
                memStore32(ram + 0x100000, 0x03000000 | below);
            } else {
                memStore32(ram + at, c.entryWords << 24 | below);
            }
        }
        const uint32_t started = cpuState.cycle;
        EXPECT_EQ(start(2, c.top, 0, 0x01000401), c.held);
        EXPECT_EQ(chcr(2), c.busy ? 0x01000401u : 0x00000401u);
        ASSERT_TRUE(finish(2));
        EXPECT_EQ(cpuState.cycle - started, c.held + c.busy);
        EXPECT_EQ(ioRead32(0x1F8010A0), 0x00FFFFFFu);
    }
}

TEST_F(DmaTest, ALoopingListNeverCompletesUntilStopped)
{
    ioWrite32(kDicr, 0x00040000);
    for (uint32_t node : {0x080000u, 0x080100u, 0x08000Cu}) {
        SCOPED_TRACE(node);
        // One node pointing at itself, two pointing at each other, then a
        // table of four entries whose lowest points back to the top.
        memStore32(ram + 0x080000, node == 0x080000 ? 0x00080000 : node);
        memStore32(ram + 0x080100, 0x00080000);
        for (uint32_t at : {0x080004u, 0x080008u, 0x08000Cu}) memStore32(ram + at, at - 4);
        start(2, 0x80080000, 0, 0x01000401);
        EXPECT_FALSE(finish(2, 20000));
        EXPECT_EQ(word(IO_ISTAT) & IRQ_DMA, 0u);
        ioWrite32(0x1F8010A8, 0);
        EXPECT_EQ(chcr(2), 0u);
        advance(100);
        EXPECT_EQ(word(IO_ISTAT) & IRQ_DMA, 0u);
        EXPECT_EQ(ioRead32(kDicr), 0x00040000u);
    }
}

TEST_F(DmaTest, SpuTransfersCountHalfwords)
{
    fillRam(0x80020000, 16, 0x00010000);
    start(4, 0x80020000, 0x00010010, 0x01000201);
    start(4, 0x80030000, 0x00010004, 0x01000200);
    EXPECT_EQ(spu.calls(), "SPUwriteDMAMem 32 0000 0001\nSPUreadDMAMem 8\n");
    EXPECT_EQ(ramWord(0x80030000), 0xB001B000u);
    EXPECT_EQ(ramWord(0x8003000C), 0xB007B006u);
    ASSERT_EQ(BackendSpy::invalidated().size(), 1u);
    EXPECT_EQ(BackendSpy::invalidated()[0], std::make_pair(0x00030000u, 4u));
}

TEST_F(DmaTest, OtherControlValuesMoveNothingAndComplete)
{
    ioWrite32(kDicr, 0x00540000);
    start(2, 0x80100000, 0x00010010, 0x01000000);
    start(4, 0x80100000, 0x00010010, 0x01000401);
    EXPECT_EQ(gpu.calls(), "");
    EXPECT_EQ(spu.calls(), "");
    EXPECT_EQ(ramWord(0x80100000), 0u);
    ASSERT_TRUE(finish(2));
    ASSERT_TRUE(finish(4));
    EXPECT_EQ(chcr(2), 0x00000000u);
    EXPECT_EQ(chcr(4), 0x00000401u);
    EXPECT_EQ(ioRead32(kDicr), 0x14540000u);
}

// Direction, step and sync mode make no difference to channel 6; it needs
// its trigger bit 28.
TEST_F(DmaTest, TheOrderingTableClearHasOneDirectionAndNeedsItsTrigger)
{
    start(6, 0x80100000, 2, 0x01000601);
    EXPECT_EQ(ramWord(0x80100000), 0u);
    EXPECT_EQ(chcr(6), 0x01000002u);
    ioWrite32(0x1F8010E8, 0);
    start(6, 0x80100000, 2, 0x11000601);
    EXPECT_EQ(ramWord(0x80100000), 0x000FFFFCu);
    EXPECT_EQ(ramWord(0x800FFFFC), 0x00FFFFFFu);
    EXPECT_EQ(chcr(6), 0x00000002u);
}

TEST_F(DmaTest, AStartWithTheEnableOffWaitsForDpcr)
{
    ioWrite32(kDpcr, 0);
    fillRam(0x80100000, 16, 0x22220000);
    start(2, 0x80100000, 0x00010010, 0x01000201);
    EXPECT_EQ(chcr(2), 0x01000201u);
    EXPECT_EQ(gpu.calls(), "");
    advance(1000);
    EXPECT_EQ(gpu.calls(), "");
    // The enable starts it at once, at the DPCR write.
    ioWrite32(kDpcr, 0x00000800);
    EXPECT_EQ(gpu.calls(), "GPUwriteDataMem 16 22220000 2222000F\n");
    ASSERT_TRUE(finish(2));

    // CHCR = 0 before the enable cancels the start.
    gpu.clear();
    ioWrite32(kDpcr, 0);
    start(2, 0x80100000, 0x00010010, 0x01000201);
    ioWrite32(0x1F8010A8, 0);
    ioWrite32(kDpcr, 0x00000800);
    EXPECT_EQ(gpu.calls(), "");
    EXPECT_EQ(chcr(2), 0u);
}

TEST_F(DmaTest, ARunningChannelTakesNoNewStart)
{
    start(2, 0x80100000, 0x00100010, 0x01000201);
    gpu.clear();
    ioWrite32(0x1F8010A8, 0x01000200);
    EXPECT_EQ(gpu.calls(), "");
    EXPECT_EQ(chcr(2), 0x01000201u);
    ASSERT_TRUE(finish(2));
}

struct MaskCase {
    const char* what;
    uint32_t address;
    uint32_t written;
    uint32_t read;
};

TEST_F(DmaTest, RegistersReadBackWithTheConsolesMasks)
{
    ioWrite32(kDpcr, 0);
    const MaskCase cases[] = {
        {"MADR keeps 24 bits", 0x1F801080, 0x12345678, 0x00345678},
        {"BCR keeps every bit", 0x1F801084, 0x12345678, 0x12345678},
        {"CHCR of channels 0-5", 0x1F8010D8, 0xFFFFFFFF, 0x71770703},
        {"0x1F8010xC mirrors CHCR", 0x1F8010DC, 0x00000700, 0x00000700},
        {"OTC CHCR", 0x1F8010E8, 0x70770703, 0x50000002},
        {"OTC CHCR of 0", 0x1F8010E8, 0, 0x00000002},
        {"DPCR keeps every bit", kDpcr, 0x12345678 & ~0x08888888u, 0x12345678 & ~0x08888888u},
        {"DICR keeps bits 0-5 and 15-23", kDicr, 0x12345678, 0x00340038},
        {"DICR bit 15 forces bit 31", kDicr, 0x00008000, 0x80008000},
        {"0x1F8010F8 is fixed", 0x1F8010F8, 0, 0x7FFAC68B},
        {"0x1F8010FC is fixed", 0x1F8010FC, 0, 0x00FFFFF7},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.what);
        ioWrite32(c.address, c.written);
        EXPECT_EQ(ioRead32(c.address), c.read);
    }
    // DICR bit 31: master enable and a flag.
    ioWrite32(kDicr, 0x00840000);
    ioWrite32(kDpcr, 0x00000800);
    start(2, 0x80100000, 0x00010004, 0x01000200);
    EXPECT_EQ(ioRead32(kDicr), 0x84840000u);
    ioWrite32(kDicr, 0x04840000);
    EXPECT_EQ(ioRead32(kDicr), 0x00840000u);
}

// Word reads take a shorter way to the DMA registers than narrow ones: both
// see the same words, through every window and off word alignment.
TEST_F(DmaTest, WordReadsAgreeWithTheNarrowReads)
{
    ioWrite32(kDpcr, 0);
    for (uint32_t a = 0x1F801080; a < 0x1F8010F0; a += 4) ioWrite32(a, 0x9E3779B9u * a);
    ioWrite32(kDicr, 0x00FF803F);
    for (uint32_t a = 0x1F801080; a < 0x1F801100; a += 2) {
        SCOPED_TRACE(a);
        const uint32_t halves = ioRead16(a) | ioRead16(a + 2) << 16;
        EXPECT_EQ(ioRead32(a), a % 4 ? halves & 0xFFFF : halves);
        if (a % 4) continue;
        uint32_t bytes = 0;
        for (uint32_t i = 0; i < 4; i++) bytes |= ioRead8(a + i) << (8 * i);
        EXPECT_EQ(ioRead32(a), bytes);
        for (uint32_t window : {0x00000000u, 0x80000000u, 0xA0000000u}) EXPECT_EQ(memRead32(window | a), bytes);
    }
    // 0x1F8010AC was written last: the mirror is written as CHCR too.
    EXPECT_EQ(ioRead32(0x1F8010A8), 0x71770703u & (0x9E3779B9u * 0x1F8010AC));
    EXPECT_EQ(ioRead32(0x1F8010AC), ioRead32(0x1F8010A8));
}

TEST_F(DmaTest, NarrowStoresLatchTheWholeWord)
{
    ioWrite32(0x1F801084, 0xFFFFFFFF);
    ioWrite8(0x1F801085, 0x12);
    EXPECT_EQ(ioRead32(0x1F801084), 0x00001200u);
    ioWrite16(0x1F801086, 0x0001);
    EXPECT_EQ(ioRead32(0x1F801084), 0x00010000u);
    EXPECT_EQ(ioRead16(0x1F801086), 0x0001u);
    EXPECT_EQ(ioRead8(0x1F801086), 0x01u);
    // A halfword store at CHCR + 2 starts the channel like a word, with
    // the low half 0 (a burst that moves nothing).
    ioWrite32(kDicr, 0x00040000);
    ioWrite16(0x1F8010AA, 0x0100);
    EXPECT_EQ(chcr(2), 0u);
    EXPECT_EQ(ioRead32(kDicr), 0x04040000u);
}

// A block that runs past the end of RAM is cut there.
TEST_F(DmaTest, BlocksAreCutAtTheEndOfTheirBuffer)
{
    memStore32(ram, 0x5EA15EA1);
    start(2, 0x801FFF00, 0x00100010, 0x01000201);   // 256 words asked, 64 fit
    ASSERT_TRUE(finish(2));
    start(2, 0x801FFF00, 0x00100010, 0x01000200);
    ASSERT_TRUE(finish(2));
    start(4, 0x801FFFF0, 0xFFFFFFFF, 0x01000200);
    EXPECT_EQ(gpu.calls().substr(0, 21), "GPUwriteDataMem 64 00");
    EXPECT_NE(gpu.calls().find("GPUreadDataMem 64\n"), std::string::npos);
    EXPECT_EQ(spu.calls(), "SPUreadDMAMem 8\n");
    EXPECT_EQ(ramWord(0x801FFFFC), 0xB007B006u);
    EXPECT_EQ(ramWord(0x80000000), 0x5EA15EA1u);
}

// MADR holds 24 bits: the BIOS, the scratchpad and the I/O page are out of
// the channels' reach, and so is everything past the RAM mirrors.
TEST_F(DmaTest, OnlyRamIsReached)
{
    const uint32_t first = memRead32(0xBFC00000);
    ioWrite32(kDicr, 0x00540000);
    std::memset(IoBlock, 0, 0x1000);
    start(2, 0xBFC00000, 0x00010010, 0x01000200);
    ASSERT_TRUE(finish(2));
    start(4, 0x1F800000, 0x00010010, 0x01000200);
    ASSERT_TRUE(finish(4));
    start(6, 0x1F800100, 16, 0x11000002);
    EXPECT_EQ(memRead32(0xBFC00000), first);
    for (uint32_t i = 0; i < 0x1000; i++) ASSERT_EQ(IoBlock[i], 0) << i;
    EXPECT_EQ(gpu.calls(), "");
    EXPECT_EQ(spu.calls(), "");
    // Every channel still completes.
    EXPECT_EQ(ioRead32(kDicr), 0x54540000u);
    EXPECT_EQ(chcr(6), 0x00000002u);
}

TEST_F(DmaTest, UnalignedAddressesTransferWholeWords)
{
    start(2, 0x80100002, 0x00010002, 0x01000200);
    EXPECT_EQ(ramWord(0x80100000), 0xA0000000u);
    EXPECT_EQ(ramWord(0x80100004), 0xA0000001u);
}

struct OtCase {
    const char* what;
    uint32_t madr;
    uint32_t entries;
    std::vector<std::pair<uint32_t, uint32_t>> expected;   // (address, word)
};

TEST_F(DmaTest, OrderingTableClear)
{
    const OtCase cases[] = {
        {"four entries", 0x80100000, 4,
         {{0x80100000, 0x000FFFFC}, {0x800FFFFC, 0x000FFFF8}, {0x800FFFF8, 0x000FFFF4}, {0x800FFFF4, 0x00FFFFFF},
          {0x800FFFF0, 0}, {0x80100004, 0}}},
        {"one entry", 0x80100000, 1, {{0x80100000, 0x00FFFFFF}, {0x800FFFFC, 0}}},
        {"BCR 0 is 0x10000 entries", 0x80100000, 0,
         {{0x80100000, 0x000FFFFC}, {0x800C0004, 0x00FFFFFF}, {0x800C0000, 0}, {0x80100004, 0}}},
        {"only bits 0-15 of BCR count", 0x80100000, 0x00050002,
         {{0x80100000, 0x000FFFFC}, {0x800FFFFC, 0x00FFFFFF}, {0x800FFFF8, 0}}},
        {"cut at the start of RAM", 0x80000008, 10,
         {{0x80000008, 0x00000004}, {0x80000004, 0x00000000}, {0x80000000, 0x00FFFFFC}}},
        {"a mirror of RAM", 0xA0300010, 2, {{0x80100010, 0x0030000C}, {0x8010000C, 0x00FFFFFF}}},
    };
    for (const OtCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(ram, 0, RAM_SIZE);
        BackendSpy::invalidated().clear();
        start(6, c.madr, c.entries, 0x11000002);
        for (auto [address, value] : c.expected) EXPECT_EQ(ramWord(address), value) << std::hex << address;
        EXPECT_EQ(chcr(6), 0x00000002u);
    }
    // Four entries from 0x80100000 tell the backend about 0x000FFFF4..0x00100003.
    std::memset(ram, 0, RAM_SIZE);
    BackendSpy::invalidated().clear();
    start(6, 0x80100000, 4, 0x11000002);
    ASSERT_EQ(BackendSpy::invalidated().size(), 1u);
    EXPECT_EQ(BackendSpy::invalidated()[0], std::make_pair(0x000FFFF4u, 4u));
}

// A transfer still on the bus survives a save and load: it completes when
// it would have.
TEST_F(DmaTest, ATransferInFlightIsSaved)
{
    const std::string path = testTempDir("dma-freeze") + "/state.gz";
    ioWrite32(kDicr, 0x00040000);
    start(2, 0x80100000, 0x00320010, 0x01000201);
    advance(100);
    const CpuState saved = cpuState;
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ioFreeze(out, STATE_WRITE), 0);
    gzclose(out);

    dmaReset();
    gzFile in = gzopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(ioFreeze(in, STATE_READ), 0);
    gzclose(in);
    cpuState = saved;
    advance(561);
    EXPECT_EQ(chcr(2), 0x01000201u);
    advance(1);
    EXPECT_EQ(chcr(2), 0x00000201u);
    EXPECT_EQ(word(IO_ISTAT) & IRQ_DMA, IRQ_DMA);
}

}  // namespace
