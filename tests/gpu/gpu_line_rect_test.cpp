// Lines, poly-lines and rectangles.
#include <set>

#include "gpu_harness.h"

namespace {

using Point = std::pair<int, int>;

class GpuLineRect : public GpuTest {
protected:
    // Compares the whole of VRAM, so stray pixels anywhere show up. A pixel that already held the
    // drawn colour does not count as changed, so callers need a background that differs from it.
    std::set<Point> drawn(const std::vector<uint32_t>& words)
    {
        const auto before = vram();
        gp0(words);
        const auto points = changed(before, vram());
        return {points.begin(), points.end()};
    }
};

TEST_F(GpuLineRect, LinesDrawBothEndPoints)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        std::set<Point> pixels;
    };
    // The last two span 1024 columns and 600 rows, over the limits of 1023 and 511, and such a
    // line is dropped whole, not clipped.
    const Case cases[] = {
        {"horizontal", {0x40FFFFFF, vertex(0, 0), vertex(3, 0)}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"diagonal, drawn backwards", {0x40FFFFFF, vertex(3, 3), vertex(0, 0)}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"single point", {0x40FFFFFF, vertex(7, 7), vertex(7, 7)}, {{7, 7}}},
        // Minor axis rounded half up: y = 0, .5, 1, 1.5, 2 -> 0, 1, 1, 2, 2.
        {"shallow", {0x40FFFFFF, vertex(0, 0), vertex(4, 2)}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {"too wide", {0x40FFFFFF, vertex(-512, 0), vertex(512, 0)}, {}},
        {"too tall", {0x40FFFFFF, vertex(0, -300), vertex(0, 300)}, {}},
    };
    for (const Case& c : cases) {
        // Without this, white pixels left by one case would hide those of the next.
        fillVram(0, 0, 16, 16, 0);
        EXPECT_EQ(drawn(c.words), c.pixels) << c.name;
    }
    // A tall line within the limit is drawn and clipped to the area.
    const auto tall = drawn({0x40FFFFFF, vertex(20, -100), vertex(20, 400)});
    // The line spans 500 rows, under the limit of 511. Rows -100 to -1 are clipped, which leaves 0
    // to 400.
    EXPECT_EQ(tall.size(), 401u);
}

TEST_F(GpuLineRect, GouraudLinesInterpolateAndPointsTakeTheFirstColour)
{
    // R from 0 to 255 over 4 steps: 0, 63, 127, 191, 255 (truncated).
    gp0({0x50000000, vertex(0, 0), 0x000000FF, vertex(4, 0)});
    // Eight bits become five by dropping the low three: 63 >> 3 = 7, 127 >> 3 = 15, 191 >> 3 = 23.
    EXPECT_EQ(readVram(0, 0, 5, 1), (std::vector<uint16_t>{0, 7, 15, 23, 31}));
    // Red then blue at the same point: there is no length to interpolate over, so the first colour
    // stands.
    gp0({0x500000FF, vertex(8, 8), 0x00FF0000, vertex(8, 8)});
    EXPECT_EQ(pixel(8, 8), rgb15(31, 0, 0));
}

TEST_F(GpuLineRect, FlatLinesAreDitheredWhenDitherIsOn)
{
    gp0({0xE1000200, 0x407F7F7F, vertex(0, 0), vertex(3, 0)});
    // The first dither row adds -4, 0, -3 and 1 to 127, giving 123, 127, 124 and 128. Only the
    // last reaches 16 after the shift by 3.
    EXPECT_EQ(readVram(0, 0, 4, 1), (std::vector<uint16_t>{rgb15(15, 15, 15), rgb15(15, 15, 15), rgb15(15, 15, 15),
                                                           rgb15(16, 16, 16)}));
}

