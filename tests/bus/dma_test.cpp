// DMA channels 2, 4 and 6 against the test doubles: what reaches the
// libraries, what lands in RAM, completion and its interrupt, and the
// bounds of every transfer.
#include "backend_spy.h"
#include "bus/dma.h"
#include "bus_fixture.h"

namespace {

constexpr uint32_t kDicr = 0x1F8010F4;

class DmaTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        setWord(IO_DPCR, 0x08080800);   // channels 2, 4 and 6
        setWord(IO_ISTAT, 0);
        spu.clear();
    }

    static void start(int channel, uint32_t madr, uint32_t bcr, uint32_t chcr)
    {
        ioWrite32(0x1F801080 + 0x10 * channel, madr);
        ioWrite32(0x1F801084 + 0x10 * channel, bcr);
        ioWrite32(0x1F801088 + 0x10 * channel, chcr);
    }
    static uint32_t chcr(int channel) { return word(ioChcr(channel)); }
    static uint32_t ramWord(uint32_t address) { return memLoad32(ram + (address & 0x1FFFFF)); }
    static void fillRam(uint32_t address, uint32_t words, uint32_t first)
    {
        for (uint32_t i = 0; i < words; i++) memStore32(ram + (address & 0x1FFFFF) + 4 * i, first + i);
    }

    BackendSpy backend;
};

TEST_F(DmaTest, GpuBlockWriteStaysBusyUntilTheEvent)
{
    fillRam(0x80100000, 800, 0x11110000);
    ioWrite32(kDicr, 0x00040000);
    const uint32_t started = cpuState.cycle;
    start(2, 0x80100000, 0x00320010, 0x01000201);   // 50 blocks of 16 words
    EXPECT_EQ(gpu.calls(), "GPUwriteDataMem 800 11110000 1111031F\n");
    advance(99);
    EXPECT_EQ(chcr(2), 0x01000201u);
    EXPECT_EQ(word(IO_ISTAT) & IRQ_DMA, 0u);
    advance(1);
    EXPECT_EQ(cpuState.cycle - started, 100u);
    EXPECT_EQ(chcr(2), 0x00000201u);
    EXPECT_EQ(word(IO_ISTAT) & IRQ_DMA, IRQ_DMA);
    EXPECT_EQ(word(IO_DICR), 0x04040000u);
}

TEST_F(DmaTest, CompletionWithoutItsEnableRaisesNothing)
{
    start(4, 0x80100000, 0x00010010, 0x01000201);
    EXPECT_EQ(chcr(4), 0x00000201u);
    EXPECT_EQ(word(IO_ISTAT), 0u);
    EXPECT_EQ(word(IO_DICR), 0u);
}

TEST_F(DmaTest, GpuBlockReadFillsRamAndInvalidatesIt)
{
    ioWrite32(kDicr, 0x00040000);
    start(2, 0x00100000, 0x00020004, 0x01000200);
    EXPECT_EQ(gpu.calls(), "GPUreadDataMem 8\n");
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(ramWord(0x00100000 + 4 * i), 0xA0000000 + i);
    ASSERT_EQ(BackendSpy::invalidated().size(), 1u);
    EXPECT_EQ(BackendSpy::invalidated()[0], std::make_pair(0x00100000u, 8u));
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
    EXPECT_EQ(chcr(2), 0x00000401u);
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
    EXPECT_EQ(BackendSpy::invalidated()[0], std::make_pair(0x80030000u, 4u));
}

TEST_F(DmaTest, OtherControlValuesMoveNothingAndComplete)
{
    ioWrite32(kDicr, 0x00540000);
    start(2, 0x80100000, 0x00010010, 0x01000000);
    start(4, 0x80100000, 0x00010010, 0x01000401);
    start(6, 0x80100000, 4, 0x01000002);
    EXPECT_EQ(gpu.calls(), "");
    EXPECT_EQ(spu.calls(), "");
    EXPECT_EQ(ramWord(0x80100000), 0u);
    EXPECT_EQ(chcr(2), 0x00000000u);
    EXPECT_EQ(chcr(4), 0x00000401u);
    EXPECT_EQ(chcr(6), 0x00000002u);
    EXPECT_EQ(word(IO_DICR), 0x54540000u);
}

