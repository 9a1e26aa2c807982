/* DMA channels 2, 4 and 6 started by the guest, with their completion
   interrupts taken at the program's own vector. The machine's libraries are
   the test doubles: the GPU double reads back words counting up from
   0xA0000000 and the SPU double halfwords from 0xB000; the host checks what
   the doubles were handed (addresses of the buffers are in KT->values). */
#include "irq.h"
#include "test.h"

#define BUSY 0x01000000u

static uint32_t gpu_out[800];
static uint32_t gpu_in[8];
static uint32_t list[8];
static uint16_t spu_out[16];
static uint16_t spu_in[16];
static uint32_t ot[8];

static volatile uint32_t dicr_seen[8];
static volatile uint32_t dicr_count;

/* The DMA flags are acknowledged at DICR: writing them back clears them. */
static void dma_hook(uint32_t pending)
{
    if (!(pending & IRQ_DMA)) return;
    uint32_t d = IO32(DMA_DICR);
    if (dicr_count < 8) dicr_seen[dicr_count++] = d;
    IO32(DMA_DICR) = d;
}

/* Memory written by DMA behind the compiler's back. */
static inline void dma_barrier(void) { __asm__ volatile("" ::: "memory"); }

static void start(int channel, const void *madr, uint32_t bcr, uint32_t chcr)
{
    IO32(DMA_MADR(channel)) = (uint32_t)madr;
    IO32(DMA_BCR(channel)) = bcr;
    IO32(DMA_CHCR(channel)) = chcr;
    dma_barrier();
}

static int wait_idle(int channel)
{
    for (int t = 20000; t > 0; t--)
        if (!(IO32(DMA_CHCR(channel)) & BUSY)) return 1;
    return 0;
}

static void settle(void)
{
    for (volatile int t = 0; t < 50; t++) {}
}

static void gpu_channel(void)
{
    for (uint32_t i = 0; i < 800; i++) gpu_out[i] = 0x11110000u + i;
    start(2, gpu_out, 0x00320010, 0x01000201);   /* 50 blocks of 16 words */
    kt_expect(IO32(DMA_CHCR(2)) & BUSY, "a GPU block write stays busy for a while");
    kt_expect(wait_idle(2), "the GPU block write completes");
    settle();
    kt_expect_eq("interrupts after the block write", irq_counts[3], 1);

    start(2, gpu_in, 0x00010008, 0x01000200);
    kt_expect_eq("a GPU block read completes at once", IO32(DMA_CHCR(2)), 0x00000200);
    for (uint32_t i = 0; i < 8; i++) kt_expect_eq("word read from the GPU", gpu_in[i], 0xA0000000u + i);

    list[0] = (2u << 24) | ((uint32_t)&list[4] & 0xFFFFFF);
    list[1] = 0xE1000400;
    list[2] = 0xE3000000;
    list[4] = (1u << 24) | 0xFFFFFF;
    list[5] = 0xE5000000;
    start(2, list, 0, 0x01000401);
    kt_expect(wait_idle(2), "the linked list completes");
    kt_expect_eq("CHCR after the list", IO32(DMA_CHCR(2)), 0x00000401);
    kt_expect_eq("MADR after the list: the end marker", IO32(DMA_MADR(2)), 0x00FFFFFF);
    settle();
    KT->values[0] = (uint32_t)list;
}

static void spu_channel(void)
{
    for (uint32_t i = 0; i < 16; i++) spu_out[i] = (uint16_t)(0x5000 + i);
    start(4, spu_out, 0x00010008, 0x01000201);
    settle();
    start(4, spu_in, 0x00010008, 0x01000200);
    for (uint32_t i = 0; i < 16; i++) kt_expect_eq("halfword read from the SPU", spu_in[i], 0xB000 + i);
    settle();
}

static void ordering_table(void)
{
    start(6, &ot[7], 8, 0x11000002);
    /* The CPU waits while the burst runs: it is over at the next access. */
    kt_expect_eq("the ordering table clear completes at once", IO32(DMA_CHCR(6)), 0x00000002);
    kt_expect_eq("first entry: the end marker", ot[0], 0x00FFFFFF);
    for (int i = 1; i < 8; i++) kt_expect_eq("entry points to the one before", ot[i], (uint32_t)&ot[i - 1] & 0xFFFFFF);
    settle();
}

