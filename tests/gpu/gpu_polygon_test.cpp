// Polygons: the top-left fill rule, size limits, clipping, the quad split,
// gouraud and texture coordinate interpolation, dithering.
#include <algorithm>
#include <set>

#include "gpu_harness.h"

namespace {

using Point = std::pair<int, int>;

class GpuPolygon : public GpuTest {
protected:
    // The pixels a primitive writes into a black VRAM.
    std::set<Point> drawn(const std::vector<uint32_t>& words)
    {
        const auto before = vram();
        gp0(words);
        const auto points = changed(before, vram());
        return {points.begin(), points.end()};
    }
};

std::set<Point> rows(std::initializer_list<std::pair<int, std::pair<int, int>>> spans)
{
    std::set<Point> points;
    for (const auto& [y, xs] : spans)
        for (int x = xs.first; x <= xs.second; ++x) points.insert({x, y});
    return points;
}

std::vector<uint32_t> flatTriangle(Point a, Point b, Point c)
{
    return {0x20FFFFFF, vertex(a.first, a.second), vertex(b.first, b.second), vertex(c.first, c.second)};
}

std::vector<uint32_t> flatQuad(Point a, Point b, Point c, Point d)
{
    return {0x28FFFFFF, vertex(a.first, a.second), vertex(b.first, b.second), vertex(c.first, c.second),
            vertex(d.first, d.second)};
}

TEST_F(GpuPolygon, CoverageFollowsTheTopLeftRule)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        std::set<Point> pixels;
    };
    const Case cases[] = {
        // Top and left edges are drawn, the hypotenuse (a right edge) not.
        {"top-left half", flatTriangle({0, 0}, {4, 0}, {0, 4}),
         rows({{0, {0, 3}}, {1, {0, 2}}, {2, {0, 1}}, {3, {0, 0}}})},
        // The bottom edge is not drawn, nor the diagonal right edge.
        {"bottom-left half", flatTriangle({0, 0}, {4, 4}, {0, 4}), rows({{1, {0, 0}}, {2, {0, 1}}, {3, {0, 2}}})},
        {"vertex order does not matter", flatTriangle({0, 4}, {4, 4}, {0, 0}),
         rows({{1, {0, 0}}, {2, {0, 1}}, {3, {0, 2}}})},
        {"square quad", flatQuad({0, 0}, {4, 0}, {0, 4}, {4, 4}), rows({{0, {0, 3}}, {1, {0, 3}}, {2, {0, 3}}, {3, {0, 3}}})},
        {"degenerate", flatTriangle({5, 5}, {5, 5}, {9, 5}), {}},
        {"collinear", flatTriangle({0, 0}, {2, 2}, {4, 4}), {}},
    };
    for (const Case& c : cases) {
        fillVram(0, 0, 16, 16, 0);
        EXPECT_EQ(drawn(c.words), c.pixels) << c.name;
    }
}

TEST_F(GpuPolygon, QuadHalvesNeverDrawAPixelTwice)
{
    // Additive blending (mode 1) of 8 on black: a pixel drawn twice would be 16.
    gp0({0xE1000020});
    gp0({0x2A404040, vertex(0, 0), vertex(4, 0), vertex(0, 4), vertex(4, 4)});
    const auto pixels = readVram(0, 0, 5, 5);
    for (uint16_t p : pixels) EXPECT_TRUE(p == 0 || p == rgb15(8, 8, 8)) << std::hex << p;
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), rgb15(8, 8, 8)), 16);
}

TEST_F(GpuPolygon, SizeLimitsSkipOversizedTriangles)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        bool drawn;
    };
    const Case cases[] = {
        {"span 1023", flatTriangle({-512, 0}, {511, 0}, {0, 8}), true},
        {"span 1024", flatTriangle({-512, 0}, {512, 0}, {0, 8}), false},
        {"height 511", flatTriangle({0, 0}, {8, 0}, {0, 511}), true},
        {"height 512", flatTriangle({0, 0}, {8, 0}, {0, 512}), false},
        // Quad vertices 1 and 4 are never compared.
        {"quad 1-4 far apart", flatQuad({-600, 0}, {0, 0}, {0, 8}, {600, 8}), true},
    };
    for (const Case& c : cases) {
        fillVram(0, 0, 1024, 512, 0);
        EXPECT_EQ(!drawn(c.words).empty(), c.drawn) << c.name;
    }
}

