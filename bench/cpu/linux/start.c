/* Start-up of cpubench as a static Linux program without a C library:
   main, then the exit system call with 0 when every check passed. */
#include "test.h"

KtResult kt_result;
static int failures;

void kt_expect(int ok, const char *fmt, ...)
{
    (void)fmt;
    if (!ok) failures++;
}

int main(void);

void __start(void)
{
    register int a0 __asm__("a0") = (main() != 0 || failures != 0);
    register int v0 __asm__("v0") = 4001; /* exit */
    __asm__ volatile("syscall" : : "r"(a0), "r"(v0));
    for (;;) {
    }
}
