// The per-pixel pipeline: texture depths with their CLUTs, the texture
// window, modulation, the four semi-transparency modes and the mask bit.
#include "gpu_harness.h"

namespace {

class GpuPixel : public GpuTest {
protected:
    // A raw-textured 1 x 1 rectangle at (x, y) sampling (u, v) of the
    // current draw mode's page, with a CLUT attribute.
    void sample(int x, int y, uint32_t u, uint32_t v, uint32_t clut = 0)
    {
        gp0({0x6D000000, vertex(x, y), clut << 16 | v << 8 | u});
    }
};

TEST_F(GpuPixel, FourBitTexelsIndexTheirClut)
{
    // CLUT attribute 0x7802: x = 2 * 16 = 32, y = 0x1E0 = 480.
    writeVram(32, 480, 4, 1, {0x1111, 0x2222, 0x3333, 0x4444});
    writeVram(0, 0, 1, 1, {0x3210});   // u 0..3 hold indexes 0, 1, 2, 3 from the lowest nibble
    gp0({0xE1000000});                 // page 0, 4-bit
    for (uint32_t u = 0; u < 4; ++u) sample(100 + static_cast<int>(u), 100, u, 0, 0x7802);
    EXPECT_EQ(readVram(100, 100, 4, 1), (std::vector<uint16_t>{0x1111, 0x2222, 0x3333, 0x4444}));
}

TEST_F(GpuPixel, EightBitTexelsUseTheHighByteForOddU)
{
    // Page attribute 0x0BA: x 10 * 64 = 640, y 256, mode 1, 8-bit. u 5 reads
    // the high byte of halfword (642, 256).
    writeVram(642, 256, 1, 1, {0x2A05});
    writeVram(0, 300, 256, 1, [] {
        std::vector<uint16_t> clut(256);
        for (int i = 0; i < 256; ++i) clut[i] = static_cast<uint16_t>(0x100 + i);
        return clut;
    }());
    gp0({0xE10000BA});
    const uint32_t clut = 300 << 6;   // x 0, y 300
    sample(10, 10, 5, 0, clut);
    sample(11, 10, 4, 0, clut);
    EXPECT_EQ(readVram(10, 10, 2, 1), (std::vector<uint16_t>{0x12A, 0x105}));
}

TEST_F(GpuPixel, DirectTexelsWrapAtTheRightEdgeOfVram)
{
    // Page X 15 is x 960; u 100 reads x (960 + 100) & 1023 = 36.
    writeVram(36, 0, 1, 1, {0x5555});
    gp0({0xE100010F});
    sample(10, 10, 100, 0);
    EXPECT_EQ(pixel(10, 10), 0x5555);
}

TEST_F(GpuPixel, TextureWindowRepeatsASubRectangle)
{
    // Mask X 0x1E, offset X 4: u' = (u & 0x0F) | 0x20, so 5 -> 37, 21 -> 37,
    // 200 -> 40. Mask Y 0x1C, offset Y 0x0C: v' = (v & 0x1F) | 0x60.
    std::vector<uint16_t> row(256);
    for (int u = 0; u < 256; ++u) row[u] = static_cast<uint16_t>(1 + u);
    writeVram(512, 0x60 + 3, 256, 1, row);
    gp0({0xE1000108, 0xE2000000 | 0x0C << 15 | 4 << 10 | 0x1C << 5 | 0x1E});
    const struct {
        uint32_t u, expected;
    } cases[] = {{5, 38}, {21, 38}, {200, 41}, {0x2F, 48}};
    for (const auto& c : cases) {
        sample(0, 0, c.u, 3 + 0x80);   // v 0x83 -> (0x83 & 0x1F) | 0x60 = 0x63
        EXPECT_EQ(pixel(0, 0), c.expected) << c.u;
    }
}

TEST_F(GpuPixel, TransparentTexelsAreNeverDrawn)
{
    fillVram(0, 0, 4, 1, 0x1234);
    writeVram(512, 0, 2, 1, {0x0000, 0x8000});
    gp0({0xE1000108});
    sample(0, 0, 0, 0);   // 0x0000: not written, even raw and opaque
    sample(1, 0, 1, 0);   // 0x8000 with an opaque command: opaque black with bit 15
    EXPECT_EQ(readVram(0, 0, 2, 1), (std::vector<uint16_t>{0x1234, 0x8000}));
    // A CLUT entry of 0 hides the texel in 4-bit mode, whatever the index.
    writeVram(0, 400, 16, 1, std::vector<uint16_t>(16, 0));
    writeVram(0, 0, 1, 1, {0x1111});
    gp0({0xE1000000});
    fillVram(50, 50, 1, 1, 0x4321);
    sample(50, 50, 0, 0, 400 << 6);
    EXPECT_EQ(pixel(50, 50), 0x4321);
}

TEST_F(GpuPixel, ModulationScalesTexelsByTheColour)
{
    struct Case {
        uint32_t texel, colour, expected;
    };
    const Case cases[] = {
        {16, 0x80, 16},   // 0x80 leaves the texel as it is
        {16, 0xFF, 31},   // 16 * 255 >> 7 = 31
        {16, 0x40, 8},
        {31, 0xFF, 31},   // saturated
        {31, 0x00, 0},
    };
    gp0({0xE1000108});
    for (const Case& c : cases) {
        writeVram(512, 0, 1, 1, {rgb15(c.texel, c.texel, c.texel)});
        gp0({0x6C000000 | c.colour * 0x010101, vertex(0, 0), 0x00000000});
        EXPECT_EQ(pixel(0, 0), rgb15(c.expected, c.expected, c.expected)) << c.texel << " x " << c.colour;
    }
    // Modulation keeps the texel's bit 15.
    writeVram(512, 0, 1, 1, {rgb15(16, 16, 16, 1)});
    gp0({0x6C404040, vertex(0, 0), 0x00000000});
    EXPECT_EQ(pixel(0, 0), rgb15(8, 8, 8, 1));
}

TEST_F(GpuPixel, SemiTransparencyModesOnAKnownBackground)
{
    // Back (20, 10, 31), front (16, 20, 8) given as 8-bit 128, 160, 64.
    struct Case {
        uint32_t mode;
        uint16_t expected;
    };
    const Case cases[] = {
        {0, rgb15(18, 15, 19)},   // B/2 + F/2
        {1, rgb15(31, 30, 31)},   // B + F, saturated
        {2, rgb15(4, 0, 23)},     // B - F, saturated at 0
        {3, rgb15(24, 15, 31)},   // B + F/4
    };
    for (const Case& c : cases) {
        fillVram(0, 0, 2, 1, rgb15(20, 10, 31, 1));   // the back's bit 15 plays no part
        gp0({0xE1000000 | c.mode << 5});
        gp0({0x6A40A080, vertex(1, 0)});              // semi-transparent 1 x 1
        EXPECT_EQ(pixel(1, 0), c.expected) << "mode " << c.mode;
    }
}

TEST_F(GpuPixel, TexelBit15DecidesSemiTransparency)
{
    gp0({0xE1000108 | 1 << 5});   // additive
    writeVram(512, 0, 2, 1, {rgb15(4, 4, 4, 0), rgb15(4, 4, 4, 1)});
    struct Case {
        uint32_t command;
        uint32_t u;
        uint16_t expected;
    };
    const Case cases[] = {
        {0x6D, 0, rgb15(4, 4, 4, 0)},    // opaque command
        {0x6D, 1, rgb15(4, 4, 4, 1)},    // opaque command, bit 15 only marks the pixel
        {0x6F, 0, rgb15(4, 4, 4, 0)},    // semi command, texel bit 15 clear: opaque
        {0x6F, 1, rgb15(14, 14, 14, 1)}, // semi command, texel bit 15 set: 10 + 4
    };
    for (const Case& c : cases) {
        fillVram(0, 0, 1, 1, rgb15(10, 10, 10));
        gp0({c.command << 24, vertex(0, 0), c.u});
        EXPECT_EQ(pixel(0, 0), c.expected) << std::hex << c.command << " u " << c.u;
    }
}

TEST_F(GpuPixel, MaskBitSetAndCheck)
{
    struct Case {
        const char* name;
        uint32_t e6;
        uint16_t before;
        std::vector<uint32_t> words;
        uint16_t expected;
    };
    const std::vector<uint32_t> redTriangle = {0x200000FF, vertex(0, 0), vertex(2, 0), vertex(0, 2)};
    const Case cases[] = {
        {"check, masked destination", 2, 0x8421, redTriangle, 0x8421},
        {"check, open destination", 2, 0x0421, redTriangle, 0x001F},
        {"set, untextured", 1, 0x0000, redTriangle, 0x801F},
        {"neither, raw texel with bit 15", 0, 0x0000, {0x6D000000, vertex(0, 0), 0x00000000}, 0x8421},
        {"set and check on a masked pixel", 3, 0x8000, redTriangle, 0x8000},
        {"line with set", 1, 0x0000, {0x400000FF, vertex(0, 0), vertex(1, 0)}, 0x801F},
        {"rectangle with check", 2, 0xFFFF, {0x680000FF, vertex(0, 0)}, 0xFFFF},
    };
    for (const Case& c : cases) {
        gp0({0xE6000000});
        writeVram(512, 0, 1, 1, {0x8421});
        fillVram(0, 0, 1, 1, c.before);
        gp0({0xE1000108, 0xE6000000 | c.e6});
        gp0(c.words);
        EXPECT_EQ(pixel(0, 0), c.expected) << c.name;
    }
}

}  // namespace
