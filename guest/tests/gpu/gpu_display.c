/* Leaves a picture for the host to check in a screenshot: 24-bit display
   mode at an odd start X, uploaded as bytes R, G, B, R, G, B packed two
   pixels to three halfwords. Row r, pixel c of the picture is
   (c, r, 255 - c) (low bytes). */
#include "gpu_util.h"

int main(void)
{
    gt_reset();
    /* 320 x 240, 24-bit, display start (101, 0). */
    gp1(0x08000011);
    gp1(0x05000000 | 101);
    gp1(0x06C60260);
    gp1(0x07040010);
    static uint16_t line[480];
    for (int r = 0; r < 240; r++) {
        uint8_t *bytes = (uint8_t *)line;
        for (int c = 0; c < 320; c++) {
            bytes[3 * c] = (uint8_t)c;
            bytes[3 * c + 1] = (uint8_t)r;
            bytes[3 * c + 2] = (uint8_t)(255 - c);
        }
        gt_write(101, r, 480, 1, line);
    }
    gp1(0x03000000);
    kt_expect_eq("24-bit display mode", IO32(GPU_STAT) & 0x00200000u, 0x00200000u);
    return 0;
}
