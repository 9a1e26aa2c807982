/* Two players over the network: at every frame both pads are read through
   serial port 0 (port 1 first, so that a network exchange brings both
   players' bytes), both button words are logged, and a block coloured by
   them is drawn. The host compares the log, RAM and VRAM of both sides. */
#include "net_game.h"

static void wait_vblank(void)
{
    while (!(IO32(I_STAT) & IRQ_VBLANK)) {}
    IO32(I_STAT) = ~(uint32_t)IRQ_VBLANK;
}

/* The button word of a digital pad, or 0xFFFF when nothing answered. */
static uint32_t read_pad(int port)
{
    static const uint8_t out[5] = {0x01, 0x42, 0x00, 0x00, 0x00};
    uint8_t in[5] = {0};
    sio_select(port);
    int acks = sio_transfer(out, in, 5);
    sio_deselect();
    if (acks < 4 || in[1] != 0x41 || in[2] != 0x5A) return 0xFFFFu;
    return (uint32_t)in[3] | (uint32_t)in[4] << 8;
}

int main(void)
{
    IO32(I_MASK) = 0;
    gpu_init_320x240();
    uint32_t sum = 0;
    for (uint32_t frame = 0;; frame++) {
        wait_vblank();
        uint32_t p1 = read_pad(1);
        uint32_t p2 = read_pad(2);
        uint32_t word = p1 | p2 << 16;
        if (frame < LOG_FRAMES) {
            LOG[1 + frame] = word;
            LOG[0] = frame + 1;
        }
        sum = sum * 33u + word;
        /* 16 by 12 blocks of 20 by 20 pixels, each frame the next. */
        uint32_t block = frame % 192u;
        fill_rect(sum ^ (sum >> 7), (int)(block % 16u) * 20, (int)(block / 16u) * 20, 20, 20);
    }
}
