/* The guest runtime's test interface for cpubench built as a Linux
   user-mode program, to be timed under qemu-mipsel: the values live in a
   plain array and failed checks are counted for the exit status. */
#ifndef KIVO_GUEST_TEST_H
#define KIVO_GUEST_TEST_H

#include <stdint.h>

#define KT_VALUES 1024u

typedef struct {
    uint32_t values[KT_VALUES];
} KtResult;

extern KtResult kt_result;
#define KT (&kt_result)

void kt_expect(int ok, const char *fmt, ...);

#endif
