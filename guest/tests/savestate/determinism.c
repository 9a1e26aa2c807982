/* Keeps every device busy, frame after frame, so that a save state taken at
   any moment must carry all of them: ordering tables cleared by DMA and
   drawn through linked-list DMA, a texture upload by block DMA, root
   counters, the controller through the serial port, SPU voices and, when a
   disc is in the drive, a continuous read whose sectors come in by DMA
   channel 3. It never stops; the host compares machine states. */
#include "../cdrom/cd_driver.h"

#define OT_SIZE 8

static uint32_t ot[OT_SIZE];
static uint32_t packets[64];
static uint32_t texture[64];
static volatile uint32_t history[256];
static uint32_t sector[512];
static uint32_t mix;
static int reading;

static void dma_wait(int ch)
{
    while (IO32(DMA_CHCR(ch)) & 0x01000000u) {}
}

static uint32_t *insert(uint32_t *p, int depth, int words)
{
    p[0] = (uint32_t)words << 24 | (ot[depth] & 0x00FFFFFFu);
    ot[depth] = (ot[depth] & 0xFF000000u) | ((uint32_t)p & 0x00FFFFFFu);
    return p + 1 + words;
}

static void draw(uint32_t frame, uint16_t buttons)
{
    IO32(DMA_MADR(6)) = (uint32_t)&ot[OT_SIZE - 1];
    IO32(DMA_BCR(6)) = OT_SIZE;
    IO32(DMA_CHCR(6)) = 0x11000002u;
    dma_wait(6);

    uint32_t *p = packets;
    uint32_t x = (frame * 3) % 280, y = (frame * 5) % 200;
    uint32_t *tri = p;
    p = insert(p, 3, 4);
    tri[1] = 0x20000000u | (frame * 0x010203u & 0xFFFFFFu);
    tri[2] = y << 16 | x;
    tri[3] = (y + 30) << 16 | (x + 10);
    tri[4] = (y + 10) << 16 | (x + 40);
    uint32_t *rect = p;
    p = insert(p, 5, 3);
    rect[1] = 0x60000000u | buttons;
    rect[2] = (200 - y) << 16 | (280 - x);
    rect[3] = 16u << 16 | 24u;
    uint32_t *sprite = p;
    insert(p, 1, 4);
    sprite[1] = 0x64808080u;
    sprite[2] = y << 16 | (x / 2);
    sprite[3] = 0x7FC00000u;   /* CLUT word unused for 15-bit pages, texel (0, 0) */
    sprite[4] = 8u << 16 | 8u;

    gpu_wait_cmd();
    gp0(0xE1000000u | 0x400u | 0x100u | 0x0Fu);   /* 15-bit texture page at x = 960 */
    gp1(0x04000002u);                             /* DMA to the GPU */
    IO32(DMA_MADR(2)) = (uint32_t)&ot[OT_SIZE - 1];
    IO32(DMA_BCR(2)) = 0;
    IO32(DMA_CHCR(2)) = 0x01000401u;
    dma_wait(2);
}

static void upload_texture(uint32_t frame)
{
    for (int i = 0; i < 64; i++) texture[i] = (frame + (uint32_t)i) * 0x00010001u * 977u;
    gpu_wait_cmd();
    gp0(0xA0000000u);
    gp0(0x000003C0u);          /* x = 960, y = 0 */
    gp0(8u << 16 | 16u);       /* 16 x 8 halfwords = 64 words */
    IO32(DMA_MADR(2)) = (uint32_t)texture;
    IO32(DMA_BCR(2)) = 16u << 16 | 4u;
    IO32(DMA_CHCR(2)) = 0x01000201u;
    dma_wait(2);
}

static uint16_t read_pad(void)
{
    static const uint8_t out[5] = {0x01, 0x42, 0x00, 0x00, 0x00};
    uint8_t in[5];
    sio_select(1);
    sio_transfer(out, in, 5);
    sio_deselect();
    return (uint16_t)(in[3] | in[4] << 8);
}

static void sound(uint32_t frame)
{
    volatile uint16_t *voice = (volatile uint16_t *)SPU_BASE;
    voice[0] = (uint16_t)(0x1000 + frame * 16);   /* volume left */
    voice[1] = 0x1000;                            /* volume right */
    voice[2] = (uint16_t)(0x0400 + (frame & 0xFF) * 8);   /* pitch */
    voice[3] = 0x0200;                            /* start address / 8 */
    IO16(SPU_BASE + 0x1AA) = 0xC000;              /* SPU on, unmuted */
    if (frame % 30 == 0) IO16(SPU_BASE + 0x188) = 1;   /* key on voice 0 */
}

/* Starts reading at sector 16 onwards (the volume descriptor and what
   follows), single speed. */
static void cd_start(void)
{
    static const uint8_t at[3] = {0x00, 0x02, 0x16};
    uint8_t mode = 0x00;
    reading = cd_command(0x0E, &mode, 1) == 3 && cd_command(0x02, at, 3) == 3 && cd_command(0x06, 0, 0) == 3;
}

/* Takes a sector when one has come: by DMA, into the checksum. */
static void cd_poll(void)
{
    if (!reading || !(IO32(I_STAT) & IRQ_CDROM)) return;
    IO32(I_STAT) = ~(uint32_t)IRQ_CDROM;
    IO8(CD_PORT(0)) = 1;
    const int cause = IO8(CD_PORT(3)) & 7;
    while (IO8(CD_PORT(0)) & 0x20) mix += IO8(CD_PORT(1));
    if (cause == 1) {
        IO8(CD_PORT(0)) = 0;
        IO8(CD_PORT(3)) = 0x80;
        IO32(DMA_MADR(3)) = (uint32_t)sector;
        IO32(DMA_BCR(3)) = 0x00010000u | 512u;
        IO32(DMA_CHCR(3)) = 0x11000000u;
        dma_wait(3);
        mix = mix * 7u + sector[(mix >> 3) & 511];
    }
    cd_acknowledge();
}

int main(void)
{
    cop0_set_status(cop0_status() & ~1u);
    IO32(I_MASK) = 0;
    IO32(I_STAT) = 0;
    IO32(DMA_DPCR) = 0x08888888u;                 /* every channel on */
    gpu_init_320x240();

    cd_init();
    cd_start();
    IO16(TIMER_MODE(2)) = 0x0200;                 /* free running, clock / 8 */
    IO16(TIMER_TARGET(0)) = 1000;
    IO16(TIMER_MODE(0)) = 0x0058;                 /* repeating target events */

    for (uint32_t frame = 0;; frame++) {
        while (!(IO32(I_STAT) & IRQ_VBLANK)) cd_poll();
        IO32(I_STAT) = ~(uint32_t)IRQ_VBLANK;
        const uint16_t buttons = read_pad();
        if (frame % 7 == 0) upload_texture(frame);
        draw(frame, buttons);
        sound(frame);
        mix = mix * 31u + IO16(TIMER_COUNT(2)) + (IO32(I_STAT) & IRQ_TIMER0) + buttons;
        IO32(I_STAT) = ~(uint32_t)IRQ_TIMER0;
        history[frame % 256] = mix;
    }
}
