// The rasteriser's span path (rows of texels read first, then shaded eight
// pixels at a time) against its pixel-by-pixel pipeline: every primitive
// must leave VRAM exactly as the pixel path leaves it, including those that
// draw over their own texture page (which the span path hands to the pixel
// path) or their CLUT (whose palette both read once, before drawing) and
// spans that end at the last pixel of VRAM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "raster.h"
#include "sprite.h"
#include "texels.h"

namespace {

using namespace kivo::gpu;

// VRAM with a little of everything: textures of every depth, CLUTs, mask
// bits and transparent (zero) halfwords; a few such pictures, made once.
const Vram& pattern(uint32_t seed)
{
    static std::vector<std::unique_ptr<Vram>> made;
    while (made.size() <= seed) {
        std::mt19937 rng(static_cast<uint32_t>(made.size()) + 1);
        auto vram = std::make_unique<Vram>();
        for (int i = 0; i < VRAM_PIXELS; ++i) {
            uint16_t v = static_cast<uint16_t>(rng());
            if (rng() % 5 == 0) v = 0;
            if (rng() % 3 == 0) v &= 0x7FFF;
            vram->data()[i] = v;
        }
        made.push_back(std::move(vram));
    }
    return *made[seed];
}

struct Drawing {
    std::string what;
    DrawState state;
    Shading shading;
    std::vector<Vertex> vertices;   // three for a triangle, else a rectangle
    Rectangle rect;
};

void draw(Vram& vram, const Drawing& d, RasterPath path)
{
    if (d.vertices.size() == 3) {
        drawTriangle(vram, d.state, d.shading, d.vertices[0], d.vertices[1], d.vertices[2], path);
    } else {
        drawRectangle(vram, d.state, d.shading, d.rect, path);
    }
}

// Draws with both paths on the same VRAM; the first differing pixel fails.
void expectSamePixels(const Drawing& d, uint32_t seed = 0)
{
    auto spans = std::make_unique<Vram>(pattern(seed));
    auto pixels = std::make_unique<Vram>(pattern(seed));
    draw(*spans, d, RasterPath::Spans);
    draw(*pixels, d, RasterPath::Pixels);
    if (std::memcmp(spans->data(), pixels->data(), VRAM_PIXELS * sizeof(uint16_t)) == 0) return;
    int i = 0;
    while (spans->data()[i] == pixels->data()[i]) ++i;
    ADD_FAILURE() << d.what << ": (" << i % VRAM_WIDTH << ", " << i / VRAM_WIDTH << ") is " << std::hex
                  << spans->data()[i] << " by spans, " << pixels->data()[i] << " by pixels";
}

DrawState stateOf(uint32_t drawMode, uint32_t maskBits = 0, uint32_t window = 0)
{
    DrawState s;
    s.drawMode = drawMode;
    s.maskBits = maskBits;
    s.textureWindow = window;
    s.areaTopLeft = 0;
    s.areaBottomRight = 1023 | 511u << 10;
    return s;
}

Vertex at(int x, int y, int r, int g, int b, int u = 0, int v = 0) { return {x, y, r, g, b, u, v}; }

Shading shadingOf(bool textured, bool raw, bool semi, bool gouraud, bool dither, uint32_t clut = 0)
{
    Shading s;
    s.textured = textured;
    s.raw = raw;
    s.semi = semi;
    s.gouraud = gouraud;
    s.dither = dither;
    s.clut = clut;
    return s;
}

// Pages and CLUTs away from the triangles below (x 0-300, y 0-300) unless said otherwise.
constexpr uint32_t PAGE_4 = 8, PAGE_8 = 9 | 1 << 7, PAGE_15 = 10 | 2 << 7;
constexpr uint32_t CLUT_AWAY = 480 << 6 | 20;   // (320, 480)

// Moved right by dx, clear of pages that wrap round to the left edge.
std::vector<Vertex> bigTriangle(int dx = 0)
{
    return {at(3 + dx, 5, 200, 40, 90, 3, 250), at(290 + dx, 40, 20, 250, 128, 240, 7),
            at(60 + dx, 280, 128, 128, 255, 30, 120)};
}

TEST(GpuRaster, UntexturedTrianglesInEveryMode)
{
    for (uint32_t semiMode = 0; semiMode < 4; ++semiMode)
        for (int flags = 0; flags < 8; ++flags)
            for (uint32_t mask = 0; mask < 4; ++mask) {
                const bool semi = flags & 1, gouraud = flags & 2, dither = flags & 4;
                Drawing d{"untextured semi " + std::to_string(semi) + " mode " + std::to_string(semiMode) +
                              " gouraud " + std::to_string(gouraud) + " dither " + std::to_string(dither) + " mask " +
                              std::to_string(mask),
                          stateOf(semiMode << 5, mask), shadingOf(false, false, semi, gouraud, dither), bigTriangle(), {}};
                expectSamePixels(d);
            }
}

TEST(GpuRaster, TexturedTrianglesInEveryMode)
{
    for (uint32_t page : {PAGE_4, PAGE_8, PAGE_15})
        for (int flags = 0; flags < 32; ++flags) {
            const bool raw = flags & 1, semi = flags & 2, gouraud = flags & 4, dither = flags & 8, checked = flags & 16;
            for (uint32_t semiMode : {0u, 3u}) {
                Drawing d{"page " + std::to_string(page) + " flags " + std::to_string(flags) + " mode " +
                              std::to_string(semiMode),
                          stateOf(page | semiMode << 5, checked ? 3 : 1), shadingOf(true, raw, semi, gouraud, dither, CLUT_AWAY),
                          bigTriangle(), {}};
                expectSamePixels(d);
            }
        }
}

TEST(GpuRaster, WindowsWrapsAndVerticalGradients)
{
    const std::vector<Drawing> cases = {
        {"texture window", stateOf(PAGE_8, 0, 0x7 | 0x3 << 5 | 0x5 << 10 | 0x2 << 15),
         shadingOf(true, false, false, true, true, CLUT_AWAY), bigTriangle(), {}},
        {"8-bit page at the right edge of VRAM", stateOf(15 | 1 << 7), shadingOf(true, false, false, false, false, CLUT_AWAY),
         bigTriangle(100), {}},
        {"15-bit page at the right edge of VRAM", stateOf(14 | 2 << 7), shadingOf(true, true, false, false, false),
         bigTriangle(150), {}},
        {"8-bit CLUT wrapping at the right edge", stateOf(PAGE_8), shadingOf(true, false, false, false, true, 490 << 6 | 60),
         bigTriangle(), {}},
        {"vertical gradient, flat along each row", stateOf(1 << 9),
         shadingOf(false, false, false, true, true),
         {at(0, 0, 16, 28, 64), at(320, 0, 16, 28, 64), at(0, 130, 156, 76, 120)}, {}},
        {"vertical gradient, blended", stateOf(1 << 9 | 1 << 5, 2),
         shadingOf(false, false, true, true, true),
         {at(320, 0, 16, 28, 64), at(0, 130, 156, 76, 120), at(320, 130, 156, 76, 120)}, {}},
        {"texture depth 3 reads as 15-bit", stateOf(10 | 3 << 7), shadingOf(true, false, true, true, false), bigTriangle(), {}},
    };
    for (const Drawing& d : cases) expectSamePixels(d);
}

// The span path reads a row's texels before it writes them, so these go
// pixel by pixel; the results must show that order.
TEST(GpuRaster, TrianglesDrawingOverTheirOwnTexture)
{
    const std::vector<Drawing> cases = {
        {"over its 4-bit page", stateOf(0), shadingOf(true, false, false, true, false, CLUT_AWAY),
         {at(0, 0, 128, 128, 128, 0, 0), at(200, 10, 128, 128, 128, 250, 3), at(5, 200, 128, 128, 128, 8, 255)}, {}},
        {"over its 15-bit page, shifted", stateOf(2 << 7), shadingOf(true, true, false, false, false),
         {at(1, 0, 0, 0, 0, 0, 0), at(255, 0, 0, 0, 0, 254, 0), at(1, 200, 0, 0, 0, 0, 200)}, {}},
        {"over its CLUT", stateOf(PAGE_8), shadingOf(true, false, false, false, false, 100 << 6 | 2),
         {at(0, 90, 128, 128, 128, 0, 0), at(300, 95, 128, 128, 128, 255, 40), at(40, 120, 128, 128, 128, 30, 255)}, {}},
    };
    for (const Drawing& d : cases) expectSamePixels(d);
}

TEST(GpuRaster, RectanglesAndSprites)
{
    std::vector<Drawing> cases;
    for (uint32_t page : {PAGE_4, PAGE_8, PAGE_15, 0u})
        for (int flags = 0; flags < 16; ++flags) {
            const bool raw = flags & 1, semi = flags & 2, flip = flags & 4, checked = flags & 8;
            const uint32_t mode = (page ? page : PAGE_4) | (flip ? 3u << 12 : 0) | 1u << 5;
            for (int size : {1, 8, 16, 37}) {
                Rectangle r{30 + flags, 40 + size, size, size + 3, 200, 100, 50, 250, 7};
                cases.push_back({"rectangle page " + std::to_string(page) + " flags " + std::to_string(flags) + " size " +
                                     std::to_string(size),
                                 stateOf(mode, checked ? 2 : 1), shadingOf(page != 0, raw, semi, false, false, CLUT_AWAY),
                                 {}, r});
            }
        }
    cases.push_back({"rectangle over its page", stateOf(PAGE_15), shadingOf(true, true, false, false, false), {},
                     Rectangle{600, 5, 200, 60, 0, 0, 0, 3, 9}});
    for (const Drawing& d : cases) expectSamePixels(d);
}

// 4-bit sprites, whose rows are read eight texels at a time by byte
// shuffles where the CPU has them: every width up to two groups and past,
// starts of u that wrap within a group, both flips, clipping that starts a
// row at any column and texel, the texture window and the mask bits.
TEST(GpuRaster, FourBitSpriteRows)
{
    // Both flips and all mask bits, unclipped or clipped at an odd column
    // and two lines in; then one texture window.
    std::vector<std::pair<std::string, DrawState>> states;
    for (uint32_t flips = 0; flips < 4; ++flips)
        for (uint32_t clip : {0u, 37u}) {
            DrawState state = stateOf(PAGE_4 | 2u << 5 | flips << 12, flips);
            state.areaTopLeft = clip | (clip ? 42u : 0u) << 10;
            states.push_back({"flips " + std::to_string(flips) + " clip " + std::to_string(clip), state});
        }
    states.push_back({"texture window", stateOf(PAGE_4, 0, 0x3 | 0x1 << 5 | 0x2 << 10 | 0x1 << 15)});
    const int widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 64, 255, 300};
    const uint32_t starts[] = {0, 1, 6, 7, 8, 121, 248, 249, 250, 255};
    for (const auto& [what, state] : states)
        for (int width : widths)
            for (uint32_t u : starts)
                for (int semi = 0; semi < 2; ++semi) {
                    const Rectangle r{33 + static_cast<int>(u % 5), 40, width, 9, 128, 90, 200, u, 250};
                    expectSamePixels({what + " width " + std::to_string(width) + " u " + std::to_string(u) +
                                          (semi ? " semi" : ""),
                                      state, shadingOf(true, semi == 1, semi == 1, false, false, CLUT_AWAY), {}, r});
                }
}

