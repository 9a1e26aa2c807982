/* GPU bring-up shared by the programs that draw. */
#include "kivo.h"

void gpu_init_320x240(void)
{
    gp1(0x00000000);            /* reset */
    gp1(0x03000001);            /* display off while setting up */
    gp1(0x08000001);            /* 320x240, NTSC, 15-bit, no interlace */
    gp1(0x05000000);            /* display area at VRAM (0, 0) */
    gp1(0x06C60260);            /* horizontal range */
    gp1(0x07040010);            /* vertical range, 240 lines */
    gpu_wait_cmd(); gp0(0xE1000400);   /* draw mode: drawing to display allowed */
    gpu_wait_cmd(); gp0(0xE3000000);   /* drawing area top left (0, 0) */
    gpu_wait_cmd(); gp0(0xE403BD3F);   /* drawing area bottom right (319, 239) */
    gpu_wait_cmd(); gp0(0xE5000000);   /* drawing offset (0, 0) */
    gpu_wait_cmd(); gp0(0xE6000000);   /* no mask bit handling */
    gpu_wait_cmd(); gp0(0x02000000); gp0(0x00000000); gp0(0x00F00140);  /* clear */
    gp1(0x03000000);            /* display on */
}
