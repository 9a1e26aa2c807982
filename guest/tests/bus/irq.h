/* An interrupt handler of the program's own at the exception vector
   0x80000080 (for a machine with the test BIOS image): it counts every
   interrupt source, calls the program's hook and acknowledges. */
#ifndef BUS_IRQ_H
#define BUS_IRQ_H

#include "kivo.h"

/* Interrupts taken per I_STAT bit. */
extern volatile uint32_t irq_counts[11];
/* Exceptions that were not interrupts (their cause), 0 while none. */
extern volatile uint32_t irq_other_cause;

/* Called in the handler with the pending and enabled bits, before they are
   acknowledged; may be null. */
extern void (*volatile irq_hook)(uint32_t pending);

/* Writes the jump to the handler at 0x80000080. */
void irq_install(void);
/* Sets I_MASK and enables the interrupt line (Status IEc and IM2). */
void irq_enable(uint32_t mask);
/* Disables the line and clears I_MASK and I_STAT. */
void irq_disable(void);
/* Spins until irq_counts[bit] reaches n or the loop budget runs out;
   whether it was reached. */
int irq_wait(int bit, uint32_t n, uint32_t loops);

#endif
