/* A program that lives on the built-in BIOS's services, frame after frame:
   a vertical-blank event that runs a handler, an interrupt chain element,
   user events, the pad buffers of InitPAD, the heap with allocations given
   back, and a file on the memory card written and read back in frames. It
   draws what it sees into video memory and never stops; the host compares
   machine states. */
#include "test.h"

#define LIVE 8

static uint8_t pad1[34], pad2[34];
static volatile uint32_t vblanks, chain_calls;
static uint32_t element[4];
static uint8_t frame_out[128], frame_in[128];
static void *live[LIVE];
static uint32_t history[64];

static void on_vblank(void) { vblanks++; }

static int on_interrupt(void)
{
    if (IO32(I_STAT) & IRQ_VBLANK) chain_calls++;
    return 0;
}

static void fill(uint32_t colour, uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    const uint32_t words[3] = {0x02000000u | (colour & 0xFFFFFFu), y << 16 | x, h << 16 | w};
    bios_GPU_cwb(words, 3);
}

int main(void)
{
    gpu_init_320x240();
    bios_InitHeap((void *)0x80100000, 0x8000);
    bios_InitPAD(pad1, 34, pad2, 34);
    bios_StartPAD();
    bios_InitCARD(1);
    bios_StartCARD();
    bios_bu_init();

    EnterCriticalSection();
    uint32_t vblank = bios_OpenEvent(0xF2000003, 0x0002, 0x1000, on_vblank);
    bios_EnableEvent(vblank);
    uint32_t user = bios_OpenEvent(0xF3000001, 0x0004, 0x2000, 0);
    bios_EnableEvent(user);
    element[2] = (uint32_t)on_interrupt;
    bios_SysEnqIntRP(1, element);
    bios_StartRCnt(3);
    ExitCriticalSection();

    int fd = bios_open("bu00:BASLUS-00000SESSION", 0x0200 | (1 << 16) | 0x0003);
    bios_close(fd);

    for (uint32_t n = 0;; n++) {
        uint32_t seen = vblanks;
        while (vblanks == seen) {}

        /* The pads as the kernel left them. */
        history[n % 64] =
            (uint32_t)pad1[0] | (uint32_t)pad1[2] << 8 | (uint32_t)pad1[3] << 16 | (uint32_t)pad2[1] << 24;

        /* Allocations of changing sizes, the oldest given back. */
        int slot = (int)(n % LIVE);
        bios_free(live[slot]);
        live[slot] = bios_malloc(16 + (n * 37) % 400);
        if (live[slot]) bios_memset(live[slot], (int)n, 16);

        /* A user event delivered now and then, and polled. */
        if (n % 3 == 0) bios_DeliverEvent(0xF3000001, 0x0004);
        uint32_t delivered = (uint32_t)bios_TestEvent(user);

        /* Every fourth frame, one frame of the card file out and back. */
        if (n % 4 == 0) {
            for (int i = 0; i < 128; i++) frame_out[i] = (uint8_t)(n + i * 3);
            fd = bios_open("bu00:BASLUS-00000SESSION", 0x0003);
            bios_lseek(fd, (int)((n / 4) % 64) * 128, 0);
            bios_write(fd, frame_out, 128);
            bios_lseek(fd, (int)((n / 4) % 64) * 128, 0);
            bios_read(fd, frame_in, 128);
            bios_close(fd);
        }

        KT->values[0] = n;
        KT->values[1] = chain_calls;
        KT->values[2] = (uint32_t)live[slot];
        KT->values[3] = frame_in[5];
        fill(n * 0x030507u, (n * 7) % 300, (n * 3) % 220, 20, 20);
        fill(delivered ? 0xFF00FFu : 0x00FF00u, (n % 32) * 10, 230, 10, 10);
        fill(history[n % 64], 0, 0, 16, 8);
    }
}
