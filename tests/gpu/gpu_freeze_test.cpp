// Save states through GPUfreeze, and the save-state thumbnail.
#include <cstring>
#include <memory>

#include "gpu_harness.h"

namespace {

class GpuFreezeTest : public GpuTest {
protected:
    std::unique_ptr<GpuFreeze> save()
    {
        auto record = std::make_unique<GpuFreeze>();
        record->version = 1;
        EXPECT_EQ(lib().GPUfreeze(GPU_FREEZE_SAVE, record.get()), 1);
        return record;
    }
    void load(GpuFreeze& record) { EXPECT_EQ(lib().GPUfreeze(GPU_FREEZE_LOAD, &record), 1); }
    // Everything a guest can read back, for comparing two GPUs.
    std::vector<uint32_t> observable()
    {
        std::vector<uint32_t> v;
        v.push_back(status() & 0x7FFFFFFF);
        for (uint32_t index : {2u, 3u, 4u, 5u}) {
            gp1(0x10000000 | index);
            v.push_back(lib().GPUreadData());
        }
        return v;
    }
};

TEST_F(GpuFreezeTest, SaveAndLoadRestoreTheWholeGpu)
{
    gp1(0x0800002F);   // 640 x 480 PAL interlaced
    gp1(0x05012345);
    gp1(0x06C60260);
    gp1(0x07049C1F);
    gp1(0x03000000);
    gp1(0x04000002);
    writeVram(100, 100, 2, 2, {1, 2, 3, 4});
    gp0({0xE10013C5, 0xE20ABCDE, 0xE3004010, 0xE407FFFF, 0xE5012345, 0xE6000001, 0x1F000000});
    lib().GPUupdateLace();   // field 1
    const auto expected = observable();
    auto record = save();
    EXPECT_EQ(record->version, 1u);
    EXPECT_EQ(record->status & 0x7FFFFFFF, expected[0]);

    gp1(0x00000000);
    gp0({0x02FFFFFF, 0x00000000, 0x02000400});
    load(*record);
    EXPECT_EQ(observable(), expected);
    EXPECT_EQ(readVram(100, 100, 2, 2), (std::vector<uint16_t>{1, 2, 3, 4}));
    EXPECT_EQ(status() >> 31, 1u);   // the field came back too
}

// The CLUT cache is part of the state: a palette changed in VRAM after it
// was cached is still not seen after a save and a load.
TEST_F(GpuFreezeTest, TheCachedPaletteComesBack)
{
    gp1(0x00000000);
    gp0({0xE3000000, 0xE407FFFF});
    writeVram(256, 0, 1, 1, {0x0000});              // 4-bit page 4: index 0 everywhere
    writeVram(48, 490, 1, 1, {0x1111});             // CLUT (48, 490), entry 0
    const uint32_t sample = 0x6D000000, clut = (490u << 6 | 3) << 16;
    gp0({0xE1000004, sample, vertex(10, 10), clut});
    writeVram(48, 490, 1, 1, {0x2222});
    auto record = save();
    gp1(0x00000000);                                // clears the cache
    gp0({0xE3000000, 0xE407FFFF, 0xE1000004, sample, vertex(11, 10), clut});
    EXPECT_EQ(pixel(11, 10), 0x2222) << "read again after the reset";
    load(*record);
    gp0({sample, vertex(12, 10), clut});
    EXPECT_EQ(pixel(10, 10), 0x1111);
    EXPECT_EQ(pixel(12, 10), 0x1111) << "the saved palette, not VRAM's";
    // A state saved before the cache was kept has zeros there: VRAM's palette.
    auto old = save();
    std::memset(&old->control[45], 0, 131 * sizeof(uint32_t));   // words 45-175
    load(*old);
    gp0({sample, vertex(13, 10), clut});
    EXPECT_EQ(pixel(13, 10), 0x2222);
}

TEST_F(GpuFreezeTest, HalfReceivedCommandsAndTransfersContinueAfterALoad)
{
    gp0({0x28FF0000, vertex(0, 0), vertex(4, 0)});   // a quad missing two vertices
    auto quad = save();
    gp1(0x00000000);
    area(0, 0, 1023, 511);
    load(*quad);
    gp0({vertex(0, 4), vertex(4, 4)});
    EXPECT_EQ(pixel(3, 3), 0x7C00);

    gp0({0xA0000000, 0x00000010, 0x00010004, 0x00020001});   // 4 x 1 at (16, 0), half sent
    auto upload = save();
    gp1(0x01000000);
    load(*upload);
    EXPECT_EQ(status() & 0x04000000, 0u);
    gp0({0x00040003});
    EXPECT_EQ(readVram(16, 0, 4, 1), (std::vector<uint16_t>{1, 2, 3, 4}));

    gp0({0xC0000000, 0x00000010, 0x00010004});
    EXPECT_EQ(lib().GPUreadData(), 0x00020001u);
    auto download = save();
    gp1(0x01000000);
    load(*download);
    EXPECT_EQ(status() & 0x08000000, 0x08000000u);
    EXPECT_EQ(lib().GPUreadData(), 0x00040003u);
    EXPECT_EQ(status() & 0x08000000, 0u);

    // A poly-line in progress goes on drawing.
    gp0({0x48FFFFFF, vertex(0, 100), vertex(4, 100)});
    auto line = save();
    gp1(0x01000000);
    load(*line);
    gp0({vertex(4, 104), 0x55555555});
    EXPECT_EQ(pixel(4, 102), 0x7FFF);
    EXPECT_EQ(status() & 0x04000000, 0x04000000u);
}

TEST_F(GpuFreezeTest, ALoadedStateSavesToTheSameRecord)
{
    // Finished transfers, a command half received, the field moved on.
    gp0({0xA0000000, 0x00000000, 0x00010002, 0x22221111});
    gp0({0xC0000000, 0x00000000, 0x00010002});
    lib().GPUreadData();
    gp1(0x08000024);
    lib().GPUupdateLace();
    gp0({0x20FF0000, vertex(1, 1)});
    auto first = save();
    load(*first);
    auto second = save();
    EXPECT_EQ(std::memcmp(first.get(), second.get(), sizeof(GpuFreeze)), 0);
    // And a GPU that never transferred anything.
    gp1(0x00000000);
    lib().GPUshutdown();
    lib().GPUinit();
    auto fresh = save();
    load(*fresh);
    auto again = save();
    EXPECT_EQ(std::memcmp(fresh.get(), again.get(), sizeof(GpuFreeze)), 0);
}

TEST_F(GpuFreezeTest, RecordsWithoutOurControlWordsComeBackFromTheStatus)
{
    // As the host's default freeze leaves them: control words untouched (0).
    auto record = std::make_unique<GpuFreeze>();
    std::memset(record.get(), 0, sizeof(GpuFreeze));
    record->version = 1;
    // Draw mode 0x3FF, both mask bits, E1 bit 11, 368 and 320 wide, PAL,
    // DMA direction 2 (so bit 25 is set).
    record->status = 0x14802000 | 0x3FF | 0x1800 | 0x8000 | 0x10000 | 0x20000 | 0x100000 | 0x42000000;
    record->status &= ~0x00800000u;   // display on
    record->vram[5] = 0x1234;
    load(*record);
    EXPECT_EQ(status() & 0x7FFFFFFF, record->status & 0x7FFFFFFF);
    EXPECT_EQ(pixel(5, 0), 0x1234);
}

TEST_F(GpuFreezeTest, AnyControlWordsAreSafe)
{
    // Every control word all ones: positions, counts and sizes beyond their
    // ranges are cut, and the GPU goes on working.
    auto record = save();
    std::memset(record->control, 0xFF, sizeof record->control);
    record->control[0] = 0x5550474B;   // our magic and layout, then garbage
    record->control[1] = 1;
    load(*record);
    std::vector<uint32_t> words(300000, 0x12345678);
    lib().GPUwriteDataMem(words.data(), static_cast<int32_t>(words.size()));
    for (int i = 0; i < 1000; ++i) lib().GPUreadData();
    gp1(0x00000000);
    EXPECT_EQ(status() & 0x7FFFFFFF, 0x14802000u);
}

TEST_F(GpuFreezeTest, UnknownVersionsAndTypesAreRefused)
{
    fillVram(0, 0, 1, 1, 0x0777);
    auto record = save();
    record->version = 2;
    record->vram[0] = 0x1111;
    EXPECT_EQ(lib().GPUfreeze(GPU_FREEZE_LOAD, record.get()), 0);
    EXPECT_EQ(pixel(0, 0), 0x0777);
    EXPECT_EQ(lib().GPUfreeze(3, record.get()), 0);
    EXPECT_EQ(lib().GPUfreeze(GPU_FREEZE_SAVE, nullptr), 0);
}

TEST_F(GpuFreezeTest, SlotSelectionLeavesTheNumber)
{
    uint32_t slot = 4;
    EXPECT_EQ(lib().GPUfreeze(GPU_FREEZE_SLOT, reinterpret_cast<GpuFreeze*>(&slot)), 1);
    EXPECT_EQ(slot, 4u);
}

TEST_F(GpuFreezeTest, ScreenPictureIsAThumbnailOfTheDisplay)
{
    // 320 x 240 display: left half red, right half blue.
    gp1(0x08000001);
    gp1(0x03000000);
    fillVram(0, 0, 160, 240, rgb15(31, 0, 0));
    fillVram(160, 0, 160, 240, rgb15(0, 0, 31));
    std::vector<uint8_t> picture(SCREEN_PIC_SIZE, 0xAA);
    EXPECT_EQ(lib().GPUgetScreenPic(picture.data()), 0);
    auto at = [&](int x, int y) { return &picture[(y * 128 + x) * 3]; };
    EXPECT_EQ(at(0, 0)[0], 255);
    EXPECT_EQ(at(0, 0)[2], 0);
    EXPECT_EQ(at(127, 95)[0], 0);
    EXPECT_EQ(at(127, 95)[2], 255);
    EXPECT_EQ(at(63, 50)[0], 255);
    EXPECT_EQ(at(64, 50)[2], 255);
    EXPECT_EQ(lib().GPUgetScreenPic(nullptr), -1);
    EXPECT_EQ(lib().GPUshowScreenPic(picture.data()), 0);
    EXPECT_EQ(lib().GPUshowScreenPic(nullptr), 0);
}

}  // namespace