// Untextured rectangles blended half and half, which are averaged on
// whole pixels: colours whose low bits the cut drops, every width up to two
// groups and past, odd starts, the mask bits and a clipped drawing area.
TEST(GpuRaster, AveragedRectangles)
{
    const int colours[][3] = {{255, 255, 255}, {7, 15, 249}, {128, 0, 66}, {0, 0, 0}};
    for (uint32_t mask = 0; mask < 4; ++mask)
        for (int width = 1; width <= 19; ++width)
            for (int x : {0, 3, 1017})
                for (const auto& c : colours) {
                    DrawState state = stateOf(0, mask);
                    if (x == 3) state.areaTopLeft = 5 | 2u << 10;
                    const Rectangle r{x, 0, width == 19 ? 300 : width, 6, c[0], c[1], c[2], 0, 0};
                    expectSamePixels({"mask " + std::to_string(mask) + " width " + std::to_string(r.width) + " x " +
                                          std::to_string(x) + " colour " + std::to_string(c[1]),
                                      state, shadingOf(false, false, true, false, false), {}, r},
                                     mask);
                }
}

#if defined(__SSE2__)
// The shuffled groups against the texel reads of the plain path, at every
// u either way where a group may take them.
TEST(GpuRaster, FourBitGroupsMatchTexelReads)
{
    if (!hasByteShuffles()) GTEST_SKIP() << "no SSSE3";
    Vram vram = pattern(1);
    const PixelSetup setup(vram, stateOf(PAGE_4 | 1 << 4), vram.line(500) + 48);
    const TexelSource<TexMode::Clut4, true> source(setup);
    const Clut4Shuffle shuffle(setup.palette);
    const auto* page = reinterpret_cast<const uint8_t*>(setup.vram + setup.pageY * VRAM_WIDTH) + setup.pageX * 2;
    const auto* end = reinterpret_cast<const uint8_t*>(setup.vram + VRAM_PIXELS);
    for (uint32_t v : {0u, 131u, 255u})
        for (int flipped = 0; flipped < 2; ++flipped)
            for (uint32_t u = 0; u < 256; ++u) {
                const uint8_t* line = page + v * (VRAM_WIDTH * 2);
                if (!Clut4Shuffle::fits(line, end, u, 8, flipped)) continue;
                alignas(16) uint16_t texels[8];
                shuffle.group(line, u, flipped, texels);
                for (uint32_t k = 0; k < 8; ++k) {
                    const uint32_t at = flipped ? u - k : u + k;
                    ASSERT_EQ(texels[k], source.at(at, v)) << "u " << u << " v " << v << " lane " << k
                                                           << (flipped ? " flipped" : "");
                }
            }
}
#endif

