/*
 * Sends GP0 commands for the tests and checks the pixels that result in VRAM. Every pixel check
 * goes through gt_read, so checking is itself a GPU command and must not interrupt an unfinished
 * one. Coverage masks are expanded to pixels and compared as a region.
 */
#include "gpu_util.h"

void gt_cmd(const uint32_t *words, int n)
{
    gpu_wait_cmd();
    for (int i = 0; i < n; i++) gp0(words[i]);
}

void gt_area(int x1, int y1, int x2, int y2)
{
    GT(0xE3000000u | (uint32_t)y1 << 10 | (uint32_t)x1);
    GT(0xE4000000u | (uint32_t)y2 << 10 | (uint32_t)x2);
}

/* Each coordinate is cut to 11 bits, so -1 goes out as 0x7FF without spilling into the other
   field. */
void gt_offset(int x, int y) { GT(0xE5000000u | ((uint32_t)y & 0x7FF) << 11 | ((uint32_t)x & 0x7FF)); }

void gt_reset(void)
{
    gp1(0x00000000);
    /* GP1(00h) zeroes the drawing area too, which would clip nearly all drawing; both corners are
       inclusive. */
    gt_area(0, 0, 1023, 511);
    gt_offset(0, 0);
}

void gt_write(int x, int y, int w, int h, const uint16_t *pixels)
{
    GT(0xA0000000, (uint32_t)y << 16 | (uint32_t)x, (uint32_t)h << 16 | (uint32_t)w);
    const int n = w * h;
    for (int i = 0; i < n; i += 2) {
        /* An odd count pads the last word: 3 x 3 pixels take five words. */
        const uint32_t hi = i + 1 < n ? pixels[i + 1] : 0;
        gp0(pixels[i] | hi << 16);
    }
}

void gt_fill(int x, int y, int w, int h, uint16_t value)
{
    /* An upload keeps the exact X, width and bit 15, where GP0(02h) rounds to 16 pixels. */
    GT(0xA0000000, (uint32_t)y << 16 | (uint32_t)x, (uint32_t)h << 16 | (uint32_t)w);
    const uint32_t word = value | (uint32_t)value << 16;
    for (int i = 0; i < (w * h + 1) / 2; i++) gp0(word);
}

void gt_read(int x, int y, int w, int h, uint16_t *out)
{
    GT(0xC0000000, (uint32_t)y << 16 | (uint32_t)x, (uint32_t)h << 16 | (uint32_t)w);
    /* Bit 27 tells that GPUREAD has pixels waiting. */
    while (!(IO32(GPU_STAT) & 0x08000000u)) {}
    const int n = w * h;
    for (int i = 0; i < n; i += 2) {
        const uint32_t word = IO32(GPU_DATA);
        out[i] = (uint16_t)word;
        if (i + 1 < n) out[i + 1] = (uint16_t)(word >> 16);
    }
}

uint16_t gt_pixel(int x, int y)
{
    uint16_t p[2];
    gt_read(x, y, 1, 1, p);
    return p[0];
}

void gt_expect_region(const char *what, int x, int y, int w, int h, const uint16_t *expected)
{
    static uint16_t got[64 * 64];
    if (w * h > 64 * 64) {
        kt_expect(0, "%s: region too large", what);
        return;
    }
    gt_read(x, y, w, h, got);
    for (int i = 0; i < w * h; i++) {
        if (got[i] != expected[i]) {
            kt_expect(0, "%s: pixel (%d,%d) is 0x%04x, want 0x%04x", what, x + i % w, y + i / w, got[i], expected[i]);
            return;
        }
    }
    kt_expect(1, "%s", what);
}

void gt_expect_coverage(const char *what, int x, int y, int w, int h, const uint16_t *rows, uint16_t on,
                        uint16_t off)
{
    static uint16_t expected[64 * 64];
    /* Bit 0 is the leftmost column: 0x03 over three columns gives on, on, off. */
    for (int r = 0; r < h && r < 64; r++)
        for (int c = 0; c < w && c < 64; c++) expected[r * w + c] = ((rows[r] >> c) & 1) ? on : off;
    gt_expect_region(what, x, y, w, h, expected);
}

void gt_expect_pixel(const char *what, int x, int y, uint16_t expected)
{
    kt_expect_eq(what, gt_pixel(x, y), expected);
}
