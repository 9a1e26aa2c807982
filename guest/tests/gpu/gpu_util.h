/* Helpers of the GPU test programs: command words through the GP0 port,
   VRAM written and read back through the ports, and pixel checks. */
#ifndef GPU_UTIL_H
#define GPU_UTIL_H

#include "kivo.h"
#include "test.h"

#define RGB15(r, g, b) ((uint16_t)((r) | (g) << 5 | (b) << 10))
#define MASKED 0x8000u

static inline uint32_t gt_vertex(int x, int y) { return (uint32_t)(y & 0xFFFF) << 16 | (uint32_t)(x & 0xFFFF); }

/* GP1(00h), the whole of VRAM as drawing area, no offset. */
void gt_reset(void);
/* One command: waits until the GPU takes commands, then sends its words. */
void gt_cmd(const uint32_t *words, int n);
#define GT(...)                                      \
    do {                                             \
        const uint32_t gt_words_[] = {__VA_ARGS__};  \
        gt_cmd(gt_words_, sizeof gt_words_ / 4);     \
    } while (0)

void gt_area(int x1, int y1, int x2, int y2);
void gt_offset(int x, int y);

/* VRAM through GP0(A0h) and GP0(C0h) with CPU writes and reads. */
void gt_write(int x, int y, int w, int h, const uint16_t *pixels);
void gt_fill(int x, int y, int w, int h, uint16_t value);
void gt_read(int x, int y, int w, int h, uint16_t *out);
uint16_t gt_pixel(int x, int y);

/* Compares a w x h region with expected pixels (row by row) and counts
   one check; the first difference is logged. */
void gt_expect_region(const char *what, int x, int y, int w, int h, const uint16_t *expected);
/* The region matches a coverage mask: bit x of rows[y] set = pixel drawn
   (value on), clear = untouched (value off). */
void gt_expect_coverage(const char *what, int x, int y, int w, int h, const uint16_t *rows, uint16_t on,
                        uint16_t off);
void gt_expect_pixel(const char *what, int x, int y, uint16_t expected);

#endif
