/* The per-pixel pipeline on the console: texture depths and CLUTs, the
   texture window, transparent texels, modulation, the four
   semi-transparency modes with texel bit 15, and the mask bit. */
#include "gpu_util.h"

/* A raw-textured 1 x 1 rectangle at (x, y) sampling (u, v). */
static void sample(int x, int y, uint32_t u, uint32_t v, uint32_t clut)
{
    GT(0x6D000000, gt_vertex(x, y), clut << 16 | v << 8 | u);
}

static void test_clut4(void)
{
    /* CLUT attribute 0x7802: x 2 * 16 = 32, y 0x1E0 = 480. Halfword 0x3210 at
       the page origin holds indexes 0, 1, 2, 3 from its lowest nibble. */
    const uint16_t clut[4] = {0x1111, 0x2222, 0x3333, 0x4444};
    gt_write(32, 480, 4, 1, clut);
    const uint16_t texels[1] = {0x3210};
    gt_write(0, 0, 1, 1, texels);
    GT(0xE1000000);
    for (uint32_t u = 0; u < 4; u++) sample(100 + (int)u, 100, u, 0, 0x7802);
    gt_expect_region("4-bit texels through the CLUT", 100, 100, 4, 1, clut);
    /* A CLUT entry of 0 hides the texel, whatever its index. */
    static const uint16_t zeros[16];
    gt_write(0, 400, 16, 1, zeros);
    gt_fill(104, 100, 1, 1, 0x4321);
    sample(104, 100, 1, 0, 400 << 6);
    gt_expect_pixel("CLUT entry 0 is transparent", 104, 100, 0x4321);
}

static void test_clut8(void)
{
    /* Page 0x0BA: x 10 * 64 = 640, y 256, 8-bit. u 5 reads the high byte of
       halfword (642, 256), u 4 its low byte. */
    const uint16_t texels[1] = {0x2A05};
    gt_write(642, 256, 1, 1, texels);
    static uint16_t clut[256];
    for (int i = 0; i < 256; i++) clut[i] = (uint16_t)(0x100 + i);
    gt_write(0, 300, 256, 1, clut);
    GT(0xE10000BA);
    sample(10, 10, 5, 0, 300 << 6);
    sample(11, 10, 4, 0, 300 << 6);
    const uint16_t expected[2] = {0x12A, 0x105};
    gt_expect_region("8-bit texels, high byte for odd u", 10, 10, 2, 1, expected);
}

/* The CLUT cache: a palette is read from VRAM when a primitive names
   another CLUT or the other depth than the last one, or after GP0(01h) or
   GP1(01h); a CLUT changed in VRAM in between is not seen. */
static void test_clut_cache(void)
{
    const uint16_t index0[1] = {0};
    gt_write(256, 0, 1, 1, index0);              /* page 4: every texel index 0 */
    const uint32_t first = 490u << 6 | 3, second = 490u << 6 | 4;   /* (48, 490), (64, 490) */
    const uint16_t other[1] = {0x3333};
    gt_write(64, 490, 1, 1, other);
    const struct {
        uint16_t entry;       /* written to entry 0 of the first CLUT */
        uint32_t before;      /* a command sent before sampling, or 0 */
        int port;             /* 1: the command goes to GP1 */
        uint32_t draw_mode;
        uint32_t clut;
    } steps[] = {
        {0x1111, 0, 0, 0xE1000004, first},            /* loaded: 0x1111 */
        {0x2222, 0, 0, 0xE1000004, first},            /* same CLUT: still 0x1111 */
        {0x2222, 0, 0, 0xE1000004, second},           /* another CLUT: 0x3333 */
        {0x2222, 0, 0, 0xE1000004, first},            /* back: read again, 0x2222 */
        {0x4444, 0x01000000, 0, 0xE1000004, first},   /* GP0(01h) clears it: 0x4444 */
        {0x5555, 0, 0, 0xE1000084, first},            /* 8-bit, same CLUT: 0x5555 */
        {0x6666, 0x01000000, 1, 0xE1000084, first},   /* GP1(01h) clears it: 0x6666 */
        {0x7777, 0, 0, 0xE1000084, first},            /* same again: still 0x6666 */
    };
    const uint16_t expected[8] = {0x1111, 0x1111, 0x3333, 0x2222, 0x4444, 0x5555, 0x6666, 0x6666};
    for (int i = 0; i < 8; i++) {
        const uint16_t entry[1] = {steps[i].entry};
        gt_write(48, 490, 1, 1, entry);
        if (steps[i].before) {
            if (steps[i].port) {
                gp1(steps[i].before);
            } else {
                GT(steps[i].before);
            }
        }
        GT(steps[i].draw_mode);
        sample(200 + i, 100, 0, 0, steps[i].clut);
    }
    gt_expect_region("palettes from the CLUT cache", 200, 100, 8, 1, expected);
    GT(0xE1000000);
}

