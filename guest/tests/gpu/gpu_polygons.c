/* Polygons on the console: the top-left fill rule, size limits, offset and
   clipping, the quad split, gouraud interpolation, texture coordinates
   and dithering. VRAM starts black; white is 0x7FFF. */
#include "gpu_util.h"

#define WHITE 0x7FFF

/* Each coverage case draws with its own offset into a clean 8 x 8 cell. */
struct CoverageCase {
    const char *name;
    uint32_t command;
    int n;
    int xy[8];
    uint16_t rows[6];
};

static const struct CoverageCase coverage[] = {
    /* Top and left edges drawn; the hypotenuse is a right edge. */
    {"top-left half", 0x20FFFFFF, 3, {0, 0, 4, 0, 0, 4}, {0x0F, 0x07, 0x03, 0x01, 0, 0}},
    /* The bottom edge and the diagonal right edge are not drawn. */
    {"bottom-left half", 0x20FFFFFF, 3, {0, 0, 4, 4, 0, 4}, {0, 0x01, 0x03, 0x07, 0, 0}},
    {"square quad", 0x28FFFFFF, 4, {0, 0, 4, 0, 0, 4, 4, 4}, {0x0F, 0x0F, 0x0F, 0x0F, 0, 0}},
    {"degenerate", 0x20FFFFFF, 3, {5, 5, 5, 5, 9, 5}, {0, 0, 0, 0, 0, 0}},
    {"one pixel", 0x20FFFFFF, 3, {1, 1, 2, 1, 1, 2}, {0, 0x02, 0, 0, 0, 0}},
};

static void polygon(uint32_t command, int n, const int *xy)
{
    gpu_wait_cmd();
    gp0(command);
    for (int i = 0; i < n; i++) gp0(gt_vertex(xy[2 * i], xy[2 * i + 1]));
}

static void test_coverage(void)
{
    for (unsigned k = 0; k < sizeof coverage / sizeof coverage[0]; k++) {
        const struct CoverageCase *c = &coverage[k];
        const int x = 16 * (int)k;
        gt_offset(x, 0);
        polygon(c->command, c->n, c->xy);
        gt_expect_coverage(c->name, x, 0, 8, 6, c->rows, WHITE, 0);
    }
    gt_offset(0, 0);
}

static void test_size_limits(void)
{
    /* With offset (512, 100): spans of exactly 1023 x 511 are drawn. */
    gt_offset(512, 100);
    const int wide[] = {-512, 0, 511, 0, 0, 8};
    polygon(0x20FFFFFF, 3, wide);
    gt_expect_pixel("span 1023 is drawn", 512, 101, WHITE);
    gt_offset(512, 120);
    const int wider[] = {-512, 0, 512, 0, 0, 8};
    polygon(0x20FFFFFF, 3, wider);
    gt_expect_pixel("span 1024 is skipped", 512, 121, 0);
    gt_offset(600, 0);
    const int tall[] = {0, 0, 8, 0, 0, 511};
    polygon(0x20FFFFFF, 3, tall);
    gt_expect_pixel("height 511 is drawn", 600, 300, WHITE);
    gt_offset(620, 0);
    const int taller[] = {0, 0, 8, 0, 0, 512};
    polygon(0x20FFFFFF, 3, taller);
    gt_expect_pixel("height 512 is skipped", 620, 300, 0);
    /* Vertices 1 and 4 of a quad are never compared. */
    gt_offset(300, 200);
    const int quad[] = {-600, 0, 0, 0, 0, 8, 600, 8};
    polygon(0x28FFFFFF, 4, quad);
    gt_expect_pixel("quad with 1 and 4 far apart, first half", 299, 204, WHITE);
    gt_expect_pixel("quad with 1 and 4 far apart, second half", 300, 204, WHITE);
    /* Only the half with the long edge is skipped. */
    gt_offset(0, 0);
    const int half[] = {-1000, 0, 100, 0, 100, 8, 108, 8};
    gt_fill(100, 0, 8, 8, 0);
    polygon(0x28FFFFFF, 4, half);
    const uint16_t lowerLeft[] = {0, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F};
    gt_expect_coverage("quad half 2-3-4 only", 100, 0, 8, 8, lowerLeft, WHITE, 0);
}

