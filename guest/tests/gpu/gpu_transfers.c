/* Transfers and status on the console: the fill's rounding, uploads and
   downloads with their masking and wrap-around, copies, GPUSTAT after GP1
   and environment writes, and the GP1(10h) information latch. */
#include "gpu_util.h"

#define RED 0x001F
#define GREY 0x4210

static void test_fill(void)
{
    gt_fill(0, 0, 64, 2, GREY);
    /* X 0x0F rounds down to 0 and width 1 up to 16. */
    GT(0x020000FF, 0x0000000F, 0x00010001);
    gt_expect_pixel("fill rounds X down", 0, 0, RED);
    gt_expect_pixel("fill rounds W up", 15, 0, RED);
    gt_expect_pixel("fill stops at 16", 16, 0, GREY);
    /* Width 0x400 masks to 0; height 0x200 masks to 0. */
    GT(0x020000FF, 0x00010000, 0x00010400);
    GT(0x020000FF, 0x00010000, 0x02000010);
    gt_expect_pixel("empty fills", 0, 1, GREY);
    /* 0x3F1 rounds up to a whole line; from X 0x3F0 the fill wraps to x 0. */
    GT(0x020000FF, 0x00050000, 0x000103F1);
    gt_expect_pixel("full line", 1023, 5, RED);
    GT(0x0200FF00, 0x000603F0, 0x00010020);
    gt_expect_pixel("wrap right edge", 1008, 6, 0x03E0);
    gt_expect_pixel("wrap to x 0", 15, 6, 0x03E0);
    gt_expect_pixel("no carry into y", 15, 7, 0);
    /* Colours are cut to 5 bits; area, offset and mask settings do not apply. */
    gt_fill(32, 8, 16, 1, 0xFFFF);
    GT(0xE6000003);
    gt_area(500, 500, 501, 501);
    gt_offset(100, 100);
    GT(0x0200FF80, 0x00080020, 0x00010010);
    gt_expect_pixel("fill colour and mask", 32, 8, 0x03F0);
    gt_reset();
    GT(0x02FF8007, 0x00090020, 0x00010010);
    gt_expect_pixel("fill colour 0xFF8007", 32, 9, 0x7E00);
}

