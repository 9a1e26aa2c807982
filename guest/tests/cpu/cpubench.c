/* The CPU benchmark's workload: integer loops, memory copies, function
   calls and table lookups, repeated ROUNDS times. Every round checks its
   results against values known in advance, so a fast but wrong CPU does
   not pass. Later backends are measured with this same program. */
#include "test.h"

#define ROUNDS 1000
#define WORDS 2048

static uint32_t source[WORDS];
static uint32_t target[WORDS];
static uint32_t crc_table[256];
static int32_t keys[256];

static void crc_init(void)
{
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
}

static uint32_t crc32(const uint8_t *p, uint32_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    while (n--) c = crc_table[(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

static __attribute__((noinline)) uint32_t fib(uint32_t n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

static void copy_words(uint32_t *d, const uint32_t *s, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) d[i] = s[i];
}

static void copy_bytes(uint8_t *d, const uint8_t *s, uint32_t n)
{
    while (n--) *d++ = *s++;
}

/* A linear congruential generator: the same sequence every run. */
static uint32_t next(uint32_t *seed)
{
    *seed = *seed * 1103515245u + 12345u;
    return *seed >> 8;
}

static void insertion_sort(int32_t *a, int n)
{
    for (int i = 1; i < n; i++) {
        int32_t v = a[i];
        int j = i - 1;
        while (j >= 0 && a[j] > v) {
            a[j + 1] = a[j];
            j--;
        }
        a[j + 1] = v;
    }
}

static uint32_t mix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

static int round_once(uint32_t round)
{
    int ok = 1;
    uint32_t seed = round;
    for (uint32_t i = 0; i < WORDS; i++) source[i] = mix(i + round);

    copy_words(target, source, WORDS);
    copy_bytes((uint8_t *)target + 1, (const uint8_t *)source, 4 * WORDS - 1);
    ok &= crc32((const uint8_t *)target + 1, 4 * WORDS - 1) == crc32((const uint8_t *)source, 4 * WORDS - 1);

    static const char check[] = "123456789";
    ok &= crc32((const uint8_t *)check, 9) == 0xCBF43926u;
    ok &= fib(18) == 2584;

    for (int i = 0; i < 256; i++) keys[i] = (int32_t)next(&seed) - 0x400000;
    insertion_sort(keys, 256);
    for (int i = 1; i < 256; i++) ok &= keys[i - 1] <= keys[i];

    uint32_t sum = 0;
    for (uint32_t i = 0; i < WORDS; i++) sum += source[i] / (1 + (i & 15)) + (source[i] % 7);
    KT->values[round % KT_VALUES] = sum;
    return ok;
}

int main(void)
{
    crc_init();
    int failed = 0;
    for (uint32_t r = 0; r < ROUNDS; r++) {
        if (!round_once(r)) failed++;
    }
    kt_expect(failed == 0, "%d rounds computed wrong results", failed);
    return 0;
}
