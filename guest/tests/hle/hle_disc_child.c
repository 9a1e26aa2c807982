/* Started by another program through Exec: it counts its runs, checks its
   stack and returns to its caller. */
#include "test.h"

int kt_returns = 1;

int main(void)
{
    uint32_t sp;
    __asm__ volatile("move %0, $sp" : "=r"(sp));
    kt_expect(sp < 0x801C0000u && sp > 0x801B0000u, "the child runs on the stack of its record: %x", sp);
    KT->values[0]++;
    printf("child run %d\n", (int)KT->values[0]);
    return 0;
}
