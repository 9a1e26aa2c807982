/* Sound RAM transfers on the console: halfwords written through the data
   FIFO go to sound RAM when the mode becomes manual write, and the SPU is
   busy (SPUSTAT bit 10) for about two cycles a halfword meanwhile, as it is
   while DMA channel 4 moves halfwords, until the channel completes; what
   the channel reads back is what was written, at the addresses TSA gave. */
#include "test.h"

#define SPU(r)  IO16(SPU_BASE + (r))
#define SPUCNT  SPU(0x1AA)
#define SPUSTAT SPU(0x1AE)
#define TSA     SPU(0x1A6)
#define DATA    SPU(0x1A8)
#define RAMCTL  SPU(0x1AC)
#define BUSY    0x0400

static void set_mode(uint16_t cnt)
{
    SPUCNT = cnt;
    int n = 0;
    while ((SPUSTAT & 0x3F) != (cnt & 0x3F) && n < 100000) ++n;
    kt_expect(n < 100000, "SPUSTAT shows mode %x", cnt);
}

static uint16_t back[64] __attribute__((aligned(4)));

static void read_back(uint32_t address, int halfwords)
{
    TSA = (uint16_t)(address >> 3);
    set_mode(0xC030);
    IO32(DMA_MADR(4)) = (uint32_t)back;
    IO32(DMA_BCR(4)) = (1u << 16) | (uint32_t)(halfwords / 2);
    IO32(DMA_CHCR(4)) = 0x01000200u;
    kt_expect_eq("busy while the channel reads", SPUSTAT & BUSY, BUSY);
    int n = 0;
    while ((IO32(DMA_CHCR(4)) & 0x01000000u) && n < 100000) ++n;
    kt_expect(n < 100000, "DMA channel 4 completes");
    __asm__ volatile("" ::: "memory");
    set_mode(0xC000);
}

int main(void)
{
    set_mode(0x0000);
    RAMCTL = 0x0004;
    set_mode(0xC000);
    IO32(DMA_DPCR) |= 0x00080000u;

    /* 32 halfwords queued in stop mode land at 0x2000 once the mode is manual. */
    TSA = 0x2000 >> 3;
    for (int i = 0; i < 32; i++) DATA = (uint16_t)(0x1100 + i);
    kt_expect_eq("queued halfwords wait", SPUSTAT & BUSY, 0);
    SPUCNT = 0xC010;
    kt_expect_eq("busy writing the FIFO", SPUSTAT & BUSY, BUSY);
    int polls = 0;
    while ((SPUSTAT & BUSY) && polls < 100000) ++polls;
    kt_expect(polls > 0 && polls < 100000, "FIFO written after %d polls", polls);
    /* In manual mode each DATA write goes straight on. */
    DATA = 0x2222;
    while (SPUSTAT & BUSY) {}
    set_mode(0xC000);

    read_back(0x2000, 34);
    int same = 1;
    for (int i = 0; i < 32; i++) same = same && back[i] == 0x1100 + i;
    kt_expect(same, "the FIFO's halfwords in sound RAM");
    kt_expect_eq("the manual halfword after them", back[32], 0x2222);
    kt_expect_eq("nothing beyond", back[33], 0);
    kt_expect_eq("idle after the DMA", SPUSTAT & BUSY, 0);
    return 0;
}