TEST_F(DmaTest, NoMemoryBehindTheAddressMovesNothing)
{
    start(2, 0x60000000, 0x00010010, 0x01000201);
    start(2, 0x60000000, 0x00010010, 0x01000200);
    start(4, 0x60000000, 0x00010010, 0x01000201);
    start(6, 0x60000000, 4, 0x11000002);
    EXPECT_EQ(gpu.calls(), "");
    EXPECT_EQ(spu.calls(), "");
    EXPECT_EQ(chcr(2), 0x00000200u);
    EXPECT_EQ(cpuState.pending & EVENT_GPU_DMA, 0u);
    // A linked list starting there walks nothing, and still completes.
    ioWrite32(kDicr, 0x00040000);
    start(2, 0x60000000, 0, 0x01000401);
    EXPECT_EQ(gpu.calls(), "");
    EXPECT_EQ(chcr(2), 0x00000401u);
    EXPECT_EQ(word(IO_DICR), 0x04040000u);
}

// A block that runs past the end of RAM is cut there.
TEST_F(DmaTest, BlocksAreCutAtTheEndOfTheirBuffer)
{
    memStore32(ram, 0x5EA15EA1);
    start(2, 0x801FFF00, 0x00100010, 0x01000201);   // 256 words asked, 64 fit
    advance(64 >> 3);
    start(2, 0x801FFF00, 0x00100010, 0x01000200);
    start(4, 0x801FFFF0, 0xFFFFFFFF, 0x01000200);
    EXPECT_EQ(gpu.calls().substr(0, 21), "GPUwriteDataMem 64 00");
    EXPECT_NE(gpu.calls().find("GPUreadDataMem 64\n"), std::string::npos);
    EXPECT_EQ(spu.calls(), "SPUreadDMAMem 8\n");
    EXPECT_EQ(ramWord(0x801FFFFC), 0xB007B006u);
    EXPECT_EQ(ramWord(0x80000000), 0x5EA15EA1u);
    // The scratchpad's buffer is the I/O block: a block there ends with it.
    gpu.clear();
    start(2, 0x1F80FFF0, 0x00010010, 0x01000200);
    EXPECT_EQ(gpu.calls(), "GPUreadDataMem 4\n");
}

TEST_F(DmaTest, NothingIsWrittenIntoTheBiosImage)
{
    const uint32_t first = memRead32(0xBFC00000);
    ioWrite32(kDicr, 0x00140000);
    start(2, 0xBFC00000, 0x00010010, 0x01000200);
    start(4, 0xBFC00000, 0x00010010, 0x01000200);
    EXPECT_EQ(memRead32(0xBFC00000), first);
    EXPECT_EQ(gpu.calls(), "");
    EXPECT_EQ(spu.calls(), "");
    // Both channels still complete.
    EXPECT_EQ(word(IO_DICR), 0x14140000u);
    // Reading the image out works.
    start(2, 0xBFC00000, 0x00010004, 0x01000201);
    EXPECT_EQ(gpu.calls().substr(0, 18), "GPUwriteDataMem 4 ");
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
        {"no entry: the marker goes above", 0x80100000, 0, {{0x80100000, 0}, {0x80100004, 0x00FFFFFF}}},
        {"cut at the start of RAM", 0x80000008, 10,
         {{0x80000008, 0x00000004}, {0x80000004, 0x00000000}, {0x80000000, 0x00FFFFFC}}},
        {"no marker above the end of RAM", 0x801FFFFC, 0, {{0x801FFFFC, 0}, {0x80000000, 0}}},
        {"a mirror of RAM", 0xA0300010, 2, {{0x80100010, 0x0030000C}, {0x8010000C, 0x00FFFFFF}}},
    };
    for (const OtCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(ram, 0, RAM_SIZE);
        BackendSpy::invalidated().clear();
        start(6, c.madr, c.entries, 0x11000002);
        for (auto [address, value] : c.expected) EXPECT_EQ(ramWord(address), value) << std::hex << address;
        EXPECT_EQ(chcr(6), 0x10000002u);
    }
    // Four entries from 0x80100000 tell the backend about 0x800FFFF4..0x80100003.
    std::memset(ram, 0, RAM_SIZE);
    BackendSpy::invalidated().clear();
    start(6, 0x80100000, 4, 0x11000002);
    ASSERT_EQ(BackendSpy::invalidated().size(), 1u);
    EXPECT_EQ(BackendSpy::invalidated()[0], std::make_pair(0x800FFFF4u, 4u));
}

TEST_F(DmaTest, OrderingTableOutsideRamWritesNothing)
{
    std::memset(IoBlock, 0, 0x1000);
    start(6, 0x1F800100, 16, 0x11000002);
    for (uint32_t i = 0; i < 0x1000; i++) ASSERT_EQ(IoBlock[i], 0) << i;
    EXPECT_EQ(chcr(6), 0x10000002u);
}

}  // namespace