static void test_offset_and_area(void)
{
    gt_offset(200, 50);
    const int small[] = {0, 0, 2, 0, 0, 2};
    polygon(0x20FFFFFF, 3, small);
    const uint16_t corner[] = {0x03, 0x01, 0};
    gt_expect_coverage("offset (200, 50)", 200, 50, 3, 3, corner, WHITE, 0);
    gt_offset(0, 0);
    gt_area(210, 60, 212, 62);
    const int big[] = {0, 0, 400, 0, 0, 400};
    polygon(0x20FFFFFF, 3, big);
    gt_area(0, 0, 1023, 511);
    const uint16_t square[] = {0, 0x0E, 0x0E, 0x0E, 0};
    gt_expect_coverage("area (210,60)-(212,62)", 209, 59, 5, 5, square, WHITE, 0);
    gt_area(230, 80, 220, 70);
    polygon(0x20FFFFFF, 3, big);
    gt_area(0, 0, 1023, 511);
    gt_expect_pixel("crossed area draws nothing", 225, 75, 0);
}

static void test_gouraud(void)
{
    /* R = 16x, G = 16y, B = 248 - 31(x + y) over (0,0) (8,0) (0,8) at (300, 0). */
    gt_offset(300, 0);
    GT(0x30F80000, gt_vertex(0, 0), 0x00000080, gt_vertex(8, 0), 0x00008000, gt_vertex(0, 8));
    static uint16_t expected[9 * 9];
    for (int y = 0; y < 9; y++)
        for (int x = 0; x < 9; x++)
            expected[y * 9 + x] = x + y < 8 ? RGB15(2 * x, 2 * y, (248 - 31 * (x + y)) >> 3) : 0;
    gt_expect_region("gouraud corners and slopes", 300, 0, 9, 9, expected);

    /* The step has 12 fraction bits, cut: 239 / 3 * 4096 = 326314; with
       half a unit added at the top vertex x 1 is (2048 + 326314) >> 12 =
       80 (5-bit 10, where the value rounded down would give 9), x 2 is
       (2048 + 652628) >> 12 = 159 (5-bit 19). */
    gt_offset(320, 0);
    GT(0x30000000, gt_vertex(0, 0), 0x000000EF, gt_vertex(3, 0), 0x00000000, gt_vertex(0, 3));
    const uint16_t nearest[] = {0, 10, 19};
    gt_expect_region("interpolation rounds to the nearest", 320, 0, 3, 1, nearest);

    /* Across 1000 pixels the cut step 255 / 1000 * 4096 = 1044.48 -> 1044
       loses almost half a unit: x 31 is (2048 + 31 * 1044) >> 12 = 8
       (5-bit 1; rounded down 7.9 would give 0), x 500 is 127 (5-bit 15,
       where 127.5 to the nearest would give 16). */
    gt_offset(0, 0);
    GT(0x30000000, gt_vertex(0, 508), 0x000000FF, gt_vertex(1000, 508), 0x00000000, gt_vertex(0, 510));
    gt_expect_pixel("long gradient, x 31", 31, 508, 1);
    gt_expect_pixel("long gradient, x 500", 500, 508, 15);

    /* Only vertex 4 red: the quad is split along vertices 2-3, and in
       2-3-4 R = 255 (x + y - 4) / 4, to the nearest (63.75 gives 64). */
    gt_offset(340, 0);
    GT(0x38000000, gt_vertex(0, 0), 0, gt_vertex(4, 0), 0, gt_vertex(0, 4), 0x000000FF, gt_vertex(4, 4));
    uint16_t split[16];
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) split[y * 4 + x] = RGB15(x + y < 4 ? 0 : ((255 * (x + y - 4) + 2) / 4) >> 3, 0, 0);
    gt_expect_region("quad split along 2-3", 340, 0, 4, 4, split);
    gt_offset(0, 0);
}

static void test_texture_mapping(void)
{
    /* A 32 x 32 15-bit texture at (512, 256), texel (u, v) = 1 + u + 32 v,
       mapped texel for texel onto (400..431, 300..331): U 0..32 over 32 columns. */
    static uint16_t texture[32 * 32];
    for (int i = 0; i < 32 * 32; i++) texture[i] = (uint16_t)(1 + i);
    gt_write(512, 256, 32, 32, texture);
    /* Raw texture; page attribute 0x118: x 8 * 64 = 512, y 256, 15-bit. */
    GT(0x2D000000, gt_vertex(400, 300), 0x00000000, gt_vertex(432, 300), 0x01180020, gt_vertex(400, 332),
       0x00002000, gt_vertex(432, 332), 0x00002020);
    gt_expect_region("each texel sampled once", 400, 300, 32, 32, texture);
    gt_expect_pixel("the right edge is not drawn", 432, 300, 0);
}