/* A start with the DPCR enable off waits for the enable; CHCR = 0 before
   it comes cancels the start. */
static void disabled_channel(void)
{
    for (int i = 0; i < 8; i++) ot[i] = 0;
    IO32(DMA_DPCR) = 0x00080800;
    start(6, &ot[7], 8, 0x11000002);
    kt_expect_eq("a disabled channel stays busy", IO32(DMA_CHCR(6)), 0x11000002);
    kt_expect_eq("and writes nothing", ot[7], 0);
    IO32(DMA_DPCR) = 0x08080800;
    dma_barrier();
    kt_expect_eq("the enable starts it", ot[7], (uint32_t)&ot[6] & 0xFFFFFF);
    kt_expect_eq("and it completes", IO32(DMA_CHCR(6)), 0x00000002);
    settle();

    for (int i = 0; i < 8; i++) ot[i] = 0;
    IO32(DMA_DPCR) = 0x00080800;
    start(6, &ot[7], 8, 0x11000002);
    start(6, &ot[7], 8, 0x00000000);
    kt_expect_eq("CHCR = 0 cancels the start", IO32(DMA_CHCR(6)), 0x00000002);
    IO32(DMA_DPCR) = 0x08080800;
    dma_barrier();
    kt_expect_eq("nothing runs at the enable", ot[7], 0);
    settle();
}

/* dma_constant.S: a store and a load at a constant address. */
uint32_t store_load_imask(uint32_t value);
uint32_t store_load_madr5(uint32_t value);
uint32_t store_load_dicr(uint32_t value);

/* What the registers keep (the console's read-back masks). */
static void register_masks(void)
{
    IO32(DMA_CHCR(6)) = 0x70770703;
    kt_expect_eq("OTC CHCR keeps bits 24, 28, 30 and reads step -4", IO32(DMA_CHCR(6)), 0x50000002);
    IO32(DMA_CHCR(6)) = 0;
    kt_expect_eq("OTC CHCR of 0", IO32(DMA_CHCR(6)), 0x00000002);
    IO32(DMA_CHCR(5)) = 0xFFFFFFFFu;
    kt_expect_eq("CHCR bits of channels 0-5", IO32(DMA_CHCR(5)), 0x71770703);
    kt_expect_eq("0x1F8010DC mirrors CHCR", IO32(DMA_CHCR(5) + 4), 0x71770703);
    IO32(DMA_CHCR(5)) = 0;
    IO32(DMA_MADR(5)) = 0x12345678;
    kt_expect_eq("MADR keeps 24 bits", IO32(DMA_MADR(5)), 0x00345678);
    uint32_t dpcr = IO32(DMA_DPCR);
    IO32(DMA_DPCR) = 0x12345678 & ~0x08888888u;
    kt_expect_eq("DPCR keeps every bit", IO32(DMA_DPCR), 0x12345678 & ~0x08888888u);
    IO32(DMA_DPCR) = dpcr;
    uint32_t dicr = IO32(DMA_DICR);
    IO32(DMA_DICR) = 0x12345678;
    kt_expect_eq("DICR keeps bits 0-5 and 16-23", IO32(DMA_DICR), 0x00340038);
    IO32(DMA_DICR) = 0x00008000;
    kt_expect_eq("DICR bit 15 forces bit 31", IO32(DMA_DICR), 0x80008000);
    IO32(DMA_DICR) = dicr;
    /* The same at addresses known before the code runs. */
    uint32_t imask = IO32(I_MASK);
    kt_expect_eq("I_MASK keeps 11 bits, at a constant address", store_load_imask(0xFFFFF800u), 0);
    IO32(I_MASK) = imask;
    kt_expect_eq("MADR keeps 24 bits, at a constant address", store_load_madr5(0x12345678), 0x00345678);
    kt_expect_eq("DICR bit 15 forces bit 31, at a constant address", store_load_dicr(0x00008000), 0x80008000);
    IO32(DMA_DICR) = dicr;
    kt_expect_eq("0x1F8010FC reads fixed", IO32(0x1F8010FC), 0x00FFFFF7);
}

