/* The test result block: guest programs record their checks here and the
   host reads it after the run. The layout is shared with the host side
   (tests/support/guest_result.h). */
#ifndef KIVO_GUEST_TEST_H
#define KIVO_GUEST_TEST_H

#include "kivo.h"

#define KT_RESULT_ADDR 0x801F0000u
#define KT_MAGIC       0x3152544Bu   /* "KTR1" */
#define KT_RUNNING     1u
#define KT_DONE        2u
#define KT_LOG_SIZE    4060u
#define KT_VALUES      1024u

typedef struct {
    uint32_t magic;
    uint32_t state;
    uint32_t checks;
    uint32_t failures;
    uint32_t exitCode;
    uint32_t logLength;
    uint32_t reserved[3];
    char log[KT_LOG_SIZE];
    uint32_t values[KT_VALUES];   /* free for the program's own results */
} KtResult;

#define KT ((volatile KtResult *)KT_RESULT_ADDR)

/* Counts a check; a failed one is counted and its message logged. */
void kt_expect(int ok, const char *fmt, ...);
/* Checks actual == expected and logs both in hex when they differ. */
void kt_expect_eq(const char *what, uint32_t actual, uint32_t expected);
/* Appends a line to the log. */
void kt_log(const char *fmt, ...);
/* Marks the run done with the code and stops the program here. */
void kt_exit(int code) __attribute__((noreturn));

/* Set by a program that is started by another (Exec) to return from main. */
extern int kt_returns;

#endif
