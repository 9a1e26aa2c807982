/* Lines, poly-lines and rectangles on the console. VRAM starts black;
   white is 0x7FFF. */
#include "gpu_util.h"

#define WHITE 0x7FFF

static void test_lines(void)
{
    static const struct {
        const char *name;
        int x0, y0, x1, y1;
        uint16_t rows[5];
    } cases[] = {
        {"horizontal", 0, 0, 3, 0, {0x0F, 0, 0, 0, 0}},
        {"diagonal drawn backwards", 3, 3, 0, 0, {0x01, 0x02, 0x04, 0x08, 0}},
        {"single point", 2, 2, 2, 2, {0, 0, 0x04, 0, 0}},
        /* Minor axis rounded half up: y 0, .5, 1, 1.5, 2 -> 0, 1, 1, 2, 2. */
        {"shallow", 0, 0, 4, 2, {0x01, 0x06, 0x18, 0, 0}},
        {"too wide", -512, 0, 512, 0, {0, 0, 0, 0, 0}},
        {"too tall", 0, -300, 0, 300, {0, 0, 0, 0, 0}},
    };
    for (int k = 0; k < 6; k++) {
        gt_offset(16 * k, 0);
        GT(0x40FFFFFF, gt_vertex(cases[k].x0, cases[k].y0), gt_vertex(cases[k].x1, cases[k].y1));
        gt_expect_coverage(cases[k].name, 16 * k, 0, 8, 5, cases[k].rows, WHITE, 0);
    }
    gt_offset(0, 0);

    /* Gouraud: R 0, 63, 127, 191, 255 over four steps; a point takes the
       first colour. */
    GT(0x50000000, gt_vertex(0, 20), 0x000000FF, gt_vertex(4, 20));
    const uint16_t ramp[5] = {0, 7, 15, 23, 31};
    gt_expect_region("gouraud line", 0, 20, 5, 1, ramp);
    /* Falling colours are rounded down too: R 255, 191.25, 127.5, 63.75, 0
       -> 31, 23, 15, 7, 0, and drawn from either end the line is the same. */
    static const struct {
        const char *name;
        uint32_t first, second;
        int x0, x1;
    } falling[] = {
        {"gouraud line falling", 0x500000FF, 0x00000000, 0, 4},
        {"gouraud line rising, drawn backwards", 0x50000000, 0x000000FF, 4, 0},
    };
    const uint16_t down[5] = {31, 23, 15, 7, 0};
    for (int k = 0; k < 2; k++) {
        GT(falling[k].first, gt_vertex(falling[k].x0, 21 + k), falling[k].second, gt_vertex(falling[k].x1, 21 + k));
        gt_expect_region(falling[k].name, 0, 21 + k, 5, 1, down);
    }
    GT(0x500000FF, gt_vertex(8, 20), 0x00FF0000, gt_vertex(8, 20));
    gt_expect_pixel("gouraud point", 8, 20, RGB15(31, 0, 0));

    /* Flat lines are dithered: 0x7F at x 0..3 -> 15, 15, 15, 16. */
    GT(0xE1000200, 0x407F7F7F, gt_vertex(0, 24), gt_vertex(3, 24), 0xE1000000);
    const uint16_t dithered[4] = {RGB15(15, 15, 15), RGB15(15, 15, 15), RGB15(15, 15, 15), RGB15(16, 16, 16)};
    gt_expect_region("flat line dithered", 0, 24, 4, 1, dithered);
}

