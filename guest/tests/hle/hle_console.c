/* Console output through the four BIOS calls that Kivo prints for any BIOS,
   its own or an image. */
#include "test.h"

int bios_b0_putchar(int c);
int bios_b0_puts(const char *s);

int main(void)
{
    int reached = 0;
    printf("console %d %s\n", 7, "out");
    reached++;
    puts("puts\n");
    reached++;
    bios_b0_putchar('c');
    bios_b0_putchar('\n');
    reached++;
    bios_b0_puts("b0 puts\n");
    reached++;
    kt_expect_eq("every call returns to its caller", (uint32_t)reached, 4);
    return 0;
}
