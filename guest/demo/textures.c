#include "textures.h"

#include "gfx.h"

static const uint8_t glyphs[][7] = {
#include "font_glyphs.inc"
};

static uint16_t cube[64 * 64];
static uint16_t ground[32 * 64];   /* 64 x 64 texels, two per halfword */
static uint16_t ground_clut[256];
static uint16_t font[32 * 48];     /* 128 x 48 texels, four per halfword */
static uint16_t font_clut[16];
static uint16_t shadow_clut[16];

#define RGB(r, g, b) ((uint16_t)((r) | (g) << 5 | (b) << 10))

static int glyph_pixel(char c, int x, int y)
{
    if (x < 0 || x >= 5 || y < 0 || y >= 7) return 0;
    return (glyphs[c - 0x20][y] >> (4 - x)) & 1;
}

/* A framed panel with a diagonal gradient and a large letter K. */
static void draw_cube(void)
{
    for (int v = 0; v < 64; v++) {
        for (int u = 0; u < 64; u++) {
            uint16_t c = RGB(4 + (u * 20) / 63, 6 + (v * 12) / 63, 16 + ((63 - u) * 15) / 63);
            const int edge = u < 3 || v < 3 || u > 60 || v > 60;
            const int inner = u == 5 || v == 5 || u == 58 || v == 58;
            if (edge) c = RGB(31, 26, 8);
            if (inner) c = RGB(8, 4, 2);
            /* The letter: 5 x 7 glyph cells of 8 x 8 texels from (12, 4). */
            if (glyph_pixel('K', (u - 12) >> 3, (v - 4) >> 3)) c = RGB(31, 31, 31);
            cube[v * 64 + u] = c;
        }
    }
}

/* Tiles of two greens with a pebble pattern; index 0 is never used (it
   would be transparent). */
static void draw_ground(void)
{
    for (int i = 0; i < 256; i++) {
        const int light = i >= 128, shade = i & 63;
        ground_clut[i] = light ? RGB(8 + shade / 6, 16 + shade / 5, 6) : RGB(3 + shade / 8, 9 + shade / 6, 4);
    }
    for (int v = 0; v < 64; v++) {
        for (int u = 0; u < 64; u++) {
            const int tile = ((u >> 5) ^ (v >> 5)) & 1;
            const int pebble = ((u * 7 + v * 13) ^ (u * v)) & 63;
            const int border = (u & 31) == 0 || (v & 31) == 0;
            const int index = border ? 1 : (tile ? 128 : 0) + (pebble | 1);
            ground[v * 32 + u / 2] |= (uint16_t)(index << ((u & 1) * 8));
        }
    }
}

/* 96 characters in 8 x 8 cells, 16 to a row. */
static void draw_font(void)
{
    for (int c = 0x20; c < 0x7F; c++) {
        const int cx = ((c - 0x20) % 16) * 8, cy = ((c - 0x20) / 16) * 8;
        for (int y = 0; y < 7; y++) {
            for (int x = 0; x < 5; x++) {
                if (!glyph_pixel((char)c, x, y)) continue;
                const int u = cx + x, v = cy + y;
                font[v * 32 + u / 4] |= (uint16_t)(1 << ((u & 3) * 4));
            }
        }
    }
    font_clut[1] = RGB(31, 31, 31);
    shadow_clut[1] = RGB(1, 1, 3);
}

void textures_load(void)
{
    draw_cube();
    draw_ground();
    draw_font();
    gfx_upload(TEX_CUBE_PAGE * 64, 0, 64, 64, cube);
    gfx_upload(TEX_GROUND_PAGE * 64, 0, 32, 64, ground);
    gfx_upload(320, 481, 256, 1, ground_clut);
    gfx_upload(TEX_FONT_PAGE * 64, 0, 32, 48, font);
    gfx_upload(320, 480, 16, 1, font_clut);
    gfx_upload(336, 480, 16, 1, shadow_clut);
}
