#include "irq.h"

volatile uint32_t irq_counts[11];
volatile uint32_t irq_other_cause;
void (*volatile irq_hook)(uint32_t pending);

extern void irq_entry(void);

/* Called by irq_entry. Interrupts are acknowledged at the controller; an
   exception of any other kind is noted and skipped. */
void irq_dispatch(uint32_t cause)
{
    if ((cause & 0x7C) != 0) {
        irq_other_cause = cause;
        return;
    }
    uint32_t pending = IO32(I_STAT) & IO32(I_MASK);
    if (irq_hook) irq_hook(pending);
    for (int bit = 0; bit < 11; bit++)
        if (pending & (1u << bit)) irq_counts[bit]++;
    IO32(I_STAT) = ~pending;
}

void irq_install(void)
{
    uint32_t entry = (uint32_t)irq_entry;
    volatile uint32_t *vector = (volatile uint32_t *)0x80000080;
    cop0_set_status(cop0_status() & ~0x401u);
    vector[0] = 0x3C1A0000u | (entry >> 16);      /* lui  k0, hi(entry) */
    vector[1] = 0x375A0000u | (entry & 0xFFFF);   /* ori  k0, k0, lo(entry) */
    vector[2] = 0x03400008u;                      /* jr   k0 */
    vector[3] = 0x00000000u;                      /* nop */
    for (int bit = 0; bit < 11; bit++) irq_counts[bit] = 0;
    irq_other_cause = 0;
    irq_hook = 0;
}

void irq_enable(uint32_t mask)
{
    IO32(I_STAT) = 0;
    IO32(I_MASK) = mask;
    cop0_set_status((cop0_status() & ~0x00400000u) | 0x401u);
}

void irq_disable(void)
{
    cop0_set_status(cop0_status() & ~0x401u);
    IO32(I_MASK) = 0;
    IO32(I_STAT) = 0;
}

int irq_wait(int bit, uint32_t n, uint32_t loops)
{
    while (loops-- > 0)
        if (irq_counts[bit] >= n) return 1;
    return irq_counts[bit] >= n;
}
