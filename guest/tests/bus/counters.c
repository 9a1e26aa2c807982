/* The root counters polled, without interrupts, as the console has them:
   reset at the target never passes it, the mode reports the interrupt line
   and the reached flags and reading it clears them, every clock source
   counts at its rate, and the interrupt status sets and clears without the
   mask. */
#include "test.h"

static void spin(uint32_t loops)
{
    while (loops-- > 0) __asm__ volatile("nop");
}

static void reset_at_target(void)
{
    IO16(TIMER_MODE(2)) = 0x0008;
    IO16(TIMER_TARGET(2)) = 10;
    uint32_t highest = 0, zeros = 0;
    for (int i = 0; i < 500; i++) {
        uint32_t v = IO16(TIMER_COUNT(2));
        if (v > highest) highest = v;
        if (v == 0) zeros++;
    }
    kt_expect(highest <= 10, "reset at target 10 reached %u", highest);
    kt_expect(zeros > 0, "reset at target 10 never showed 0");
    /* A target far ahead, so that it is not reached again while the mode
       is read twice. */
    IO16(TIMER_TARGET(2)) = 0xFFF0;
    kt_expect_eq("the target reached, the line idle", IO16(TIMER_MODE(2)) & 0x1C00, 0x0C00);
    kt_expect_eq("reading the mode cleared the flag", IO16(TIMER_MODE(2)) & 0x1C00, 0x0400);
}

static void mode_bits(void)
{
    IO16(TIMER_TARGET(1)) = 5;
    IO16(TIMER_MODE(1)) = 0x0018;   /* pulse, one-shot */
    kt_expect_eq("a mode write raises the line", IO16(TIMER_MODE(1)), 0x0418);
    spin(20);
    IO16(TIMER_TARGET(1)) = 0xFFF0;
    kt_expect_eq("pulse one-shot past the target", IO16(TIMER_MODE(1)), 0x0C18);
    kt_expect_eq("and read again", IO16(TIMER_MODE(1)), 0x0418);
    IO16(TIMER_TARGET(1)) = 5;
    IO16(TIMER_MODE(1)) = 0x0098;   /* toggle, one-shot: the line stays low */
    spin(20);
    IO16(TIMER_TARGET(1)) = 0xFFF0;
    kt_expect_eq("toggle one-shot past the target", IO16(TIMER_MODE(1)), 0x0898);
    kt_expect_eq("toggle one-shot read again", IO16(TIMER_MODE(1)), 0x0098);
    IO16(TIMER_MODE(1)) = 0;
    IO32(I_STAT) = ~(uint32_t)IRQ_TIMER1;
}

/* Counter 2 on clock / 8 against counter 0 on the system clock. */
static void divided_clock(void)
{
    IO16(TIMER_MODE(0)) = 0x0000;
    IO16(TIMER_MODE(2)) = 0x0200;
    spin(3000);
    uint32_t fast = IO16(TIMER_COUNT(0)), slow = IO16(TIMER_COUNT(2));
    kt_expect(slow * 8 >= fast - 16 && slow * 8 <= fast + 16, "clock / 8: %u against %u", slow, fast);
    KT->values[0] = fast;
    KT->values[1] = slow;
}

static void wait_vblank(void)
{
    IO32(I_STAT) = ~(uint32_t)IRQ_VBLANK;
    while (!(IO32(I_STAT) & IRQ_VBLANK)) {}
}

/* One count per scanline on counter 1: 263 in an NTSC frame. The status
   bit sets with the mask clear; writing 0 clears only that bit. */
static void scanlines(void)
{
    IO32(I_MASK) = 0;
    wait_vblank();
    IO16(TIMER_MODE(1)) = 0x0100;
    wait_vblank();
    uint32_t lines = IO16(TIMER_COUNT(1));
    kt_expect(lines >= 262 && lines <= 264, "scanlines in a frame: %u", lines);
    KT->values[2] = lines;

    IO16(TIMER_MODE(0)) = 0x0058;
    IO16(TIMER_TARGET(0)) = 100;
    spin(200);
    wait_vblank();
    uint32_t both = IO32(I_STAT) & (IRQ_VBLANK | IRQ_TIMER0);
    kt_expect_eq("vblank and counter 0 pending with the mask clear", both, IRQ_VBLANK | IRQ_TIMER0);
    IO16(TIMER_MODE(0)) = 0;
    IO32(I_STAT) = 0xFFFFFFFE;
    kt_expect_eq("0xFFFFFFFE clears only bit 0", IO32(I_STAT) & (IRQ_VBLANK | IRQ_TIMER0), IRQ_TIMER0);
    IO32(I_STAT) = 0;
}

/* Counter 1 synchronised to the vertical blank: paused in it (mode 0),
   and waiting for the next blank to begin before it runs (mode 3). Each
   starts just after a blank has begun. */
static void blank_sync(void)
{
    wait_vblank();
    IO16(TIMER_MODE(1)) = 0x0001;
    uint32_t first = IO16(TIMER_COUNT(1));
    spin(200);
    kt_expect_eq("counter 1 pauses in the blank", IO16(TIMER_COUNT(1)), first);
    wait_vblank();
    IO16(TIMER_MODE(1)) = 0x0007;
    spin(2000);
    kt_expect_eq("counter 1 waits for the next blank", IO16(TIMER_COUNT(1)), 0);
    wait_vblank();
    spin(200);
    kt_expect(IO16(TIMER_COUNT(1)) > 0, "counter 1 runs once a blank has begun");
    IO16(TIMER_MODE(1)) = 0;
    IO32(I_STAT) = 0;
}

/* The dot clock in 320-pixel mode: the video clock over 8, about 5.05
   system cycles a dot. */
static void dot_clock(void)
{
    gpu_init_320x240();
    IO16(TIMER_MODE(0)) = 0x0100;
    IO16(TIMER_MODE(2)) = 0x0000;
    spin(5000);
    uint32_t dots = IO16(TIMER_COUNT(0)), cycles = IO16(TIMER_COUNT(2));
    kt_expect(dots * 500 >= cycles * 98 && dots * 500 <= cycles * 100, "dot clock: %u dots in %u cycles", dots,
              cycles);
    KT->values[3] = dots;
    KT->values[4] = cycles;
    IO16(TIMER_MODE(0)) = 0;
}

int main(void)
{
    reset_at_target();
    mode_bits();
    divided_clock();
    scanlines();
    blank_sync();
    dot_clock();
    return 0;
}