static void test_poly_lines(void)
{
    /* Flat, three vertices and the usual terminator, then a fill that must run. */
    GT(0x48FFFFFF, gt_vertex(0, 40), gt_vertex(4, 40), gt_vertex(4, 44), 0x55555555);
    GT(0x020000FF, 60 << 16 | 0, 0x00010010);
    const uint16_t angle[5] = {0x1F, 0x10, 0x10, 0x10, 0x10};
    gt_expect_coverage("poly-line", 0, 40, 8, 5, angle, WHITE, 0);
    gt_expect_pixel("command after the poly-line", 0, 60, 0x001F);
    /* The other terminator, right after two vertices. */
    GT(0x48FFFFFF, gt_vertex(16, 40), gt_vertex(20, 40), 0x50005000);
    GT(0x020000FF, 61 << 16 | 0, 0x00010010);
    gt_expect_pixel("terminator 0x50005000", 0, 61, 0x001F);
    /* Gouraud: the terminator takes the colour slot. */
    GT(0x58FFFFFF, gt_vertex(32, 40), 0x00FFFFFF, gt_vertex(36, 40), 0x55555555);
    GT(0x020000FF, 62 << 16 | 0, 0x00010010);
    gt_expect_pixel("gouraud poly-line ends", 0, 62, 0x001F);
    gt_expect_pixel("gouraud poly-line drawn", 36, 40, WHITE);
    /* The shared vertex is drawn by both segments (additive 8: 16 there). */
    GT(0xE1000020, 0x4A404040, gt_vertex(48, 40), gt_vertex(50, 40), gt_vertex(50, 42), 0x55555555, 0xE1000000);
    const uint16_t shared[3] = {RGB15(8, 8, 8), RGB15(8, 8, 8), RGB15(16, 16, 16)};
    gt_expect_region("shared vertex", 48, 40, 3, 1, shared);
    /* The terminator is only looked for from the third vertex on:
       0x50005000 as the second vertex is the point (0, 0) of its fields. */
    gt_offset(64, 40);
    GT(0x48FFFFFF, gt_vertex(3, 0), 0x50005000, gt_vertex(0, 3), 0x55555555);
    gt_offset(0, 0);
    const uint16_t corner[4] = {0x0F, 0x01, 0x01, 0x01};
    gt_expect_coverage("terminator pattern as the second vertex", 64, 40, 4, 4, corner, WHITE, 0);
    /* Gouraud poly-lines carry a colour per vertex. */
    GT(0x580000FF, gt_vertex(80, 40), 0x0000FF00, gt_vertex(82, 40), 0x00FF0000, gt_vertex(82, 42), 0x55555555);
    gt_expect_pixel("poly-line vertex 1", 80, 40, RGB15(31, 0, 0));
    gt_expect_pixel("poly-line vertex 2", 82, 40, RGB15(0, 31, 0));
    gt_expect_pixel("poly-line vertex 3", 82, 42, RGB15(0, 0, 31));
    /* A tall line within the limit is drawn, clipped to the area. */
    gt_area(0, 0, 1023, 300);
    GT(0x40FFFFFF, gt_vertex(1000, -100), gt_vertex(1000, 400));
    gt_area(0, 0, 1023, 511);
    gt_expect_pixel("tall line at the top", 1000, 0, WHITE);
    gt_expect_pixel("tall line at the area's bottom", 1000, 300, WHITE);
    gt_expect_pixel("tall line clipped", 1000, 301, 0);
}

static void test_rectangles(void)
{
    static const struct {
        const char *name;
        uint32_t command;
        uint32_t size;   /* variable size word, or 0 */
        int width, height;
    } cases[] = {
        {"1 x 1", 0x68FFFFFF, 0, 1, 1},
        {"8 x 8", 0x70FFFFFF, 0, 8, 8},
        {"16 x 16", 0x78FFFFFF, 0, 16, 16},
        {"variable 7 x 5", 0x60FFFFFF, 0x00050007, 7, 5},
        {"width 0x400", 0x60FFFFFF, 0x00050400, 0, 0},
        {"width 0x401", 0x60FFFFFF, 0x00050401, 1, 5},
        {"height 0x200", 0x60FFFFFF, 0x02000005, 0, 0},
    };
    for (int k = 0; k < 7; k++) {
        const int x = 20 * k, y = 100;
        if (cases[k].size) {
            GT(cases[k].command, gt_vertex(x, y), cases[k].size);
        } else {
            GT(cases[k].command, gt_vertex(x, y));
        }
        uint16_t rows[18];
        for (int r = 0; r < 18; r++) rows[r] = r < cases[k].height ? (uint16_t)((1u << cases[k].width) - 1) : 0;
        gt_expect_coverage(cases[k].name, x, y, 18, 18, rows, WHITE, 0);
    }
}