// Rows that end at the last halfwords of VRAM, where a group of eight
// would pass the end of memory.
TEST(GpuRaster, SpansEndingAtTheEndOfVram)
{
    for (int width : {1, 3, 7, 8, 9, 13}) {
        expectSamePixels({"triangle " + std::to_string(width), stateOf(PAGE_15 | 1 << 5),
                          shadingOf(true, false, true, true, true),
                          {at(1023 - width, 498, 10, 20, 30, 0, 0), at(1023, 512, 200, 20, 30, 9, 9),
                           at(1023 - width, 512, 90, 90, 90, 0, 40)},
                          {}});
        expectSamePixels({"rectangle " + std::to_string(width), stateOf(PAGE_4), shadingOf(true, false, false, false, false, CLUT_AWAY),
                          {}, Rectangle{1024 - width, 508, width, 4, 128, 128, 128, 0, 0}});
    }
}

// Random environments and primitives anywhere in VRAM, for the cases no
// table lists.
TEST(GpuRaster, RandomPrimitives)
{
    std::mt19937 rng(2024);
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    for (int i = 0; i < 2000; ++i) {
        Drawing d;
        d.what = "random primitive " + std::to_string(i);
        d.state.drawMode = rng() & 0x3FFF;
        d.state.textureWindow = below(3) == 0 ? rng() & 0xFFFFF : 0;
        d.state.areaTopLeft = below(2) ? 0 : (below(1024) | below(512) << 10);
        d.state.areaBottomRight = below(2) ? (1023 | 511u << 10) : (below(1024) | below(512) << 10);
        d.state.maskBits = below(4);
        d.shading = shadingOf(below(3) != 0, below(3) == 0, below(3) == 0, below(2), below(2), rng() & 0x7FFF);
        const int scale = below(4) == 0 ? 1100 : below(2) ? 300 : 40;
        const int cx = static_cast<int>(below(1024)), cy = static_cast<int>(below(512));
        auto corner = [&] {
            return at(signExtend11(static_cast<uint32_t>(cx + static_cast<int>(below(2 * scale + 1)) - scale)),
                      signExtend11(static_cast<uint32_t>(cy + static_cast<int>(below(2 * scale + 1)) - scale)),
                      static_cast<int>(below(256)), static_cast<int>(below(256)), static_cast<int>(below(256)),
                      static_cast<int>(below(256)), static_cast<int>(below(256)));
        };
        if (below(4) == 0) {
            d.rect = {cx, cy, static_cast<int>(below(2) ? 1 + below(64) : below(1024)), static_cast<int>(1 + below(64)),
                      static_cast<int>(below(256)), static_cast<int>(below(256)), static_cast<int>(below(256)), below(256),
                      below(256)};
            d.shading.gouraud = d.shading.dither = false;
        } else {
            d.vertices = {corner(), corner(), corner()};
        }
        expectSamePixels(d, static_cast<uint32_t>(i % 4));
        if (HasFailure()) return;
    }
}

}  // namespace