static void test_direct_and_window(void)
{
    /* Page X 15 is x 960; u 100 reads (960 + 100) & 1023 = 36. */
    const uint16_t texel[1] = {0x5555};
    gt_write(36, 0, 1, 1, texel);
    GT(0xE100010F);
    sample(20, 10, 100, 0, 0);
    gt_expect_pixel("15-bit page wraps at the right edge", 20, 10, 0x5555);

    /* Mask X 0x1E, offset X 4: u' = (u & 0x0F) | 0x20; mask Y 0x1C, offset Y
       0x0C: v' = (v & 0x1F) | 0x60. Texel (u, 0x63) = 1 + u. */
    static uint16_t row[256];
    for (int u = 0; u < 256; u++) row[u] = (uint16_t)(1 + u);
    gt_write(512, 0x63, 256, 1, row);
    GT(0xE1000108, 0xE2000000 | 0x0Cu << 15 | 4u << 10 | 0x1Cu << 5 | 0x1Eu);
    static const uint32_t u[4] = {5, 21, 200, 0x2F};
    static const uint16_t expected[4] = {38, 38, 41, 48};
    for (int i = 0; i < 4; i++) sample(30 + i, 10, u[i], 0x83, 0);
    gt_expect_region("texture window", 30, 10, 4, 1, expected);
    GT(0xE2000000);
}

static void test_transparency_and_modulation(void)
{
    /* Texel 0x0000 is never drawn; 0x8000 with an opaque command is black. */
    const uint16_t texels[2] = {0x0000, 0x8000};
    gt_write(512, 0, 2, 1, texels);
    gt_fill(40, 10, 2, 1, 0x1234);
    GT(0xE1000108);
    sample(40, 10, 0, 0, 0);
    sample(41, 10, 1, 0, 0);
    const uint16_t expected[2] = {0x1234, 0x8000};
    gt_expect_region("transparent and black texels", 40, 10, 2, 1, expected);

    static const struct {
        uint32_t texel, colour, result;
    } cases[] = {{16, 0x80, 16}, {16, 0xFF, 31}, {16, 0x40, 8}, {31, 0xFF, 31}, {31, 0x00, 0}};
    for (int i = 0; i < 5; i++) {
        const uint16_t t[1] = {RGB15(cases[i].texel, cases[i].texel, cases[i].texel)};
        gt_write(512, 0, 1, 1, t);
        GT(0x6C000000 | cases[i].colour * 0x010101u, gt_vertex(50, 10), 0x00000000);
        kt_expect_eq("modulation", gt_pixel(50, 10), RGB15(cases[i].result, cases[i].result, cases[i].result));
    }
    /* Modulation keeps the texel's bit 15. */
    const uint16_t marked[1] = {RGB15(16, 16, 16) | MASKED};
    gt_write(512, 0, 1, 1, marked);
    GT(0x6C404040, gt_vertex(50, 10), 0x00000000);
    gt_expect_pixel("modulation keeps bit 15", 50, 10, RGB15(8, 8, 8) | MASKED);
}

