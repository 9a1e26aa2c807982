/* The demo's graphics plumbing: two display buffers, an ordering table per
   buffer cleared by DMA channel 6, drawing packets linked into it and sent
   as a linked list by DMA channel 2, image uploads by DMA, and text. */
#ifndef DEMO_GFX_H
#define DEMO_GFX_H

#include <stdint.h>

#define SCREEN_W 320
#define SCREEN_H 240
#define OT_LENGTH 1024
/* The sky: a gradient down to SKY_HEIGHT, the horizon colour below. */
#define SKY_HEIGHT 130
#define SKY_HORIZON 0x00784C9Cu
#define PACKET_WORDS 12288

/* VRAM layout: buffers at y 0 and 240, textures from x 512. */
#define TEX_CUBE_PAGE 8      /* 15-bit 64 x 64 at (512, 0) */
#define TEX_GROUND_PAGE 9    /* 8-bit 64 x 64 at (576, 0) */
#define TEX_FONT_PAGE 10     /* 4-bit 128 x 48 at (640, 0) */
#define CLUT_GROUND ((481u << 6) | (320u >> 4))
#define CLUT_FONT ((480u << 6) | (320u >> 4))
#define CLUT_FONT_SHADOW ((480u << 6) | (336u >> 4))

typedef struct {
    uint32_t ot[OT_LENGTH];
    uint32_t packets[PACKET_WORDS];
    uint32_t used;
    int y;   /* first VRAM line of this buffer */
} Frame;

void gfx_init(void);
/* Starts a frame: its ordering table cleared, its packets empty. */
Frame *gfx_begin(void);
/* Links n payload words into entry z (0 nearest, drawn last) and returns
   the payload to fill; null when the frame's packet memory is full. */
uint32_t *gfx_packet(Frame *f, int n, int z);
/* Waits for the vertical blank, shows the previous frame and sends this one. */
void gfx_end(Frame *f);

/* RAM to VRAM by DMA block mode; words a multiple of 8. */
void gfx_upload(int x, int y, int w, int h, const void *pixels);

/* 8 x 8 text in screen coordinates, with a drop shadow; colour modulates
   the white font (0x80 = as drawn). */
void gfx_text(Frame *f, int x, int y, const char *text, uint32_t colour, int z);
/* Text scaled up by polygons, each character scale x 8 pixels. */
void gfx_big_text(Frame *f, int x, int y, const char *text, int scale, uint32_t colour, int z);

static inline uint32_t vertex_word(int x, int y) { return (uint32_t)(y & 0xFFFF) << 16 | (uint32_t)(x & 0xFFFF); }

#endif