TEST_F(GpuPolygon, OnlyTheOversizedHalfOfAQuadIsSkipped)
{
    // Triangle 1-2-3 spans 1100 horizontally; 2-3-4, (100,0) (100,8) (108,8),
    // is the lower left half of an 8 x 8 square without its diagonal.
    const auto pixels = drawn(flatQuad({-1000, 0}, {100, 0}, {100, 8}, {108, 8}));
    EXPECT_EQ(pixels, rows({{1, {100, 100}}, {2, {100, 101}}, {3, {100, 102}}, {4, {100, 103}}, {5, {100, 104}},
                            {6, {100, 105}}, {7, {100, 106}}}));
}

TEST_F(GpuPolygon, OffsetMovesAndAreaClips)
{
    offset(100, 50);
    EXPECT_EQ(drawn(flatTriangle({0, 0}, {2, 0}, {0, 2})), (std::set<Point>{{100, 50}, {101, 50}, {100, 51}}));
    offset(0, 0);
    area(10, 10, 12, 12);
    EXPECT_EQ(drawn(flatTriangle({0, 0}, {100, 0}, {0, 100})), rows({{10, {10, 12}}, {11, {10, 12}}, {12, {10, 12}}}));
    area(20, 20, 10, 10);   // corners crossed: empty
    EXPECT_TRUE(drawn(flatTriangle({0, 0}, {100, 0}, {0, 100})).empty());
    // After GP1(00h) the area is the single pixel (0, 0).
    gp1(0x00000000);
    EXPECT_EQ(drawn(flatTriangle({0, 0}, {100, 0}, {0, 100})), (std::set<Point>{{0, 0}}));
}

TEST_F(GpuPolygon, VertexPlusOffsetKeepsToElevenBits)
{
    // x 1000 + offset 100 = 1100, which wraps to -948: the triangle lands
    // left of VRAM and nothing is drawn; y likewise.
    offset(100, 0);
    EXPECT_TRUE(drawn(flatTriangle({1000, 0}, {1010, 0}, {1000, 10})).empty());
    // Field values wrap too: x = 1025 arrives as -1023.
    offset(1030, 0);
    EXPECT_EQ(drawn(flatTriangle({1025, 0}, {1027, 0}, {1025, 2})), (std::set<Point>{{7, 0}, {8, 0}, {7, 1}}));
}

TEST_F(GpuPolygon, GouraudCornersAndInterpolation)
{
    // R = 16x, G = 16y, B = 248 - 31(x + y) over the triangle (0,0) (8,0) (0,8).
    gp0({0x30F80000, vertex(0, 0), 0x00000080, vertex(8, 0), 0x00008000, vertex(0, 8)});
    const auto pixels = readVram(0, 0, 9, 9);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 9; ++x) {
            const uint16_t expected =
                x + y < 8 ? rgb15(2 * x, 2 * y, static_cast<uint32_t>(248 - 31 * (x + y)) >> 3) : 0;
            EXPECT_EQ(pixels[y * 9 + x], expected) << x << "," << y;
        }
    }
}

TEST_F(GpuPolygon, InterpolationTruncatesTowardsMinusInfinity)
{
    // R over (0,0)=0 (3,0)=239 (0,3)=0: at x = 1 exactly 79.67 -> 79 (5-bit 9,
    // where rounding would give 10); at x = 2 159.33 -> 159 (19).
    gp0({0x30000000, vertex(0, 0), 0x000000EF, vertex(3, 0), 0x00000000, vertex(0, 3)});
    EXPECT_EQ(readVram(0, 0, 3, 1), (std::vector<uint16_t>{0, 9, 19}));
}

TEST_F(GpuPolygon, QuadSplitsAlongTheSecondAndThirdVertex)
{
    // Only vertex 4 is red: triangle 1-2-3 is black, and in 2-3-4
    // R = 255 (x + y - 4) / 4; at (3,3) 127.5 -> 127 (15).
    gp0({0x38000000, vertex(0, 0), 0x00000000, vertex(4, 0), 0x00000000, vertex(0, 4), 0x000000FF, vertex(4, 4)});
    const auto pixels = readVram(0, 0, 4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int r = x + y < 4 ? 0 : 255 * (x + y - 4) / 4;
            EXPECT_EQ(pixels[y * 4 + x], rgb15(static_cast<uint32_t>(r) >> 3, 0, 0)) << x << "," << y;
        }
    }
}

