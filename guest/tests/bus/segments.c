/* The bus as the console answers it: the I/O registers through KSEG0 and
   KSEG1, the scratchpad through KSEG0, the BIOS in every window; stores of
   every width to the interrupt controller, the counters and the SPU; wide
   reads of the CD-ROM's 8-bit port; expansion 2 reading all ones; and
   stores that stay in the cache while Status isolates it. */
#include "test.h"

void isolated_store(volatile uint32_t *at, uint32_t value);

/* sb and sh of a whole register, as the console's capture stored it. */
static void store_byte(uint32_t address, uint32_t value)
{
    __asm__ volatile("sb %0, 0(%1)" ::"r"(value), "r"(address) : "memory");
}

static void store_half(uint32_t address, uint32_t value)
{
    __asm__ volatile("sh %0, 0(%1)" ::"r"(value), "r"(address) : "memory");
}

typedef struct {
    const char *what;
    uint32_t address;
    uint32_t mask;   /* the bits the console defines on read */
    uint32_t read;
} Capture;

/* 0x12345678 stored with sb, sh and sw, read back as 32 bits. */
static const Capture captures[] = {
    {"DMA0 MADR", 0x1F801080, 0xFFFFFFFF, 0x00345678},
    {"DICR", 0x1F8010F4, 0xFFFFFFFF, 0x00340038},
    {"I_MASK", 0x1F801074, 0x0000FFFF, 0x00000678},
    {"T0 TARGET", 0x1F801108, 0x0000FFFF, 0x00005678},
};

static void bus_word_captures(void)
{
    for (uint32_t i = 0; i < sizeof captures / sizeof captures[0]; i++) {
        const Capture *c = &captures[i];
        for (int width = 0; width < 3; width++) {
            IO32(c->address) = 0;
            if (width == 0) store_byte(c->address, 0x12345678);
            else if (width == 1) store_half(c->address, 0x12345678);
            else IO32(c->address) = 0x12345678;
            kt_expect(((IO32(c->address) ^ c->read) & c->mask) == 0, "%s after a %s store: 0x%08x, want 0x%08x",
                      c->what, width == 0 ? "byte" : width == 1 ? "halfword" : "word", IO32(c->address), c->read);
        }
        IO32(c->address) = 0;
    }
    /* The SPU latches the whole low halfword of the register for a byte. */
    store_byte(SPU_BASE + 8, 0xAABBCCDD);
    kt_expect_eq("a byte store to the SPU", IO16(SPU_BASE + 8), 0xCCDD);
    IO32(SPU_BASE + 8) = 0;
}

static void windows(void)
{
    IO32(0xBF801074) = 0x0000000D;
    kt_expect_eq("I_MASK written through KSEG1", IO32(I_MASK), 0x0000000D);
    IO32(0x9F801074) = 0x00000005;
    kt_expect_eq("I_MASK written through KSEG0", IO32(0xBF801074), 0x00000005);
    IO32(I_MASK) = 0;
    /* Bit 31 follows the lines being drawn out. */
    kt_expect_eq("GPUSTAT through KSEG1", IO32(0xBF801814) & 0x7FFFFFFF, IO32(GPU_STAT) & 0x7FFFFFFF);
    kt_expect(IO32(0xBF801814) != 0, "GPUSTAT through KSEG1 reads the GPU");

    IO32(0x1F800010) = 0x5C5C1234;
    kt_expect_eq("scratchpad through KSEG0", IO32(0x9F800010), 0x5C5C1234);
    IO32(0x9F800014) = 0x00C0FFEE;
    kt_expect_eq("scratchpad written through KSEG0", IO32(0x1F800014), 0x00C0FFEE);

    kt_expect_eq("BIOS through KSEG0", IO32(0x9FC00000), IO32(0xBFC00000));
    kt_expect_eq("BIOS through KUSEG", IO32(0x1FC00100), IO32(0xBFC00100));
}

static void widths(void)
{
    /* The interrupt controller and the counters latch the whole bus word:
       a byte lands in its lane, the rest of the word is 0. */
    IO32(I_MASK) = 0x7FF;
    IO8(I_MASK + 1) = 0x05;
    kt_expect_eq("a byte at I_MASK + 1", IO32(I_MASK) & 0xFFFF, 0x0500);
    IO16(I_MASK) = 0xFFFF;
    kt_expect_eq("I_MASK keeps 11 bits", IO16(I_MASK), 0x07FF);
    IO32(I_MASK) = 0;

    IO16(TIMER_TARGET(0)) = 0xFFFF;
    IO8(TIMER_TARGET(0) + 1) = 0x12;
    kt_expect_eq("a byte at TARGET + 1", IO16(TIMER_TARGET(0)), 0x1200);
    IO32(TIMER_TARGET(0)) = 0xABCD1234;
    kt_expect_eq("TARGET keeps 16 bits", IO16(TIMER_TARGET(0)), 0x1234);

    /* The SPU's bus is 16 bits wide: a word is two halfwords, a byte at an
       even address writes its halfword, at an odd one nothing. */
    IO32(SPU_BASE + 8) = 0x12345678;
    kt_expect_eq("a word to the SPU: low half", IO16(SPU_BASE + 8), 0x5678);
    kt_expect_eq("a word to the SPU: high half", IO16(SPU_BASE + 10), 0x1234);
    kt_expect_eq("a word from the SPU", IO32(SPU_BASE + 8), 0x12345678);
    IO8(SPU_BASE + 8) = 0x77;
    kt_expect_eq("a byte to the SPU", IO16(SPU_BASE + 8), 0x0077);
    IO8(SPU_BASE + 9) = 0x66;
    kt_expect_eq("a byte at an odd SPU address", IO16(SPU_BASE + 8), 0x0077);
    IO32(SPU_BASE + 8) = 0;

    /* The CD-ROM's bus is 8 bits wide and does not step the address: wide
       reads repeat the status byte. */
    uint32_t hsts = IO8(CD_PORT(0));
    kt_expect_eq("a halfword of the CD-ROM status", IO16(CD_PORT(0)), hsts * 0x0101u);
    kt_expect_eq("a word of the CD-ROM status", IO32(CD_PORT(0)), hsts * 0x01010101u);

    kt_expect_eq("expansion 2 reads all ones", IO32(0x1F802000), 0xFFFFFFFF);
    IO32(0x1F000100) = 0;
    kt_expect_eq("expansion 1, nothing attached, reads all ones", IO32(0x1F000100), 0xFFFFFFFF);
    kt_expect_eq("expansion 3 reads all ones", IO32(0x1FA00000), 0xFFFFFFFF);
    kt_expect_eq("expansion 2, a byte", IO8(0x1F802041), 0xFF);
}

static volatile uint32_t word_in_ram = 0x600DF00D;

static void isolation(void)
{
    isolated_store(&word_in_ram, 0xBAD0BAD0);
    kt_expect_eq("a store while Status isolates the cache", word_in_ram, 0x600DF00D);
    word_in_ram = 0x12345678;
    kt_expect_eq("a store after the isolation", word_in_ram, 0x12345678);
}

int main(void)
{
    windows();
    widths();
    bus_word_captures();
    isolation();
    return 0;
}