static void test_textured_rectangles(void)
{
    static uint16_t row[256];
    for (int u = 0; u < 256; u++) row[u] = (uint16_t)(1 + u);
    gt_write(512, 0, 256, 1, row);
    static uint16_t second[256];
    for (int u = 0; u < 256; u++) second[u] = 0x7000;
    gt_write(512, 1, 256, 1, second);
    GT(0xE1000108);
    /* 300 wide from U 250: u runs 250..255, then wraps to 0. */
    GT(0x65000000, gt_vertex(0, 200), 0x000000FA, 0x0001012C);
    const uint16_t wrap[8] = {251, 252, 253, 254, 255, 256, 1, 2};
    gt_expect_region("U wraps at 256", 0, 200, 8, 1, wrap);
    /* X flip: u decreases, from the odd texel of U's pair (texels go out
       in pairs from an even u, last first when flipped), so U 10 and U 11
       both run 11, 10, 9, 8. Clipped columns still count. Y flip: v
       decreases from V. */
    const struct {
        const char *name;
        int x;
        uint32_t u;
        uint16_t pixels[4];
    } flips[] = {
        {"X flip from an even U", 0, 0x0A, {12, 11, 10, 9}},
        {"X flip from an odd U", 0, 0x0B, {12, 11, 10, 9}},
        {"X flip clipped by two columns", -2, 0x10, {16, 15, 14, 13}},
        {"X flip across u 0", 0, 0x01, {2, 1, 256, 255}},
    };
    for (int i = 0; i < (int)(sizeof flips / sizeof flips[0]); i++) {
        GT(0xE1001108, 0x65000000, gt_vertex(flips[i].x, 210), flips[i].u, 0x00010006);
        gt_expect_region(flips[i].name, 0, 210, 4, 1, flips[i].pixels);
    }
    GT(0xE1002108, 0x65000000, gt_vertex(0, 220), 0x00000100, 0x00020001);
    const uint16_t vflip[2] = {0x7000, 1};
    gt_expect_region("Y flip", 0, 220, 1, 2, vflip);
    /* A rectangle starting at x -5 samples u = U + 5 in its first visible column. */
    GT(0xE1000108, 0x65000000, gt_vertex(-5, 230), 0x00000010, 0x00010008);
    const uint16_t clipped[3] = {22, 23, 24};
    gt_expect_region("clipped rectangle keeps its texture coordinates", 0, 230, 3, 1, clipped);
    /* Rectangles are never dithered. */
    GT(0xE1000200, 0x607F7F7F, gt_vertex(0, 240), 0x00010004, 0xE1000000);
    const uint16_t flat[4] = {RGB15(15, 15, 15), RGB15(15, 15, 15), RGB15(15, 15, 15), RGB15(15, 15, 15)};
    gt_expect_region("rectangle not dithered", 0, 240, 4, 1, flat);
    /* The flips apply to rectangles only, never to polygons. */
    GT(0xE1003108, 0x2D000000, gt_vertex(0, 250), 0x00000000, gt_vertex(4, 250), 0x01080004, gt_vertex(0, 251),
       0x00000000, gt_vertex(4, 251), 0x00000004, 0xE1000000);
    const uint16_t straight[4] = {1, 2, 3, 4};
    gt_expect_region("no flips for polygons", 0, 250, 4, 1, straight);
    /* Rectangles take the drawing offset. */
    gt_offset(100, 5);
    GT(0x68FFFFFF, gt_vertex(1, 255));
    gt_offset(0, 0);
    gt_expect_pixel("rectangle with an offset", 101, 260, WHITE);
    /* The largest rectangle, 1023 x 511, is clipped to the area. */
    gt_area(600, 300, 700, 350);
    GT(0x600000FF, gt_vertex(0, 0), 0x01FF03FF);
    gt_area(0, 0, 1023, 511);
    gt_expect_pixel("largest rectangle, area corner", 600, 300, 0x001F);
    gt_expect_pixel("largest rectangle, far corner", 700, 350, 0x001F);
    gt_expect_pixel("largest rectangle clipped right", 701, 350, 0);
    gt_expect_pixel("largest rectangle clipped below", 700, 351, 0);
}

int main(void)
{
    gt_reset();
    test_lines();
    test_poly_lines();
    test_rectangles();
    test_textured_rectangles();
    return 0;
}