namespace {

// Whether pixel (x, y) is inside triangle a, b, c by the fill rule, tested
// on its own: counter-clockwise on screen (y down), an edge going up
// includes the pixels on it, one going down excludes them, a horizontal
// edge limits the rows (the top one included, the bottom one not).
bool insideByRule(const Vertex& a, const Vertex& b, const Vertex& c, int x, int y)
{
    const Vertex* v[3] = {&a, &b, &c};
    const int64_t area = int64_t{b.x - a.x} * (c.y - a.y) - int64_t{b.y - a.y} * (c.x - a.x);
    if (area < 0) std::swap(v[1], v[2]);
    if (y < std::min({a.y, b.y, c.y}) || y >= std::max({a.y, b.y, c.y})) return false;
    for (int i = 0; i < 3; ++i) {
        const Vertex &p = *v[i], &q = *v[(i + 1) % 3];
        const int64_t dx = q.x - p.x, dy = q.y - p.y;
        const int64_t side = dx * (y - p.y) - dy * (x - p.x);   // > 0: left of the edge's direction
        if (dy < 0 && side < 0) return false;
        if (dy > 0 && side <= 0) return false;
    }
    return true;
}

}  // namespace

// The rows' edges are walked step by step; the pixels covered must be those
// the rule gives pixel by pixel, up to the largest spans, by both paths.
TEST(GpuRaster, TrianglesCoverWhatTheFillRuleGives)
{
    std::mt19937 rng(77);
    auto below = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    for (int i = 0; i < 60; ++i) {
        const bool huge = i % 3 == 0;
        const int w = huge ? 1023 : 1 + below(300), h = huge ? 511 : 1 + below(200);
        const int x0 = below(1024 - w), y0 = below(512 - h);
        auto corner = [&](int k) {
            // One corner of the box each for the first two, the third anywhere in it.
            const int x = k == 0 ? x0 : k == 1 ? x0 + w : x0 + below(w + 1);
            const int y = k == 0 ? y0 + below(h + 1) : k == 1 ? y0 + below(h + 1) : (below(2) ? y0 : y0 + h);
            return at(x, y, 255, 255, 255);
        };
        const Vertex a = corner(0), b = corner(1), c = corner(2);
        for (bool gouraud : {false, true}) {
            auto vram = std::make_unique<Vram>();
            const int pixels = drawTriangle(*vram, stateOf(0), shadingOf(false, false, false, gouraud, false), a, b, c);
            // Inside the box pixel by pixel; outside it nothing is drawn.
            int expected = 0;
            for (int y = y0; y <= y0 + h; ++y)
                for (int x = x0; x <= x0 + w; ++x) {
                    const bool inside = insideByRule(a, b, c, x, y);
                    expected += inside;
                    ASSERT_EQ(vram->at(x, y), inside ? 0x7FFF : 0)
                        << "triangle " << i << " gouraud " << gouraud << " at (" << x << ", " << y << ")";
                }
            EXPECT_EQ(pixels, expected) << "triangle " << i;
            EXPECT_EQ(std::count(vram->data(), vram->data() + VRAM_PIXELS, uint16_t{0x7FFF}), expected)
                << "triangle " << i;
        }
    }
}
