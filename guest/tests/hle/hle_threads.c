/* Threads of the BIOS: a second thread opened with OpenTh and switched to
   and back with ChangeTh; and setjmp/longjmp. */
#include "test.h"

int bios_setjmp(void *buf) __attribute__((returns_twice));
void bios_longjmp(void *buf, int value) __attribute__((noreturn));

#define MAIN_THREAD 0xFF000000u

static uint32_t thread_stack[1024];
static volatile int thread_runs;
static volatile uint32_t thread_handle;

static void thread_main(void)
{
    for (;;) {
        thread_runs++;
        bios_ChangeTh(MAIN_THREAD);
    }
}

static void check_threads(void)
{
    kt_expect_eq("ChangeTh to the current thread", (uint32_t)bios_ChangeTh(MAIN_THREAD), 0);
    thread_handle = bios_OpenTh(thread_main, (uint32_t)&thread_stack[1020], 0);
    kt_expect(thread_handle >= 1 && thread_handle <= 7, "OpenTh: %x", thread_handle);
    /* Values in callee-saved registers and on the stack come back. */
    volatile int local = 77;
    int results = 0;
    for (int i = 0; i < 5; i++) results += bios_ChangeTh(0xFF000000u | thread_handle);
    kt_expect_eq("ChangeTh answers 1", (uint32_t)results, 5);
    kt_expect_eq("the thread ran each time", (uint32_t)thread_runs, 5);
    kt_expect_eq("main's stack", (uint32_t)local, 77);
    kt_expect_eq("CloseTh", (uint32_t)bios_CloseTh(thread_handle), 1);
    kt_expect_eq("closed", (uint32_t)bios_ChangeTh(thread_handle), 0);
}

static uint32_t jump_buffer[12];
static volatile int jumps;

/* Jumps back from n calls deep. */
static void __attribute__((noinline)) deep(int n)
{
    if (n > 0) deep(n - 1);
    else if (n == 0) bios_longjmp(jump_buffer, 42);
    jumps = -100;
}

static void check_jumps(void)
{
    int r = bios_setjmp(jump_buffer);
    if (r == 0) {
        jumps++;
        deep(5);
        kt_expect(0, "longjmp did not jump");
    }
    kt_expect_eq("setjmp returns longjmp's value", (uint32_t)r, 42);
    kt_expect_eq("jumped once", (uint32_t)jumps, 1);
}

int main(void)
{
    check_threads();
    check_jumps();
    return 0;
}
