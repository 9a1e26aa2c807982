// Quick fill, VRAM-to-VRAM copy and the CPU transfers: parameter masking,
// rounding, wrap-around at the VRAM edges and the mask bit.
#include <algorithm>
#include <set>

#include "gpu_harness.h"

namespace {

class GpuTransfer : public GpuTest {
protected:
    // Every pixel 0x4210 (a mid grey), so that written pixels show.
    void pattern() { fillVram(0, 0, 1024, 512, 0x4210); }
};

using Point = std::pair<int, int>;

std::set<Point> rectPoints(int x0, int x1, int y0, int y1)
{
    std::set<Point> points;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) points.insert({x, y});
    return points;
}

TEST_F(GpuTransfer, FillRoundsItsParametersAndWrapsPerAxis)
{
    struct Case {
        uint32_t x, y, w, h;
        std::set<Point> written;
    };
    std::set<Point> wrapX = rectPoints(1008, 1023, 0, 0);
    for (const Point& p : rectPoints(0, 15, 0, 0)) wrapX.insert(p);
    std::set<Point> wrapY = rectPoints(0, 15, 511, 511);
    for (const Point& p : rectPoints(0, 15, 0, 0)) wrapY.insert(p);
    const Case cases[] = {
        {0x000F, 0, 0x0001, 2, rectPoints(0, 15, 0, 1)},        // X down to 16, W up to 16
        {0x0010, 0, 0x0010, 1, rectPoints(16, 31, 0, 0)},
        {0x03F0, 0, 0x0020, 1, wrapX},                          // wraps at x = 1024 without carry into y
        {0, 0x01FF, 0x0010, 2, wrapY},                          // wraps at y = 512
        {0, 0, 0x0400, 1, {}},                                  // width masks to 0
        {0, 0, 0x03F1, 1, rectPoints(0, 1023, 0, 0)},           // rounds up to 1024
        {0, 0, 0x0010, 0x0200, {}},                             // height masks to 0
    };
    for (const Case& c : cases) {
        pattern();
        const auto before = vram();
        gp0({0x020000FF, c.y << 16 | c.x, c.h << 16 | c.w});
        const auto after = vram();
        const auto points = changed(before, after);
        EXPECT_EQ(std::set<Point>(points.begin(), points.end()), c.written) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        for (const Point& p : points) EXPECT_EQ(after[p.second * 1024 + p.first], 0x001F);
    }
}

TEST_F(GpuTransfer, FillIgnoresAreaOffsetAndMask)
{
    fillVram(0, 0, 16, 1, 0xFFFF);   // bit 15 set everywhere
    gp0({0xE6000003});
    area(100, 100, 200, 200);
    offset(50, 50);
    gp0({0x020000FF, 0x00000000, 0x00010010});
    for (uint16_t p : readVram(0, 0, 16, 1)) EXPECT_EQ(p, 0x001F);
}

TEST_F(GpuTransfer, FillConvertsColoursByTruncation)
{
    gp0({0x0200FF80, 0, 0x00010010});   // R 0x80 -> 16, G 0xFF -> 31, B 0
    EXPECT_EQ(pixel(0, 0), 0x03F0);
    gp0({0x02FF8007, 0, 0x00010010});   // R 7 -> 0, G 0x80 -> 16, B 0xFF -> 31
    EXPECT_EQ(pixel(0, 0), 0x7E00);
}

TEST_F(GpuTransfer, UploadSizesAreMaskedAndTheRightAmountOfDataIsTaken)
{
    struct Case {
        uint32_t w, h;
        uint32_t effectiveW, effectiveH;
    };
    const Case cases[] = {
        {3, 3, 3, 3},           // 5 words, the upper half of the last unused
        {0, 1, 1024, 1},        // 0 means 1024
        {0x401, 1, 1, 1},
        {2, 0, 2, 512},         // 0 means 512
        {2, 0x201, 2, 1},
        {0xFFFF, 0xFFFF, 1023, 511},
    };
    for (const Case& c : cases) {
        gp1(0x00000000);
        area(0, 0, 1023, 511);
        const uint32_t words = (c.effectiveW * c.effectiveH + 1) / 2;
        std::vector<uint32_t> data(words, 0x7C1F7C1F);
        gp0({0xA0000000, 0x00000000, c.h << 16 | c.w});
        lib().GPUwriteDataMem(data.data(), static_cast<int32_t>(data.size()));
        // A fill right after the data is a command again.
        EXPECT_EQ(status() & 0x04000000, 0x04000000u) << c.w << "x" << c.h;
        gp0({0x02FF0000, 0x01000200, 0x00010010});
        EXPECT_EQ(pixel(512, 256), 0x7C00) << c.w << "x" << c.h;
        // The last pixel of the rectangle is written, the one after it not.
        EXPECT_EQ(pixel(c.effectiveW - 1, c.effectiveH - 1), 0x7C1F);
        if (c.effectiveW < 1024) {
            EXPECT_NE(pixel(c.effectiveW, c.effectiveH - 1), 0x7C1F);
        }
        fillVram(0, 0, 1024, 512, 0);
    }
}

