/* Prints in a loop, as programs written for a development console do: the
   text goes nowhere on a retail console, yet each line costs it the time of
   the BIOS's formatter. Never stops. */
#include "test.h"

int main(void)
{
    for (uint32_t n = 0;; n++) {
        printf("line %d: %s %08x %5u|%-4c|\n", (int)n, "printing", n * 2654435761u, n % 1000, 'a' + (int)(n % 26));
        puts("a plain line\n");
        KT->values[0] = n;
    }
}