static void test_upload_download(void)
{
    /* 2 x 2 at (1023, 511) wraps on both axes. */
    GT(0xA0000000, 0x01FF03FF, 0x00020002, 0x22221111, 0x44443333);
    gt_expect_pixel("wrap (1023,511)", 1023, 511, 0x1111);
    gt_expect_pixel("wrap (0,511)", 0, 511, 0x2222);
    gt_expect_pixel("wrap (1023,0)", 1023, 0, 0x3333);
    gt_expect_pixel("wrap (0,0)", 0, 0, 0x4444);

    /* 3 x 3 takes five words; the upper half of the last is dropped. */
    GT(0xA0000000, 0x00140000, 0x00030003, 0x00020001, 0x00040003, 0x00060005, 0x00080007, 0x7FFF0009);
    const uint16_t nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    gt_expect_region("odd upload", 0, 20, 3, 3, nine);
    gt_expect_pixel("odd upload stops", 3, 22, 0);

    /* During the data phase even command-like words are pixels, and bit 26 is 0. */
    GT(0xA0000000, 0x00180000, 0x00010004);
    kt_expect_eq("bit 26 while uploading", IO32(GPU_STAT) & 0x04000000u, 0);
    gp0(0x02FF0000);
    gp0(0x55555555);
    /* Back once the GPU has written the pixels. */
    int polls = 0;
    while (!(IO32(GPU_STAT) & 0x04000000u) && polls < 100) polls++;
    kt_expect_eq("bit 26 after uploading", IO32(GPU_STAT) & 0x04000000u, 0x04000000u);
    const uint16_t words[4] = {0x0000, 0x02FF, 0x5555, 0x5555};
    gt_expect_region("command words as data", 0, 24, 4, 1, words);

    /* Sizes: width 0 is 1024, 0x401 is 1. */
    GT(0xA0000000, 0x001A0000, 0x00010401, 0x7777);
    gt_expect_pixel("width 0x401 is 1", 0, 26, 0x7777);
    gt_expect_pixel("width 0x401 is 1, not 2", 1, 26, 0);

    /* Download of 3 x 1 at (1021, 30): the last word's upper half is
       the next pixel on the row, (0, 30). */
    const uint16_t edge[3] = {4, 5, 6};
    gt_write(1021, 30, 3, 1, edge);
    const uint16_t after[1] = {0x7777};
    gt_write(0, 30, 1, 1, after);
    GT(0xC0000000, 0x001E03FD, 0x00010003);
    kt_expect_eq("bit 27 while reading", IO32(GPU_STAT) & 0x08000000u, 0x08000000u);
    kt_expect_eq("download word 1", IO32(GPU_DATA), 0x00050004);
    kt_expect_eq("download word 2", IO32(GPU_DATA), 0x77770006);
    kt_expect_eq("bit 27 after reading", IO32(GPU_STAT) & 0x08000000u, 0);
    kt_expect_eq("GPUREAD keeps its last value", IO32(GPU_DATA), 0x77770006);

    /* The rectangle is read when the command arrives: a fill over it
       afterwards does not change what comes out. */
    GT(0xC0000000, 0x001E03FD, 0x00010002);
    GT(0x02FFFFFF, 0x001E03F0, 0x00010010);
    kt_expect_eq("download copied at the command", IO32(GPU_DATA), 0x00050004);

    /* GP1(01h) ends an upload half way; the next word is a command again. */
    GT(0xA0000000, 0x00200000, 0x00020002, 0x7FFF7FFF);
    gp1(0x01000000);
    kt_expect_eq("upload abandoned", IO32(GPU_STAT) & 0x04000000u, 0x04000000u);
    GT(0x020000FF, 0x00210000, 0x00010010);
    gt_expect_pixel("first row of the abandoned upload", 1, 32, 0x7FFF);
    gt_expect_pixel("command after the abandon", 0, 33, 0x001F);
    /* And a half-received command. */
    GT(0x20FF0000, gt_vertex(0, 0));
    gp1(0x01000000);
    GT(0x020000FF, 0x00220000, 0x00010010);
    gt_expect_pixel("command after an abandoned triangle", 5, 34, 0x001F);
    /* GP1(00h) leaves VRAM alone. */
    gp1(0x00000000);
    gt_reset();
    gt_expect_pixel("VRAM survives a reset", 5, 34, 0x001F);
}

static void test_copy(void)
{
    const uint16_t a[2] = {0x0101, 0x0202}, b[2] = {0x0303, 0x0404};
    gt_write(1022, 511, 2, 1, a);
    gt_write(1022, 0, 2, 1, b);
    GT(0x80000000, 0x01FF03FE, 0x00640000, 0x00020002);
    const uint16_t wrapped[4] = {0x0101, 0x0202, 0x0303, 0x0404};
    gt_expect_region("copy wraps", 0, 100, 2, 2, wrapped);
    /* Each row is read before it is written: a horizontal overlap moves cleanly. */
    const uint16_t row[4] = {1, 2, 3, 4};
    gt_write(10, 110, 4, 1, row);
    GT(0x80000000, 0x006E000A, 0x006E000B, 0x00010004);
    const uint16_t moved[5] = {1, 1, 2, 3, 4};
    gt_expect_region("horizontal overlap", 10, 110, 5, 1, moved);
    /* Check-mask protects copy destinations, set-mask marks them. */
    const uint16_t masked[2] = {0x8001, 0x0002};
    gt_write(20, 120, 2, 1, masked);
    GT(0xE6000003, 0x80000000, 0x00780015, 0x00780014, 0x00010001, 0xE6000000);
    gt_expect_pixel("copy onto a masked pixel", 20, 120, 0x8001);
    GT(0xE6000001, 0x80000000, 0x00780015, 0x00780016, 0x00010001, 0xE6000000);
    gt_expect_pixel("copy with set-mask", 22, 120, 0x8002);
}

