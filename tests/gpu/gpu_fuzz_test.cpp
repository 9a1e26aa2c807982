// Any stream of GP0/GP1 words is valid input. Random streams, random
// commands with random parameters, random lists in RAM and random save
// records must never touch memory outside the library's buffers (the
// sanitizers watch) and must leave a GPU that still works.
#include <memory>
#include <random>

#include "gpu_harness.h"

namespace {

class GpuFuzz : public GpuTest {
protected:
    std::mt19937 rng{12345};
    uint32_t word() { return static_cast<uint32_t>(rng()); }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng() % n); }

    // After anything, a reset GPU draws again.
    void expectWorking()
    {
        gp1(0x00000000);
        EXPECT_EQ(status() & 0x7FFFFFFF, 0x14802000u);
        area(0, 0, 1023, 511);
        gp0({0x020000FF, 0x01000200, 0x00010010});
        EXPECT_EQ(pixel(512, 256), 0x001F);
    }
};

TEST_F(GpuFuzz, RandomWords)
{
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 20000; ++i) {
            const uint32_t w = word();
            if (below(64) == 0) {
                gp1(w);
            } else {
                lib().GPUwriteData(w);
            }
            if (below(256) == 0) lib().GPUreadData();
            if (below(1024) == 0) status();
        }
        gp1(0x01000000);
    }
    expectWorking();
}

TEST_F(GpuFuzz, RandomCommandsWithRandomParameters)
{
    for (int i = 0; i < 4000; ++i) {
        // Environment first, so that areas, offsets, pages and modes vary.
        gp0({0xE1000000 | (word() & 0xFFFFFF), 0xE2000000 | (word() & 0xFFFFFF), 0xE3000000 | (word() & 0xFFFFFF),
             0xE4000000 | (word() & 0xFFFFFF), 0xE5000000 | (word() & 0xFFFFFF), 0xE6000000 | (word() & 3)});
        const uint32_t command = 0x20 + below(0x60);   // polygons, lines, rectangles
        lib().GPUwriteData(command << 24 | (word() & 0xFFFFFF));
        const int params = static_cast<int>(below(16));
        for (int k = 0; k < params; ++k) lib().GPUwriteData(word());
        if (below(4) == 0) lib().GPUwriteData(0x55555555);
        gp1(0x01000000);
    }
    // Transfers of every size and position, with too much or too little data.
    for (int i = 0; i < 200; ++i) {
        const uint32_t kind = below(3);
        const uint32_t size = below(2) ? word() : (below(2) ? 0 : 0xFFFFFFFF);
        if (kind == 0) {
            gp0({0xA0000000, word(), size});
            std::vector<uint32_t> data(below(70000), word());
            lib().GPUwriteDataMem(data.data(), static_cast<int32_t>(data.size()));
        } else if (kind == 1) {
            gp0({0xC0000000, word(), size});
            std::vector<uint32_t> data(below(70000));
            lib().GPUreadDataMem(data.data(), static_cast<int32_t>(data.size()));
        } else {
            gp0({0x80000000, word(), word(), size});
            gp0({0x02000000 | (word() & 0xFFFFFF), word(), word()});
        }
        gp1(0x01000000);
    }
    expectWorking();
}

TEST_F(GpuFuzz, RandomListsInRam)
{
    std::vector<uint32_t> ram(512 * 1024);
    for (int round = 0; round < 30; ++round) {
        for (uint32_t& w : ram) {
            // Mostly list-like headers with small counts, some garbage.
            w = below(4) ? (below(8) << 24 | (word() & 0x1FFFFC)) : word();
        }
        lib().GPUdmaChain(ram.data(), word());
        gp1(0x01000000);
    }
    expectWorking();
}

TEST_F(GpuFuzz, RandomSaveRecords)
{
    auto record = std::make_unique<GpuFreeze>();
    for (int round = 0; round < 20; ++round) {
        record->version = 1;
        record->status = word();
        for (uint32_t& c : record->control) c = below(2) ? word() : below(4);
        if (below(2)) {
            record->control[0] = 0x5550474B;
            record->control[1] = 1;
        }
        lib().GPUfreeze(GPU_FREEZE_LOAD, record.get());
        for (int i = 0; i < 2000; ++i) lib().GPUwriteData(word());
        for (int i = 0; i < 100; ++i) lib().GPUreadData();
        status();
        std::vector<uint8_t> pic(SCREEN_PIC_SIZE);
        lib().GPUgetScreenPic(pic.data());
    }
    expectWorking();
}

}  // namespace