static void test_dither(void)
{
    /* Red at (0,0) (1,0) (3,0) (0,1) (1,1) takes the offsets -4, 0, +1, +2, -2. */
    static const struct {
        uint32_t level;
        uint16_t r[5];
    } cases[] = {
        {0x7F, {15, 15, 16, 16, 15}},
        {0xFF, {31, 31, 31, 31, 31}},
        {0x00, {0, 0, 0, 0, 0}},
    };
    GT(0xE1000200);
    for (unsigned k = 0; k < 3; k++) {
        const uint32_t c = cases[k].level * 0x010101u;
        GT(0x30000000 | c, gt_vertex(700, 400), c, gt_vertex(708, 400), c, gt_vertex(700, 408));
        uint16_t p[8];
        gt_read(700, 400, 4, 2, p);
        const int at[5] = {0, 1, 3, 4, 5};
        for (int i = 0; i < 5; i++) kt_expect_eq("dithered gouraud red", p[at[i]] & 0x1Fu, cases[k].r[i]);
    }
    /* Flat untextured: never dithered. */
    GT(0x207F7F7F, gt_vertex(700, 400), gt_vertex(708, 400), gt_vertex(700, 408));
    gt_expect_pixel("flat polygon not dithered", 700, 400, RGB15(15, 15, 15));
    gt_expect_pixel("flat polygon not dithered (3,0)", 703, 400, RGB15(15, 15, 15));
    GT(0xE1000000);
}

static void test_eleven_bits(void)
{
    /* x 1000 + offset 100 = 1100 wraps to -948: nothing lands in VRAM. */
    gt_offset(100, 450);
    const int wrapped[] = {1000, 0, 1010, 0, 1000, 10};
    polygon(0x20FFFFFF, 3, wrapped);
    gt_offset(0, 0);
    gt_expect_pixel("vertex plus offset wraps", 76, 450, 0);
    gt_expect_pixel("vertex plus offset wraps (no spill)", 1023, 450, 0);
    /* Field values wrap as well: 1025 is -1023, and -1023 - 1018 = -2041
       keeps to 11 bits as 7. */
    gt_offset(1030, 460);
    const int fields[] = {1025, 0, 1027, 0, 1025, 2};
    polygon(0x20FFFFFF, 3, fields);
    gt_offset(0, 0);
    const uint16_t rows[] = {0x03, 0x01, 0};
    gt_expect_coverage("vertex fields wrap", 7, 460, 3, 3, rows, WHITE, 0);
}

static void test_dithered_texture(void)
{
    /* Texel 16 at colour 0x80 is 128 on the 8-bit scale: the offsets -4, 0,
       -3, +1 of row 0 give 15, 16, 15, 16. Raw texels are not dithered. */
    const uint16_t texels[4] = {RGB15(16, 16, 16), RGB15(16, 16, 16), RGB15(16, 16, 16), RGB15(16, 16, 16)};
    gt_write(512, 0, 4, 1, texels);
    GT(0xE1000200);
    GT(0x2C808080, gt_vertex(800, 400), 0x00000000, gt_vertex(808, 400), 0x01080008, gt_vertex(800, 408),
       0x00000800, gt_vertex(808, 408), 0x00000808);
    const uint16_t dithered[4] = {RGB15(15, 15, 15), RGB15(16, 16, 16), RGB15(15, 15, 15), RGB15(16, 16, 16)};
    gt_expect_region("modulated texture dithered", 800, 400, 4, 1, dithered);
    GT(0x2D808080, gt_vertex(800, 400), 0x00000000, gt_vertex(808, 400), 0x01080008, gt_vertex(800, 408),
       0x00000800, gt_vertex(808, 408), 0x00000808);
    gt_expect_region("raw texture not dithered", 800, 400, 4, 1, texels);
    GT(0xE1000000);
}

int main(void)
{
    gt_reset();
    test_coverage();
    test_size_limits();
    test_offset_and_area();
    test_gouraud();
    test_texture_mapping();
    test_dither();
    test_eleven_bits();
    test_dithered_texture();
    return 0;
}
