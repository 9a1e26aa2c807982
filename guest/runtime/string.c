/* The memory and string helpers the compiler may call on its own. */
#include "kivo.h"

void *memcpy(void *d, const void *s, size_t n)
{
    uint8_t *dp = d;
    const uint8_t *sp = s;
    while (n--) *dp++ = *sp++;
    return d;
}

void *memmove(void *d, const void *s, size_t n)
{
    uint8_t *dp = d;
    const uint8_t *sp = s;
    /* With the destination below the source, a forward copy reads each overlapping byte before
       overwriting it; otherwise copying from the end down does the same. */
    if (dp < sp) {
        while (n--) *dp++ = *sp++;
    } else {
        while (n--) dp[n] = sp[n];
    }
    return d;
}

void *memset(void *d, int c, size_t n)
{
    uint8_t *dp = d;
    while (n--) *dp++ = (uint8_t)c;
    return d;
}

int memcmp(const void *a, const void *b, size_t n)
{
    const uint8_t *ap = a, *bp = b;
    for (; n; n--, ap++, bp++)
        if (*ap != *bp) return *ap - *bp;
    return 0;
}

size_t strlen(const char *s)
{
    size_t n = 0;
    while (s[n]) n++;
    return n;
}

int strcmp(const char *a, const char *b)
{
    while (*a && *a == *b) { a++; b++; }
    /* Compared as unsigned bytes, so 0x80 and above sort after ASCII whether or not char is
       signed. */
    return (uint8_t)*a - (uint8_t)*b;
}

char *strcpy(char *d, const char *s)
{
    char *r = d;
    /* The test looks at the byte just stored, so the terminator is copied before the loop ends. */
    while ((*d++ = *s++)) {}
    return r;
}