/* Bus time, counted by root counter 2 on the system clock: an ordering
   table clear of 1024 words holds the CPU about a cycle per word; a GPU
   block write of 50 blocks of 16 words keeps the channel busy for about
   17 cycles per 16 words and 10 per block; a list through an ordering
   table of 256 entries with 16 packets of 3 words, 272 nodes of 320 words,
   for 20 + 340 + 10 * 271 = 3070, and the start and the polls with it. */
static uint32_t ot_long[1024];
static uint32_t packets[16][4];

static void transfer_time(void)
{
    IO16(TIMER_MODE(2)) = 0;
    uint16_t t0 = IO16(TIMER_COUNT(2));
    start(6, &ot_long[1023], 1024, 0x11000002);
    uint16_t t1 = IO16(TIMER_COUNT(2));
    uint32_t held = (uint16_t)(t1 - t0);
    kt_expect(held >= 1040 && held <= 1200, "ordering table clear held the CPU %u cycles, want 1040-1200", held);
    kt_expect_eq("the long table ends with the marker", ot_long[0], 0x00FFFFFF);

    t0 = IO16(TIMER_COUNT(2));
    start(2, gpu_out, 0x00320010, 0x01000201);
    while (IO32(DMA_CHCR(2)) & BUSY) {}
    t1 = IO16(TIMER_COUNT(2));
    uint32_t busy = (uint16_t)(t1 - t0);
    kt_expect(busy >= 1350 && busy <= 1600, "800 words to the GPU took %u cycles, want 1350-1600", busy);
    settle();

    start(6, &ot_long[255], 256, 0x11000002);
    for (int k = 0; k < 16; k++) {
        uint32_t *entry = &ot_long[16 * k + 5];
        packets[k][0] = 3u << 24 | (*entry & 0xFFFFFF);
        *entry = (uint32_t)packets[k] & 0xFFFFFF;
    }
    dma_barrier();
    t0 = IO16(TIMER_COUNT(2));
    start(2, &ot_long[255], 0, 0x01000401);
    while (IO32(DMA_CHCR(2)) & BUSY) {}
    t1 = IO16(TIMER_COUNT(2));
    busy = (uint16_t)(t1 - t0);
    kt_expect(busy >= 3090 && busy <= 3120, "a list of 272 nodes took %u cycles, want 3090-3120", busy);
    settle();
}

int main(void)
{
    irq_install();
    irq_hook = dma_hook;
    IO32(DMA_DPCR) = 0x08080800;
    IO32(DMA_DICR) = 0x00540000;   /* completion interrupts of channels 2, 4, 6 */
    irq_enable(IRQ_DMA);

    gpu_channel();
    spu_channel();
    ordering_table();

    static const uint32_t flags[6] = {0x04540000, 0x04540000, 0x04540000, 0x10540000, 0x10540000, 0x40540000};
    kt_expect_eq("DMA interrupts", irq_counts[3], 6);
    for (uint32_t i = 0; i < 6 && i < dicr_count; i++) kt_expect_eq("DICR at the interrupt", dicr_seen[i], flags[i]);
    kt_expect_eq("DICR after the acknowledges", IO32(DMA_DICR), 0x00540000);

    /* A completion whose interrupt is not enabled raises nothing. */
    IO32(DMA_DICR) = 0;
    start(2, gpu_in, 0x00010008, 0x01000200);
    settle();
    kt_expect_eq("no interrupt without the enable", irq_counts[3], 6);
    IO32(DMA_DICR) = 0x00540000;

    disabled_channel();
    kt_expect_eq("interrupts at the end", irq_counts[3], 7);
    register_masks();
    IO32(DMA_DICR) = 0;
    transfer_time();
    kt_expect_eq("no interrupt without an enable", irq_counts[3], 7);
    irq_disable();
    kt_expect_eq("no other exception", irq_other_cause, 0);
    return 0;
}