TEST_F(GpuTransfer, OddUploadDropsTheUpperHalfOfItsLastWord)
{
    gp0({0xA0000000, 0x00000000, 0x00030003, 0x00020001, 0x00040003, 0x00060005, 0x00080007, 0x7FFF0009});
    EXPECT_EQ(readVram(0, 0, 3, 3), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(pixel(3, 2), 0);
    EXPECT_EQ(pixel(0, 3), 0);
}

TEST_F(GpuTransfer, UploadWrapsAtTheBottomRightCorner)
{
    gp0({0xA0000000, 0x01FF03FF, 0x00020002, 0x22221111, 0x44443333});
    EXPECT_EQ(pixel(1023, 511), 0x1111);
    EXPECT_EQ(pixel(0, 511), 0x2222);
    EXPECT_EQ(pixel(1023, 0), 0x3333);
    EXPECT_EQ(pixel(0, 0), 0x4444);
}

TEST_F(GpuTransfer, UploadTakesCommandLikeWordsAsPixels)
{
    // 16 x 1 needs 8 words; a fill word in the middle is image data.
    gp0({0xA0000000, 0x00000000, 0x00010010});
    gp0({0x02FF0000, 0x00000000, 0x00010010, 0, 0, 0, 0, 0x12345678});
    EXPECT_EQ(pixel(0, 0), 0x0000);
    EXPECT_EQ(pixel(1, 0), 0x02FF);
    EXPECT_EQ(pixel(14, 0), 0x5678);
    EXPECT_EQ(pixel(15, 0), 0x1234);
}

TEST_F(GpuTransfer, DownloadOfAnOddCountEndsWithTheNextPixelOnTheRow)
{
    writeVram(1021, 5, 3, 2, {1, 2, 3, 4, 5, 6});
    writeVram(0, 6, 1, 1, {0x7777});
    // 3 x 1 at (1021, 6): pixels 4, 5, 6, then (1024 & 1023 = 0, 6).
    gp0({0xC0000000, 0x000603FD, 0x00010003});
    EXPECT_EQ(lib().GPUreadData(), 0x00050004u);
    EXPECT_EQ(lib().GPUreadData(), 0x77770006u);
}

TEST_F(GpuTransfer, DownloadWrapsAndIsCopiedWhenTheCommandArrives)
{
    writeVram(1023, 511, 1, 1, {0x0A0A});
    writeVram(0, 511, 1, 1, {0x0B0B});
    writeVram(1023, 0, 1, 1, {0x0C0C});
    writeVram(0, 0, 1, 1, {0x0D0D});
    gp0({0xC0000000, 0x01FF03FF, 0x00020002});
    // Drawing after the command does not change what is read out.
    gp0({0x02FFFFFF, 0x00000000, 0x00010010});
    EXPECT_EQ(lib().GPUreadData(), 0x0B0B0A0Au);
    EXPECT_EQ(lib().GPUreadData(), 0x0D0D0C0Cu);
}

TEST_F(GpuTransfer, MaskBitAppliesToUploadsAndCopies)
{
    writeVram(0, 0, 2, 1, {0x8001, 0x0002});
    gp0({0xE6000002});   // check mask
    writeVram(0, 0, 2, 1, {0x1111, 0x2222});
    EXPECT_EQ(readVram(0, 0, 2, 1), (std::vector<uint16_t>{0x8001, 0x2222}));
    gp0({0xE6000001});   // set mask
    writeVram(4, 0, 1, 1, {0x1234});
    EXPECT_EQ(pixel(4, 0), 0x9234);
    // Copy (4,0) over (0,0) and (1,0) with check on: (0,0) is protected.
    gp0({0xE6000002, 0x80000000, 0x00000004, 0x00000000, 0x00010001});
    gp0({0x80000000, 0x00000004, 0x00000001, 0x00010001});
    EXPECT_EQ(readVram(0, 0, 2, 1), (std::vector<uint16_t>{0x8001, 0x9234}));
    // With set-mask a copied 0x0002 arrives as 0x8002.
    gp0({0xE6000000});
    writeVram(2, 0, 1, 1, {0x0002});
    gp0({0xE6000001, 0x80000000, 0x00000002, 0x00000003, 0x00010001});
    EXPECT_EQ(pixel(3, 0), 0x8002);
}

TEST_F(GpuTransfer, CopyWrapsAndHandlesOverlap)
{
    writeVram(1022, 511, 2, 1, {0x0101, 0x0202});
    writeVram(1022, 0, 2, 1, {0x0303, 0x0404});
    // 2 x 2 from (1022, 511) to (0, 100): rows 511 and 0.
    gp0({0x80000000, 0x01FF03FE, 0x00640000, 0x00020002});
    EXPECT_EQ(readVram(0, 100, 2, 2), (std::vector<uint16_t>{0x0101, 0x0202, 0x0303, 0x0404}));

    // A horizontal overlap moves cleanly: each row is read before it is written.
    writeVram(10, 50, 4, 1, {1, 2, 3, 4});
    gp0({0x80000000, 0x0032000A, 0x0032000B, 0x00010004});
    EXPECT_EQ(readVram(10, 50, 5, 1), (std::vector<uint16_t>{1, 1, 2, 3, 4}));

    // A downward overlap by one row repeats the first row, as a
    // top-to-bottom engine does.
    writeVram(20, 60, 1, 3, {7, 8, 9});
    gp0({0x80000000, 0x003C0014, 0x003D0014, 0x00030001});
    EXPECT_EQ(readVram(20, 60, 1, 4), (std::vector<uint16_t>{7, 7, 7, 7}));
}

TEST_F(GpuTransfer, LargestDownloadReadsEveryPixel)
{
    std::vector<uint16_t> pixels(1024 * 512);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    writeVram(0, 0, 1024, 512, pixels);
    EXPECT_EQ(readVram(0, 0, 1024, 512), pixels);
    EXPECT_EQ(vram(), pixels);
}

}  // namespace
