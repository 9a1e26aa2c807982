/* What the assembly handlers of the BIOS tests share. */
#ifndef HLE_ASM_H
#define HLE_ASM_H

/* Adds one to the word at `counter`, through the registers `a` and `b`. */
#define COUNT(counter, a, b) \
        la      a, counter;   \
        lw      b, 0(a);      \
        nop;                  \
        addiu   b, b, 1;      \
        sw      b, 0(a)

/* Acknowledges the vertical blank in I_STAT, through `a` and `b`. */
#define ACK_VBLANK(a, b)      \
        lui     a, 0x1f80;    \
        li      b, -2;        \
        sw      b, 0x1070(a)

#endif