static void test_semi_transparency(void)
{
    /* Back (20, 10, 31), front (16, 20, 8) as 8-bit 128, 160, 64. */
    static const uint16_t expected[4] = {RGB15(18, 15, 19), RGB15(31, 30, 31), RGB15(4, 0, 23), RGB15(24, 15, 31)};
    for (uint32_t mode = 0; mode < 4; mode++) {
        gt_fill(60, 10, 1, 1, RGB15(20, 10, 31) | MASKED);   /* the back's bit 15 plays no part */
        GT(0xE1000000 | mode << 5);
        GT(0x6A40A080, gt_vertex(60, 10));
        kt_expect_eq("semi-transparency mode", gt_pixel(60, 10), expected[mode]);
    }
    /* Textured: only texels with bit 15 blend, and only with a semi command. */
    const uint16_t texels[2] = {RGB15(4, 4, 4), RGB15(4, 4, 4) | MASKED};
    gt_write(512, 0, 2, 1, texels);
    GT(0xE1000128);   /* page 512, 15-bit, additive */
    static const struct {
        uint32_t command, u;
        uint16_t result;
    } cases[] = {
        {0x6D, 0, RGB15(4, 4, 4)},
        {0x6D, 1, RGB15(4, 4, 4) | MASKED},
        {0x6F, 0, RGB15(4, 4, 4)},
        {0x6F, 1, RGB15(14, 14, 14) | MASKED},
    };
    for (int i = 0; i < 4; i++) {
        gt_fill(70, 10, 1, 1, RGB15(10, 10, 10));
        GT(cases[i].command << 24, gt_vertex(70, 10), cases[i].u);
        kt_expect_eq("texel bit 15 and the semi bit", gt_pixel(70, 10), cases[i].result);
    }
}

static void test_mask(void)
{
    const uint16_t texel[1] = {0x8421};
    gt_write(512, 0, 1, 1, texel);
    static const struct {
        uint32_t e6;
        uint16_t before;
        int textured;
        uint16_t result;
    } cases[] = {
        {2, 0x8421, 0, 0x8421},   /* check: a masked pixel stays */
        {2, 0x0421, 0, 0x001F},   /* check: an open pixel is drawn */
        {1, 0x0000, 0, 0x801F},   /* set: bit 15 written */
        {0, 0x0000, 1, 0x8421},   /* the texel's bit 15 */
        {3, 0x8000, 0, 0x8000},
    };
    GT(0xE1000108);
    for (int i = 0; i < 5; i++) {
        GT(0xE6000000);
        gt_fill(80, 10, 1, 1, cases[i].before);
        GT(0xE6000000 | cases[i].e6);
        if (cases[i].textured) {
            sample(80, 10, 0, 0, 0);
        } else {
            GT(0x200000FF, gt_vertex(80, 10), gt_vertex(82, 10), gt_vertex(80, 12));
        }
        GT(0xE6000000);
        kt_expect_eq("mask bit", gt_pixel(80, 10), cases[i].result);
    }
    /* Transfers: check protects, set marks; the fill ignores both. */
    const uint16_t two[2] = {0x8001, 0x0002};
    gt_write(90, 10, 2, 1, two);
    GT(0xE6000002);
    const uint16_t over[2] = {0x1111, 0x2222};
    gt_write(90, 10, 2, 1, over);
    const uint16_t checked[2] = {0x8001, 0x2222};
    gt_expect_region("uploads respect the mask", 90, 10, 2, 1, checked);
    GT(0xE6000001);
    const uint16_t one[1] = {0x1234};
    gt_write(92, 10, 1, 1, one);
    gt_expect_pixel("uploads set the mask", 92, 10, 0x9234);
    GT(0xE6000003, 0x020000FF, 10 << 16 | 80, 0x00010010);
    gt_expect_pixel("the fill ignores mask settings", 92, 10, 0x001F);
    GT(0xE6000000);
}

int main(void)
{
    gt_reset();
    test_clut4();
    test_clut8();
    test_clut_cache();
    test_direct_and_window();
    test_transparency_and_modulation();
    test_semi_transparency();
    test_mask();
    return 0;
}
