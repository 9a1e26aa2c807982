/* The root counters seen from the guest: their interrupts reach the
   program's own exception vector at the periods their modes give, one-shot
   and stopped counters stay quiet, and a frame holds as many timer periods
   as its length allows. Periods are measured with another counter running
   freely (two counts per cycle). */
#include "irq.h"
#include "test.h"

#define STAMPS 8

static volatile uint32_t stamps[STAMPS];
static volatile uint32_t stamp_count;
static volatile uint32_t stamp_bit;
static volatile int stamp_counter;

static void stamp(uint32_t pending)
{
    if ((pending & stamp_bit) && stamp_count < STAMPS) stamps[stamp_count++] = IO16(TIMER_COUNT(stamp_counter));
}

static void counters_off(void)
{
    for (int n = 0; n < 3; n++) IO16(TIMER_MODE(n)) = 0;
}

static void spin(uint32_t loops)
{
    while (loops-- > 0) __asm__ volatile("nop");
}

/* Runs `counter` with mode and target, stamps its interrupts with the free
   counter `clock` (in clock_mode), and checks the distance between them. */
static void check_period(const char *what, int counter, uint32_t mode, uint32_t target, int clock,
                         uint32_t clock_mode, uint32_t lo, uint32_t hi)
{
    irq_install();
    counters_off();
    stamp_count = 0;
    stamp_bit = IRQ_TIMER0 << counter;
    stamp_counter = clock;
    irq_hook = stamp;
    IO16(TIMER_MODE(clock)) = (uint16_t)clock_mode;
    IO16(TIMER_MODE(counter)) = (uint16_t)mode;
    IO16(TIMER_TARGET(counter)) = (uint16_t)target;
    irq_enable(stamp_bit);
    int reached = irq_wait(4 + counter, STAMPS, 200000);
    irq_disable();
    kt_expect(reached, "%s: %u interrupts", what, irq_counts[4 + counter]);
    for (uint32_t i = 1; i < stamp_count; i++) {
        uint32_t d = (stamps[i] - stamps[i - 1]) & 0xFFFF;
        kt_expect(d >= lo && d <= hi, "%s: period %u counts, want %u-%u", what, d, lo, hi);
    }
    KT->values[counter] = stamp_count > 1 ? ((stamps[1] - stamps[0]) & 0xFFFF) : 0;
}

static void one_shot(void)
{
    irq_install();
    counters_off();
    IO16(TIMER_MODE(1)) = 0x0018;
    IO16(TIMER_TARGET(1)) = 200;
    irq_enable(IRQ_TIMER1);
    irq_wait(5, 1, 5000);
    spin(20000);
    irq_disable();
    kt_expect_eq("one-shot counter 1 interrupts", irq_counts[5], 1);
}

static void quiet_counters(void)
{
    irq_install();
    counters_off();
    IO16(TIMER_MODE(0)) = 0x0000;
    IO16(TIMER_TARGET(0)) = 2;
    IO16(TIMER_MODE(2)) = 0x0059;   /* stopped, whatever the target */
    IO16(TIMER_TARGET(2)) = 10;
    irq_enable(IRQ_TIMER0 | IRQ_TIMER2);
    spin(30000);
    irq_disable();
    kt_expect_eq("counter 0 without event bits", irq_counts[4], 0);
    kt_expect_eq("stopped counter 2", irq_counts[6], 0);
    kt_expect_eq("no other exception", irq_other_cause, 0);
}

static void masked_source(void)
{
    irq_install();
    counters_off();
    IO16(TIMER_MODE(1)) = 0x0058;
    IO16(TIMER_TARGET(1)) = 100;
    irq_enable(IRQ_TIMER0);
    spin(2000);
    uint32_t stat = IO32(I_STAT);
    irq_disable();
    kt_expect(stat & IRQ_TIMER1, "counter 1 raises its status bit while masked");
    kt_expect_eq("masked counter 1 interrupts", irq_counts[5], 0);
}

static volatile uint32_t frame_marks[3];
static volatile uint32_t frames;

static void mark_frame(uint32_t pending)
{
    if ((pending & IRQ_VBLANK) && frames < 3) frame_marks[frames++] = irq_counts[4];
}

static void frame_length(void)
{
    irq_install();
    counters_off();
    frames = 0;
    irq_hook = mark_frame;
    IO16(TIMER_MODE(0)) = 0x0058;
    IO16(TIMER_TARGET(0)) = 0x1000;   /* every 2048 cycles */
    irq_enable(IRQ_VBLANK | IRQ_TIMER0);
    int reached = irq_wait(0, 3, 2000000);
    irq_disable();
    kt_expect(reached, "three vertical blanks: %u", irq_counts[0]);
    for (int i = 1; i < 3; i++) {
        uint32_t n = frame_marks[i] - frame_marks[i - 1];
        kt_expect(n >= 136 && n <= 139, "counter periods in a frame: %u, want 136-139", n);
    }
    KT->values[3] = frame_marks[2] - frame_marks[1];
}

int main(void)
{
    /* Reset at the target on the system clock: 0 shows for two counts, so
       the period is TARGET + 2 counts; the interrupts are taken a few
       cycles either way of the event. */
    check_period("counter 0, target 1000", 0, 0x0058, 1000, 2, 0x0000, 986, 1018);
    /* 32767 cycles: 8191 counts of a free counter at clock / 8. */
    check_period("counter 1, event at 0xFFFF", 1, 0x0068, 0, 2, 0x0200, 8191, 8200);
    /* TARGET + 1 counts at clock / 8: 808 counts of the system clock. */
    check_period("counter 2, clock / 8, target 100", 2, 0x0258, 100, 0, 0x0000, 800, 840);
    one_shot();
    quiet_counters();
    masked_source();
    frame_length();
    return 0;
}
