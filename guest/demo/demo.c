/* The bundled demo: a short tour of what the machine computes. */
#include "kivo.h"

static uint32_t fib(uint32_t n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

int main(void)
{
    printf("Kivo demo\n");
    for (uint32_t i = 0; i <= 20; i += 5) printf("fib(%d) = %d\n", (int)i, (int)fib(i));
    for (;;) {}
}
