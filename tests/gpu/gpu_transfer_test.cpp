// Transfers at their extremes, where a guest program would take long or
// could not see everything: the exact set of pixels each fill writes over
// the whole VRAM, uploads of every masked size up to 1023 x 511, and the
// largest download. The other transfer cases run on the machine
// (guest/tests/gpu/gpu_transfers.c).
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

TEST_F(GpuTransfer, LargestDownloadReadsEveryPixel)
{
    std::vector<uint16_t> pixels(1024 * 512);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    writeVram(0, 0, 1024, 512, pixels);
    EXPECT_EQ(readVram(0, 0, 1024, 512), pixels);
    EXPECT_EQ(vram(), pixels);
}

}  // namespace
