/* Plays a tone through the SPU the way a program does: the sample goes to
   sound RAM by DMA channel 4, is read back by DMA, then voice 5 plays it
   for about half a second (timed by the SPU's own capture half bit) and is
   keyed off. The host records the output and measures it. */
#include "test.h"

#define SPU(r)     IO16(SPU_BASE + (r))
#define VOICE(v, r) SPU(0x10 * (v) + (r))
#define SPUCNT     SPU(0x1AA)
#define SPUSTAT    SPU(0x1AE)
#define TSA        SPU(0x1A6)
#define RAMCTL     SPU(0x1AC)
#define KON0       SPU(0x188)
#define KOFF0      SPU(0x18C)
#define ENDX0      SPU(0x19C)

#define TONE_VOICE 5
#define SAMPLE_ADDR 0x1000

/* One looping block (start + end + repeat) of a 28-sample sine, 4-bit
   nibbles round(7 sin(2 pi i / 28)) at shift 0. */
static const uint8_t sine_block[16] __attribute__((aligned(4))) = {
    0x00, 0x07, 0x20, 0x43, 0x65, 0x77, 0x67, 0x45, 0x23, 0xE0, 0xCD, 0xAB, 0x99, 0xA9, 0xCB, 0xED,
};
static uint8_t readback[16] __attribute__((aligned(4)));

static void wait_mode(uint16_t mode)
{
    int n = 0;
    while ((SPUSTAT & 0x3F) != (mode & 0x3F) && n < 100000) ++n;
    kt_expect(n < 100000, "SPUSTAT shows mode %x", mode);
}

static void set_mode(uint16_t cnt)
{
    SPUCNT = cnt;
    wait_mode(cnt);
}

static void dma4(void *buffer, uint32_t words, uint32_t chcr)
{
    IO32(DMA_MADR(4)) = (uint32_t)buffer;
    IO32(DMA_BCR(4)) = (1u << 16) | words;
    IO32(DMA_CHCR(4)) = chcr;
    int n = 0;
    while ((IO32(DMA_CHCR(4)) & 0x01000000u) && n < 100000) ++n;
    kt_expect(n < 100000, "DMA channel 4 completes");
    kt_expect(!(SPUSTAT & 0x0400), "transfer not busy afterwards");
}

/* Waits for the given number of capture buffer half changes (256 ticks each). */
static void wait_halves(int halves)
{
    uint16_t last = SPUSTAT & 0x0800;
    while (halves > 0) {
        const uint16_t now = SPUSTAT & 0x0800;
        if (now != last) {
            --halves;
            last = now;
        }
    }
}

int main(void)
{
    set_mode(0x0000);
    RAMCTL = 0x0004;
    SPU(0x180) = 0x3FFF;   /* main volume */
    SPU(0x182) = 0x3FFF;
    set_mode(0xC000);

    IO32(DMA_DPCR) |= 0x00080000u;   /* channel 4 */
    TSA = SAMPLE_ADDR >> 3;
    set_mode(0xC020);
    kt_expect((SPUSTAT & 0x0180) == 0x0180, "DMA write request bits in mode 2");
    dma4((void *)sine_block, 4, 0x01000201u);
    set_mode(0xC000);

    TSA = SAMPLE_ADDR >> 3;
    set_mode(0xC030);
    kt_expect((SPUSTAT & 0x0280) == 0x0280, "DMA read request bits in mode 3");
    dma4(readback, 4, 0x01000200u);
    set_mode(0xC000);
    kt_expect(memcmp(readback, sine_block, 16) == 0, "sound RAM reads back what was written");

    VOICE(TONE_VOICE, 0x0) = 0x3FFF;
    VOICE(TONE_VOICE, 0x2) = 0x3FFF;
    VOICE(TONE_VOICE, 0x4) = 0x0800;   /* 22050 samples a second: 787.5 Hz */
    VOICE(TONE_VOICE, 0x6) = SAMPLE_ADDR >> 3;
    VOICE(TONE_VOICE, 0x8) = 0x000F;
    VOICE(TONE_VOICE, 0xA) = 0x1FC0;
    KON0 = 1 << TONE_VOICE;
    wait_halves(4);
    kt_expect(ENDX0 & (1 << TONE_VOICE), "the looping block sets ENDX");
    kt_expect(VOICE(TONE_VOICE, 0xC) != 0, "ENVX while playing");
    kt_expect_eq("LSAX from the loop start flag", VOICE(TONE_VOICE, 0xE), SAMPLE_ADDR >> 3);
    wait_halves(82);   /* 86 halves in all: 22016 ticks after the key on */
    KOFF0 = 1 << TONE_VOICE;
    wait_halves(2);
    kt_expect_eq("ENVX after the release", VOICE(TONE_VOICE, 0xC), 0);
    KON0 = 0;
    wait_halves(40);
    KT->values[0] = 1;
    return 0;
}
