/*
 * Records a test program's checks, log and exit code in a block at a fixed address. kt_begin has
 * to come first, because the other calls add to counters and a log length that it zeroes. Log
 * lines and failed checks both pass through append, which drops text once the log is full.
 */
#include "test.h"

int kt_returns __attribute__((weak)) = 0;

/* Opens the block, keeping it when an earlier program of the same run
   (one that started this one) already opened it. */
void kt_begin(void)
{
    if (KT->magic == KT_MAGIC) return;
    uint8_t *p = (uint8_t *)KT_RESULT_ADDR;
    for (size_t i = 0; i < sizeof(KtResult); i++) p[i] = 0;
    KT->magic = KT_MAGIC;
    KT->state = KT_RUNNING;
}

static void append(const char *fmt, va_list ap)
{
    uint32_t len = KT->logLength;
    if (len + 2 >= KT_LOG_SIZE) return;
    char *log = (char *)KT->log;
    int n = kv_vformat(log + len, KT_LOG_SIZE - 1 - len, fmt, ap);
    len += (uint32_t)n;
    /* kv_vformat returns the uncut length, so it is clamped here. The newline then lands at 4058
       at the latest and the terminator at 4059, the last byte of the log. */
    if (len > KT_LOG_SIZE - 2) len = KT_LOG_SIZE - 2;
    log[len++] = '\n';
    log[len] = 0;
    KT->logLength = len;
}

void kt_log(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    append(fmt, ap);
    va_end(ap);
}

void kt_expect(int ok, const char *fmt, ...)
{
    KT->checks++;
    if (ok) return;
    KT->failures++;
    va_list ap;
    va_start(ap, fmt);
    append(fmt, ap);
    va_end(ap);
}

void kt_expect_eq(const char *what, uint32_t actual, uint32_t expected)
{
    kt_expect(actual == expected, "%s: got 0x%08x, want 0x%08x", what, actual, expected);
}

void kt_exit(int code)
{
    KT->exitCode = (uint32_t)code;
    /* Set last, so that whoever sees KT_DONE finds the exit code already stored. */
    KT->state = KT_DONE;
    for (;;) {}
}