TEST_F(GpuLineRect, PolyLinesEndWithATerminator)
{
    // Flat, three vertices, then a fill that must execute.
    auto pixels = drawn({0x48FFFFFF, vertex(0, 0), vertex(4, 0), vertex(4, 4), 0x55555555});
    EXPECT_EQ(pixels, (std::set<Point>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 4}}));
    // Fills 16 x 1 pixels at (0, 32) with red. Were the poly-line still open, these words would be
    // taken as more vertices and nothing would be filled.
    gp0({0x020000FF, 0x00200000, 0x00010010});
    EXPECT_EQ(pixel(0, 32), 0x001F);
    // The other terminator pattern, right after two vertices.
    fillVram(0, 0, 16, 16, 0);
    pixels = drawn({0x48FFFFFF, vertex(0, 0), vertex(4, 0), 0x50005000});
    EXPECT_EQ(pixels.size(), 5u);
    gp0({0x020000FF, 0x00200000, 0x00010010});
    // Gouraud: the terminator stands in the colour slot.
    fillVram(0, 0, 16, 16, 0);
    pixels = drawn({0x58FFFFFF, vertex(0, 0), 0x00FFFFFF, vertex(4, 0), 0x55555555});
    EXPECT_EQ(pixels.size(), 5u);
    // Bit 26 says the GPU is ready for a command word, so the poly-line has ended.
    EXPECT_EQ(status() & 0x04000000, 0x04000000u);
    gp0({0x020000FF, 0x00200000, 0x00010010});
    EXPECT_EQ(pixel(0, 32), 0x001F);
}

TEST_F(GpuLineRect, TheTerminatorIsNotCheckedBeforeTheThirdVertex)
{
    // 0x50005000 as the second vertex is the point (0x5000 -> 11 bits: 0, 0).
    const auto pixels = drawn({0x48FFFFFF, vertex(3, 0), 0x50005000, vertex(0, 3), 0x55555555});
    // A terminator recognised too early would end the command before the segment to (0, 3).
    EXPECT_TRUE(pixels.count({3, 0}));
    EXPECT_TRUE(pixels.count({0, 0}));
    EXPECT_TRUE(pixels.count({0, 3}));
}

TEST_F(GpuLineRect, PolyLineSegmentsShareTheirVertex)
{
    // Additive 8: the vertex between the segments is drawn by both.
    gp0({0xE1000020, 0x4A404040, vertex(0, 0), vertex(2, 0), vertex(2, 2), 0x55555555});
    // 0x40 >> 3 = 8 per pass, added to what is there, so the sums hold only over black. The shared
    // vertex gets two passes: 8 + 8 = 16.
    EXPECT_EQ(pixel(1, 0), rgb15(8, 8, 8));
    EXPECT_EQ(pixel(2, 0), rgb15(16, 16, 16));
    EXPECT_EQ(pixel(2, 1), rgb15(8, 8, 8));
}

TEST_F(GpuLineRect, GouraudPolyLineCarriesColoursPerVertex)
{
    // The first colour sits in the command word, and each later vertex is preceded by its own.
    gp0({0x580000FF, vertex(0, 0), 0x0000FF00, vertex(2, 0), 0x00FF0000, vertex(2, 2), 0x55555555});
    EXPECT_EQ(pixel(0, 0), rgb15(31, 0, 0));
    EXPECT_EQ(pixel(2, 0), rgb15(0, 31, 0));
    EXPECT_EQ(pixel(2, 2), rgb15(0, 0, 31));
}

TEST_F(GpuLineRect, RectangleSizes)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        int width, height;
    };
    // Width keeps 10 bits and height 9: 0x401 & 0x3FF = 1, 0x200 & 0x1FF = 0. A size of 0 draws
    // nothing, unlike in a VRAM transfer, where it means the maximum.
    const Case cases[] = {
        {"1 x 1", {0x68FFFFFF, vertex(2, 3)}, 1, 1},
        {"8 x 8", {0x70FFFFFF, vertex(2, 3)}, 8, 8},
        {"16 x 16", {0x78FFFFFF, vertex(2, 3)}, 16, 16},
        {"variable", {0x60FFFFFF, vertex(2, 3), 0x00050007}, 7, 5},
        {"width 0x400 masks to 0", {0x60FFFFFF, vertex(2, 3), 0x00050400}, 0, 0},
        {"width 0x401 is one column", {0x60FFFFFF, vertex(2, 3), 0x00050401}, 1, 5},
        {"height 0x200 masks to 0", {0x60FFFFFF, vertex(2, 3), 0x02000005}, 0, 0},
    };
    for (const Case& c : cases) {
        fillVram(0, 0, 32, 32, 0);
        // Stays empty when either side is 0, so those cases expect no change at all.
        std::set<Point> expected;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) expected.insert({2 + x, 3 + y});
        EXPECT_EQ(drawn(c.words), expected) << c.name;
    }
}

