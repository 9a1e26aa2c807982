/* What the two network play programs share: the log the host test reads
   (a frame count, then both button words of each frame) and the blocks
   they draw. */
#ifndef NET_GAME_H
#define NET_GAME_H

#include "kivo.h"

#define LOG_ADDR   0x80100000u
#define LOG_FRAMES 8192u
#define LOG ((volatile uint32_t *)LOG_ADDR)

static inline void fill_rect(uint32_t colour, int x, int y, int w, int h)
{
    gpu_wait_cmd();
    gp0(0x02000000u | (colour & 0xFFFFFFu));
    gp0((uint32_t)y << 16 | (uint32_t)x);
    gp0((uint32_t)h << 16 | (uint32_t)w);
}

#endif
