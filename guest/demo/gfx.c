#include "gfx.h"

#include "kivo.h"

#define CHCR_BUSY 0x01000000u

static Frame frames[2];
static int current;

/* About 128 cycles without touching the bus. */
static inline void spin(void)
{
    __asm__ volatile(".rept 128\n\tnop\n\t.endr");
}

/* The GPU takes its time over a frame's list: look every few microseconds. */
static void dma_wait(int channel)
{
    while (IO32(DMA_CHCR(channel)) & CHCR_BUSY) spin();
}

/* Tables and packets must be in RAM before a channel reads them. */
static void dma_start(int channel, const void *address, uint32_t bcr, uint32_t chcr)
{
    __asm__ volatile("" ::: "memory");
    dma_wait(channel);
    IO32(DMA_MADR(channel)) = (uint32_t)address & 0xFFFFFF;
    IO32(DMA_BCR(channel)) = bcr;
    IO32(DMA_CHCR(channel)) = chcr;
}

void gfx_init(void)
{
    IO32(I_MASK) = 0;   /* the frame loop polls the vertical blank itself */
    IO32(DMA_DPCR) |= 0x08000800;
    gp1(0x00000000);
    gp1(0x03000001);
    gp1(0x08000001);   /* 320 x 240, NTSC, 15-bit */
    gp1(0x05000000);
    gp1(0x06C60260);
    gp1(0x07040010);
    gpu_wait_cmd();
    gp0(0x02000000);   /* both buffers black */
    gp0(0x00000000);
    gp0(0x01E00140);
    frames[0].y = 0;
    frames[1].y = SCREEN_H;
}

void gfx_upload(int x, int y, int w, int h, const void *pixels)
{
    const uint32_t words = (uint32_t)(w * h + 1) / 2;
    dma_wait(2);
    gpu_wait_cmd();
    gp0(0xA0000000);
    gp0((uint32_t)y << 16 | (uint32_t)x);
    gp0((uint32_t)h << 16 | (uint32_t)w);
    gp1(0x04000002);
    const uint32_t block = words % 16 == 0 ? 16 : 8;
    dma_start(2, pixels, (words / block) << 16 | block, 0x01000201);
    dma_wait(2);
}

Frame *gfx_begin(void)
{
    Frame *f = &frames[current];
    dma_wait(2);
    dma_start(6, &f->ot[OT_LENGTH - 1], OT_LENGTH, 0x11000002);
    dma_wait(6);
    f->used = 0;
    /* The drawing environment of this buffer, first in the list. */
    uint32_t *p = gfx_packet(f, 9, OT_LENGTH - 1);
    p[0] = 0xE1000600;   /* dither, drawing to the display allowed */
    p[1] = 0xE2000000;
    p[2] = 0xE3000000 | (uint32_t)f->y << 10;
    p[3] = 0xE4000000 | (uint32_t)(f->y + SCREEN_H - 1) << 10 | (SCREEN_W - 1);
    p[4] = 0xE5000000 | (uint32_t)f->y << 11;
    p[5] = 0xE6000000;
    p[6] = 0x02000000 | SKY_HORIZON;   /* clear the buffer */
    p[7] = (uint32_t)f->y << 16;
    p[8] = (uint32_t)SCREEN_H << 16 | SCREEN_W;
    return f;
}

uint32_t *gfx_packet(Frame *f, int n, int z)
{
    if (f->used + (uint32_t)n + 1 > PACKET_WORDS) return 0;
    if (z < 0) z = 0;
    if (z > OT_LENGTH - 1) z = OT_LENGTH - 1;
    uint32_t *p = &f->packets[f->used];
    f->used += (uint32_t)n + 1;
    p[0] = (uint32_t)n << 24 | (f->ot[z] & 0xFFFFFF);
    f->ot[z] = (uint32_t)p & 0xFFFFFF;
    return p + 1;
}

void gfx_end(Frame *f)
{
    dma_wait(2);
    while (!(IO32(GPU_STAT) & 0x04000000u)) spin();
    /* Wait for the vertical blank, looking every few microseconds, then
       show what the previous frame drew. */
    IO32(I_STAT) = ~1u;
    while (!(IO32(I_STAT) & 1u)) spin();
    const Frame *shown = &frames[current ^ 1];
    gp1(0x05000000 | (uint32_t)shown->y << 10);
    gp1(0x03000000);
    gp1(0x04000002);
    dma_start(2, &f->ot[OT_LENGTH - 1], 0, 0x01000401);
    current ^= 1;
}

static void glyph_uv(char c, uint32_t *u, uint32_t *v)
{
    const uint32_t index = (uint32_t)((unsigned char)c >= 0x20 && (unsigned char)c < 0x7F ? c - 0x20 : '?' - 0x20);
    *u = (index % 16) * 8;
    *v = (index / 16) * 8;
}

void gfx_text(Frame *f, int x, int y, const char *text, uint32_t colour, int z)
{
    for (; *text; text++, x += 6) {
        if (*text == ' ') continue;
        uint32_t u, v;
        glyph_uv(*text, &u, &v);
        uint32_t *p = gfx_packet(f, 7, z);
        if (!p) return;
        p[0] = 0xE1000000 | 0x400 | TEX_FONT_PAGE;   /* 4-bit font page */
        p[1] = 0x74808080;   /* shadow first, one pixel down and right */
        p[2] = vertex_word(x + 1, y + 1);
        p[3] = CLUT_FONT_SHADOW << 16 | v << 8 | u;
        p[4] = 0x74000000 | colour;
        p[5] = vertex_word(x, y);
        p[6] = CLUT_FONT << 16 | v << 8 | u;
    }
}

void gfx_big_text(Frame *f, int x, int y, const char *text, int scale, uint32_t colour, int z)
{
    const int size = 8 * scale;
    const uint32_t page = TEX_FONT_PAGE;   /* 4-bit, mode 0 */
    for (; *text; text++, x += 6 * scale) {
        if (*text == ' ') continue;
        uint32_t u, v;
        glyph_uv(*text, &u, &v);
        /* Entries run from the last linked packet to the first: the letter
           goes in first so that it is drawn over its shadow. */
        for (int pass = 1; pass >= 0; pass--) {
            uint32_t *p = gfx_packet(f, 9, z);
            if (!p) return;
            const int dx = pass ? 0 : scale, dy = pass ? 0 : scale;
            const uint32_t clut = pass ? CLUT_FONT : CLUT_FONT_SHADOW;
            p[0] = 0x2C000000 | (pass ? colour : 0x808080);
            p[1] = vertex_word(x + dx, y + dy);
            p[2] = clut << 16 | v << 8 | u;
            p[3] = vertex_word(x + dx + size, y + dy);
            p[4] = page << 16 | v << 8 | (u + 8);
            p[5] = vertex_word(x + dx, y + dy + size);
            p[6] = (v + 8) << 8 | u;
            p[7] = vertex_word(x + dx + size, y + dy + size);
            p[8] = (v + 8) << 8 | (u + 8);
        }
    }
}