static void test_status(void)
{
    static const struct {
        const char *name;
        uint32_t port;   /* 1 GP1, 0 GP0 */
        uint32_t word;
        uint32_t expected;
    } cases[] = {
        {"after reset", 1, 0x00000000, 0x14802000},
        {"320 wide", 1, 0x08000001, 0x14822000},
        {"display on", 1, 0x03000000, 0x14022000},
        {"DMA direction 2", 1, 0x04000002, 0x56022000},
        {"mask bits", 0, 0xE6000003, 0x56023800},
        {"draw mode", 0, 0xE10007FF, 0x56023FFF},
        {"interrupt request", 0, 0x1F000000, 0x57023FFF},
        {"interrupt acknowledge", 1, 0x02000000, 0x56023FFF},
        {"mirrored GP1(00h)", 1, 0x40000000, 0x14802000},
        /* Direction 1: bit 25 is 1 (room in the FIFO); direction 3: bit 25
           copies bit 27, 0 without a read waiting. */
        {"DMA direction 1", 1, 0x04000001, 0x36802000},
        {"DMA direction 3", 1, 0x04000003, 0x74802000},
        {"DMA off", 1, 0x04000000, 0x14802000},
        /* E1 bit 11 is taken (and shows as bit 15) only while GP1(09h)
           allows texture disabling, which GP1(00h) leaves alone; the
           rectangle flips (12-13) never show. */
        {"draw mode bit 11, not allowed", 0, 0xE1003800, 0x14802000},
        {"texture disable allowed", 1, 0x09000001, 0x14802000},
        {"draw mode bit 11", 0, 0xE1003800, 0x1480A000},
        {"reset keeps the allowance", 1, 0x00000000, 0x14802000},
        {"draw mode bit 11 after reset", 0, 0xE1000800, 0x1480A000},
        {"texture disable refused: a bit set stays", 1, 0x09000000, 0x1480A000},
        {"draw mode bit 11 refused", 0, 0xE1000800, 0x14802000},
        {"draw mode cleared", 0, 0xE1000000, 0x14802000},
        /* 368 (16), 640 (17-18), 480 lines (19), PAL (20), 24-bit (21),
           interlace (22), reverse (14); bit 13 is the inverse field flag. */
        {"every display mode bit", 1, 0x080000FF, 0x14FF6000},
        {"reset clears the mode", 1, 0x00000000, 0x14802000},
    };
    for (int i = 0; i < (int)(sizeof cases / sizeof cases[0]); i++) {
        if (cases[i].port) {
            gp1(cases[i].word);
        } else {
            GT(cases[i].word);
        }
        kt_expect_eq(cases[i].name, IO32(GPU_STAT) & 0x7FFFFFFFu, cases[i].expected);
    }
    /* Bit 31 changes while the program polls it (240-line mode). */
    const uint32_t first = IO32(GPU_STAT) >> 31;
    int changed = 0;
    for (int i = 0; i < 1000 && !changed; i++) changed = (IO32(GPU_STAT) >> 31) != first;
    kt_expect(changed, "GPUSTAT bit 31 never changed");

    GT(0xE20ABCDE, 0xE3012345, 0xE40FFFFF, 0xE5FFFFFF);
    static const struct {
        uint32_t request, expected;
    } info[] = {
        {0x10000002, 0x000ABCDE}, {0x10000003, 0x00012345}, {0x10000004, 0x000FFFFF},
        {0x10000005, 0x003FFFFF}, {0x10000007, 0x00000002}, {0x10000000, 0x00000002},
        {0x10000008, 0x00000000},
    };
    for (int i = 0; i < 7; i++) {
        gp1(info[i].request);
        kt_expect_eq("GP1(10h)", IO32(GPU_DATA), info[i].expected);
    }
    gt_reset();
}

int main(void)
{
    gt_reset();
    test_fill();
    test_upload_download();
    test_copy();
    test_status();
    return 0;
}
