/* The bundled demo: a lit, textured 3D scene transformed by the GTE,
   sorted through ordering tables that DMA channel 6 clears, sent to the
   GPU as linked lists by DMA channel 2, with 2D text over it. */
#include "gfx.h"
#include "kivo.h"
#include "math3d.h"
#include "scene.h"
#include "textures.h"

static void draw_overlay(Frame *f, int frame, int polygons)
{
    gfx_big_text(f, 12, 10, "KIVO", 3, 0x206080, 0);
    gfx_text(f, 14, 40, "software GPU demo", 0x808080, 0);
    /* A half-transparent panel (B/2 + F/2) behind the status line. */
    uint32_t *p = gfx_packet(f, 4, 1);
    if (p) {
        p[0] = 0xE1000600;
        p[1] = 0x62100000;
        p[2] = vertex_word(0, SCREEN_H - 30);
        p[3] = 30u << 16 | SCREEN_W;
    }
    char line[64];
    kv_format(line, sizeof line, "frame %05d  polygons %3d", frame, polygons);
    gfx_text(f, 8, SCREEN_H - 26, line, 0x80A0A0, 0);
    gfx_text(f, 8, SCREEN_H - 14, "GTE + ordering tables + DMA lists", 0x6080A0, 0);
}

int main(void)
{
    printf("Kivo demo: GTE scene, ordering tables cleared by DMA 6, lists sent by DMA 2\n");
    gte_enable();
    math_init();
    gfx_init();
    textures_load();
    scene_init();
    for (int frame = 0;; frame++) {
        Frame *f = gfx_begin();
        const int polygons = scene_draw(f, frame);
        draw_overlay(f, frame, polygons);
        gfx_end(f);
    }
}