TEST_F(GpuLineRect, LargestRectangleIsClippedToTheArea)
{
    area(0, 0, 1023, 511);
    // The size word holds 511 rows and 1023 columns, the most its fields can carry, so column 1023
    // and row 511 are not reached.
    const auto pixels = drawn({0x60FFFFFF, vertex(0, 0), 0x01FF03FF});
    EXPECT_EQ(pixels.size(), 1023u * 511u);
}

TEST_F(GpuLineRect, TexturedRectanglesStepWrapAndFlip)
{
    std::vector<uint16_t> row(256);
    // Texels store u + 1 because a texel of 0 is transparent and would leave the old pixel in
    // place.
    for (int u = 0; u < 256; ++u) row[u] = static_cast<uint16_t>(1 + u);
    writeVram(512, 0, 256, 1, row);
    writeVram(512, 1, 256, 1, std::vector<uint16_t>(256, 0x7000));
    // Selects the 15-bit texture page at x = 8 * 64 = 512, where the rows were just written.
    gp0({0xE1000108});
    // 300 wide from U 250: u = 250 .. 255, 0, 1, ...
    gp0({0x65000000, vertex(0, 10), 0x000000FA, 0x0001012C});
    // U is 8 bits wide: column 5 samples 255, column 6 wraps to 0, and column 299 samples 549 %
    // 256 = 37.
    const auto wide = readVram(0, 10, 300, 1);
    EXPECT_EQ(wide[0], 251);
    EXPECT_EQ(wide[5], 256);
    EXPECT_EQ(wide[6], 1);
    EXPECT_EQ(wide[299], 1 + (250 + 299) % 256);
    // X flip: u decreases from U.
    gp0({0xE1001108, 0x65000000, vertex(0, 20), 0x0000000A, 0x00010004});
    // E1 bit 12 flips X, so U runs 10, 9, 8, 7.
    EXPECT_EQ(readVram(0, 20, 4, 1), (std::vector<uint16_t>{11, 10, 9, 8}));
    // Y flip: v decreases from V (row 1, then row 0 from V = 1).
    gp0({0xE1002108, 0x65000000, vertex(0, 30), 0x00000100, 0x00020001});
    EXPECT_EQ(readVram(0, 30, 1, 2), (std::vector<uint16_t>{0x7000, 1}));
    // Flips do not apply to polygons.
    gp0({0xE1003108, 0x2D000000, vertex(0, 40), 0x00000000, vertex(4, 40), 0x01080004, vertex(0, 41), 0x00000000,
         vertex(4, 41), 0x00000004});
    // Both flip bits are set, yet U still rises from 0. The 0x0108 in the second texture word sets
    // the page for a polygon, so it has to name the same page. The right edge at x = 4 is not
    // drawn.
    EXPECT_EQ(readVram(0, 40, 4, 1), (std::vector<uint16_t>{1, 2, 3, 4}));
}

TEST_F(GpuLineRect, ClippedRectangleKeepsItsTextureCoordinates)
{
    std::vector<uint16_t> row(256);
    for (int u = 0; u < 256; ++u) row[u] = static_cast<uint16_t>(1 + u);
    writeVram(512, 0, 256, 1, row);
    gp0({0xE1000108});
    area(0, 0, 1023, 511);
    // Starts at x = -5: the first visible column samples u = U + 5.
    gp0({0x65000000, vertex(-5, 0), 0x00000010, 0x00010008});
    // U starts at 0x10 = 16, so column 0 samples 16 + 5 = 21. Eight columns from -5 end at 2,
    // which leaves three visible.
    EXPECT_EQ(readVram(0, 0, 3, 1), (std::vector<uint16_t>{1 + 21, 1 + 22, 1 + 23}));
    // With an offset the corner moves.
    offset(100, 5);
    gp0({0x68FFFFFF, vertex(1, 1)});
    // The offset moves drawing only. VRAM reads keep absolute coordinates, so the pixel is looked
    // up at (1 + 100, 1 + 5).
    EXPECT_EQ(pixel(101, 6), 0x7FFF);
}

}  // namespace
