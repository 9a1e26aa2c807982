/* Two players over the network through the built-in BIOS's pad buffers:
   InitPAD and StartPAD, then at every vertical blank the BIOS exchanges
   both pads (over the network with network play) before the blank's event
   handler logs the two button words, one word per frame after a count, as
   net_pads does. The main loop draws a block coloured by them. */
#include "net_game.h"

static uint8_t pad1[34], pad2[34];
static volatile uint32_t frames;

static uint32_t buttons(const uint8_t *buf) { return (uint32_t)buf[2] | (uint32_t)buf[3] << 8; }

static void vblank(void)
{
    if (frames < LOG_FRAMES) {
        LOG[1 + frames] = buttons(pad1) | buttons(pad2) << 16;
        LOG[0] = frames + 1;
    }
    frames++;
}

int main(void)
{
    gpu_init_320x240();
    EnterCriticalSection();
    bios_InitPAD(pad1, sizeof pad1, pad2, sizeof pad2);
    bios_StartPAD();
    uint32_t h = bios_OpenEvent(0xF2000003, 0x0002, 0x1000, vblank);
    bios_EnableEvent(h);
    bios_StartRCnt(3);
    ExitCriticalSection();
    uint32_t seen = 0;
    for (;;) {
        while (frames == seen) {}
        seen = frames;
        uint32_t word = LOG[seen < LOG_FRAMES ? seen : LOG_FRAMES];
        fill_rect(word ^ (word >> 9), (int)(seen % 16u) * 20, (int)(seen / 16u % 12u) * 20, 20, 20);
    }
}