TEST_F(GpuPolygon, TexturedQuadSamplesEachTexelOnce)
{
    // A 64 x 64 15-bit texture at (512, 0), texel (u, v) = 1 + u + 64 v,
    // mapped texel for texel onto (0..63, 0..63): U 0..64 across x 0..64.
    std::vector<uint16_t> texture(64 * 64);
    for (int i = 0; i < 64 * 64; ++i) texture[i] = static_cast<uint16_t>(1 + i);
    writeVram(512, 0, 64, 64, texture);
    // Raw texture, page attribute 0x108: page X 8 (x 512), 15-bit.
    gp0({0x2D000000, vertex(0, 0), 0x00000000, vertex(64, 0), 0x01080040, vertex(0, 64), 0x00004000, vertex(64, 64),
         0x00004040});
    EXPECT_EQ(readVram(0, 0, 64, 64), texture);
    EXPECT_EQ(pixel(64, 0), 0);
    EXPECT_EQ(pixel(0, 64), 0);
}

TEST_F(GpuPolygon, DitherAppliesToGouraudAndModulatedPolygonsOnly)
{
    struct Case {
        uint32_t colour;
        uint32_t r00, r10, r30, r01, r11;
    };
    // Red channel at (0,0) (1,0) (3,0) (0,1) (1,1) with the 4 x 4 matrix:
    // offsets -4, 0, +1, +2, -2.
    const Case cases[] = {
        {0x7F, 15, 15, 16, 16, 15},
        {0xFF, 31, 31, 31, 31, 31},   // saturates at 255 before the cut
        {0x00, 0, 0, 0, 0, 0},        // and at 0
    };
    gp0({0xE1000200});
    for (const Case& c : cases) {
        const uint32_t colour = c.colour * 0x010101;
        gp0({0x30000000 | colour, vertex(0, 0), colour, vertex(8, 0), colour, vertex(0, 8)});
        const auto p = readVram(0, 0, 4, 2);
        EXPECT_EQ(p[0] & 0x1F, c.r00) << c.colour;
        EXPECT_EQ(p[1] & 0x1F, c.r10) << c.colour;
        EXPECT_EQ(p[3] & 0x1F, c.r30) << c.colour;
        EXPECT_EQ(p[4] & 0x1F, c.r01) << c.colour;
        EXPECT_EQ(p[5] & 0x1F, c.r11) << c.colour;
    }
    // Flat untextured polygons and rectangles are never dithered: 0x7F -> 15.
    gp0({0x207F7F7F, vertex(0, 0), vertex(8, 0), vertex(0, 8)});
    for (uint16_t p : readVram(0, 0, 4, 2)) EXPECT_EQ(p, rgb15(15, 15, 15));
    gp0({0x607F7F7F, vertex(0, 0), 0x00020004});
    for (uint16_t p : readVram(0, 0, 4, 2)) EXPECT_EQ(p, rgb15(15, 15, 15));
}

TEST_F(GpuPolygon, DitheredTextureGetsOffsetsEvenAtNeutralColour)
{
    // Texel 16 at colour 0x80 is 128 on the 8-bit scale: -4 at (0,0) gives
    // 124 (15), +1 at (3,0) gives 129 (16).
    writeVram(512, 0, 4, 1, std::vector<uint16_t>(4, rgb15(16, 16, 16)));
    gp0({0xE1000200});
    gp0({0x2C808080, vertex(0, 0), 0x00000000, vertex(8, 0), 0x01080008, vertex(0, 8), 0x00000800, vertex(8, 8),
         0x00000808});
    // Page 0x108 also leaves dither on (page attributes do not touch bit 9).
    EXPECT_EQ(readVram(0, 0, 4, 1), (std::vector<uint16_t>{rgb15(15, 15, 15), rgb15(16, 16, 16), rgb15(15, 15, 15),
                                                           rgb15(16, 16, 16)}));
    // Raw texture: no dithering.
    gp0({0x2D808080, vertex(0, 0), 0x00000000, vertex(8, 0), 0x01080008, vertex(0, 8), 0x00000800, vertex(8, 8),
         0x00000808});
    EXPECT_EQ(readVram(0, 0, 4, 1), std::vector<uint16_t>(4, rgb15(16, 16, 16)));
}

}  // namespace
