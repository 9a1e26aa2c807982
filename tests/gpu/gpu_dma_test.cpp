// Block DMA and linked lists walked in guest RAM.
#include <cstring>

#include "gpu_harness.h"

namespace {

class GpuDma : public GpuTest {
protected:
    std::vector<uint32_t> ram = std::vector<uint32_t>(512 * 1024, 0);
    void put(uint32_t address, uint32_t word) { ram[(address & 0x1FFFFF) / 4] = word; }
    // A fill of 16 x 1 at (x, 0) in red: a packet that shows it arrived.
    void fillPacket(uint32_t address, uint32_t x)
    {
        put(address, 0x020000FF);
        put(address + 4, x);
        put(address + 8, 0x00010010);
    }
    bool filled(uint32_t x) { return pixel(x, 0) == 0x001F; }
};

TEST_F(GpuDma, ListsSendPayloadsOnly)
{
    // 0x1000: three words of payload, then 0x2000: the end marker.
    put(0x1000, 0x03002000);
    fillPacket(0x1004, 0x10);
    put(0x2000, 0x00FFFFFF);
    EXPECT_EQ(lib().GPUdmaChain(ram.data(), 0x1000), 0);
    EXPECT_TRUE(filled(0x10));
    EXPECT_EQ(status() & 0x04000000, 0x04000000u);   // the header words were not sent
}

// With the host's cycle counter a list is drawn a slice at a time: the rest
// waits until the host, the GPU's time having passed, asks again; GPUSTAT
// shows the GPU busy meanwhile, and the last answer is 0.
TEST_F(GpuDma, LongListsAreDrawnInSlicesAsTimePasses)
{
    uint32_t cycle = 0xFFFF0000;   // the counter wraps on the way
    lib().GPUsetCycleCounter(&cycle);
    // 40 nodes, each a 16 x 256 fill at x 16 i: 256 * (16 + 8) clocks, 3910 cycles.
    constexpr uint32_t NODES = 40;
    for (uint32_t i = 0; i < NODES; ++i) {
        const uint32_t at = 0x1000 + 16 * i;
        put(at, 3u << 24 | (i + 1 == NODES ? 0xFFFFFF : at + 16));
        put(at + 4, 0x020000FF);
        put(at + 8, 16 * i);
        put(at + 12, 0x01000010);
    }
    lib().GPUdmaChain(ram.data(), 0x1000);
    EXPECT_EQ(status() & 0x14000000, 0u) << "busy: neither commands nor blocks taken";
    EXPECT_TRUE(filled(0));
    EXPECT_FALSE(filled(16 * (NODES - 1))) << "the whole list at once";
    int slices = 0;
    uint64_t spent = 0;
    for (uint32_t wait = lib().GPUdmaProgress(); wait != 0 && slices < 100; wait = lib().GPUdmaProgress()) {
        cycle += wait;
        spent += wait;
        ++slices;
    }
    EXPECT_GE(slices, 5);
    EXPECT_NEAR(static_cast<double>(spent), NODES * 3910.0, NODES * 10.0);
    EXPECT_EQ(status() & 0x14000000, 0x14000000u) << "idle at the end";
    for (uint32_t i = 0; i < NODES; ++i) EXPECT_TRUE(filled(16 * i)) << i;
    lib().GPUsetCycleCounter(nullptr);
}

TEST_F(GpuDma, TheLastNodeStillSendsItsPayload)
{
    put(0x1000, 0x00001010);
    put(0x1010, 0x03FFFFFF);
    fillPacket(0x1014, 0x20);
    lib().GPUdmaChain(ram.data(), 0x1000);
    EXPECT_TRUE(filled(0x20));
}

TEST_F(GpuDma, AnyNextAddressWithBit23EndsTheList)
{
    put(0x1000, 0x03800000);
    fillPacket(0x1004, 0x30);
    fillPacket(0x0000, 0x40);   // what address 0 would hold
    lib().GPUdmaChain(ram.data(), 0x1000);
    EXPECT_TRUE(filled(0x30));
    EXPECT_FALSE(filled(0x40));
}

TEST_F(GpuDma, HeadsAndNodesAreMaskedIntoRam)
{
    // Head 0x00201000 is the RAM mirror of 0x1000; an unaligned next
    // address is taken word aligned; next 0x7FFFFC lands at 0x1FFFFC.
    put(0x1000, 0x00002002);
    put(0x2000, 0x037FFFFC);
    fillPacket(0x2004, 0x50);
    put(0x1FFFFC, 0x00FFFFFF);
    lib().GPUdmaChain(ram.data(), 0x00201000);
    EXPECT_TRUE(filled(0x50));
}

TEST_F(GpuDma, PayloadWrapsAtTheEndOfRam)
{
    put(0x1FFFF8, 0x03FFFFFF);
    put(0x1FFFFC, 0x020000FF);
    put(0x000000, 0x00000060);
    put(0x000004, 0x00010010);
    lib().GPUdmaChain(ram.data(), 0x1FFFF8);
    EXPECT_TRUE(filled(0x60));
}

TEST_F(GpuDma, PacketsMayCrossNodes)
{
    put(0x100, 0x01000200);
    put(0x104, 0x020000FF);
    put(0x200, 0x02FFFFFF);
    put(0x204, 0x00000070);
    put(0x208, 0x00010010);
    lib().GPUdmaChain(ram.data(), 0x100);
    EXPECT_TRUE(filled(0x70));
}

TEST_F(GpuDma, OrderingTableOfEmptyNodesIsWalked)
{
    // An ordering table as DMA channel 6 builds it: 1024 entries running
    // down from 0x10FFC, each pointing to the one below, with one packet
    // spliced in at entry 500.
    const uint32_t top = 0x10000 + 4 * 1023;
    for (uint32_t i = 0; i < 1024; ++i) put(0x10000 + 4 * i, i == 0 ? 0x00FFFFFF : 0x10000 + 4 * (i - 1));
    put(0x20000, 0x03000000 | (0x10000 + 4 * 499));
    fillPacket(0x20004, 0x80);
    put(0x10000 + 4 * 500, 0x00020000);
    lib().GPUdmaChain(ram.data(), top);
    EXPECT_TRUE(filled(0x80));
}

TEST_F(GpuDma, LoopingListsEnd)
{
    // A node pointing to itself, and a longer cycle with a packet in it:
    // the walk stops when it comes back, and the packet went once.
    put(0x3000, 0x00003000);
    lib().GPUdmaChain(ram.data(), 0x3000);
    gp1(0x00000000);
    area(0, 0, 1023, 511);
    gp0({0xE1000020});   // additive: a packet sent twice would show
    put(0x4000, 0x04005000);
    put(0x4004, 0x6A101010);
    put(0x4008, 0x00000090);
    put(0x400C, 0x00000000);
    put(0x4010, 0x00000000);
    put(0x5000, 0x00004000);
    lib().GPUdmaChain(ram.data(), 0x4000);
    EXPECT_EQ(pixel(0x90, 0), rgb15(2, 2, 2));
    // The next walk starts afresh.
    lib().GPUdmaChain(ram.data(), 0x4000);
    EXPECT_EQ(pixel(0x90, 0), rgb15(4, 4, 4));
}

TEST_F(GpuDma, ListThroughEveryWordOfRamEnds)
{
    // Every word points to the next and the last back to the first: the
    // longest cycle there is.
    for (uint32_t a = 0; a < 0x200000; a += 4) put(a, (a + 4) & 0x1FFFFC);
    lib().GPUdmaChain(ram.data(), 0);
    EXPECT_EQ(status() & 0x14000000, 0x14000000u);
}

TEST_F(GpuDma, BlocksAreHandledAsPortWrites)
{
    std::vector<uint32_t> words = {0xA0000000, 0x00000000, 0x00010002, 0x22221111, 0x020000FF, 0x00010000, 0x00010010};
    lib().GPUwriteDataMem(words.data(), static_cast<int32_t>(words.size()));
    EXPECT_EQ(readVram(0, 0, 2, 1), (std::vector<uint16_t>{0x1111, 0x2222}));
    EXPECT_EQ(pixel(0, 1), 0x001F);
    // Counts of 0 or below move nothing.
    lib().GPUwriteDataMem(words.data(), 0);
    lib().GPUwriteDataMem(words.data(), -5);
    uint32_t out[2] = {0xDEAD, 0xBEEF};
    lib().GPUreadDataMem(out, -1);
    EXPECT_EQ(out[0], 0xDEADu);
    gp0({0xC0000000, 0x00000000, 0x00010002});
    lib().GPUreadDataMem(out, 2);
    EXPECT_EQ(out[0], 0x22221111u);
    EXPECT_EQ(out[1], 0x22221111u);   // past the end: the last value again
}

}  // namespace
