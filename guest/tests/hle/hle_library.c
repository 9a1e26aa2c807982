/* The BIOS's C-library calls: strings, memory, conversions, rand, the heap
   and printf. The printed lines are checked by the host. */
#include "test.h"

int bios_b0_putchar(int c);

/* Scratch space shared by the string and memory checks. Many checks use what the one before left,
   so their order matters. */
static char buf[64];
static char other[64];

static void check_strings(void)
{
    strcpy(buf, "ab");
    kt_expect(bios_strcat(buf, "cd") == buf && strcmp(buf, "abcd") == 0, "strcat: %s", buf);
    kt_expect(bios_strncat(buf, "efgh", 2) == buf && strcmp(buf, "abcdef") == 0, "strncat: %s", buf);
    /* The C standard promises only the sign of the result; these checks require exactly -1 and 1. */
    kt_expect_eq("strcmp <", (uint32_t)bios_strcmp("abc", "abd"), (uint32_t)-1);
    kt_expect_eq("strcmp >", (uint32_t)bios_strcmp("abd", "abc"), 1);
    kt_expect_eq("strcmp =", (uint32_t)bios_strcmp("abc", "abc"), 0);
    kt_expect_eq("strncmp", (uint32_t)bios_strncmp("abcx", "abcy", 3), 0);
    kt_expect(bios_strcpy(other, "copy") == other && strcmp(other, "copy") == 0, "strcpy");
    memset(other, 'z', 8);
    /* Five bytes are written, "hi" and three zeros, so other[5] keeps the 'z' from the memset. */
    bios_strncpy(other, "hi", 5);
    kt_expect(other[0] == 'h' && other[1] == 'i' && other[2] == 0 && other[4] == 0 && other[5] == 'z',
              "strncpy pads with terminators");
    kt_expect_eq("strlen", (uint32_t)bios_strlen("hello"), 5);
    strcpy(buf, "abcabc");
    kt_expect(bios_strchr(buf, 'b') == buf + 1, "strchr");
    kt_expect(bios_strrchr(buf, 'b') == buf + 4, "strrchr");
    kt_expect(bios_index(buf, 'c') == buf + 2, "index");
    kt_expect(bios_rindex(buf, 'a') == buf + 3, "rindex");
    /* The terminator counts as part of the string, so searching for 0 finds index 6 of "abcabc". */
    kt_expect(bios_strchr(buf, 0) == buf + 6, "strchr of the terminator");
    kt_expect(bios_strchr(buf, 'q') == 0, "strchr missing");
    kt_expect(bios_strpbrk("hello", "ol") != 0, "strpbrk");
    kt_expect_eq("strspn", (uint32_t)bios_strspn("aabbc", "ab"), 4);
    kt_expect_eq("strcspn", (uint32_t)bios_strcspn("hello", "lo"), 2);
    strcpy(buf, "hello world");
    kt_expect(bios_strstr(buf, "wor") == buf + 6, "strstr");
    kt_expect_eq("toupper", (uint32_t)bios_toupper('a'), 'A');
    kt_expect_eq("tolower", (uint32_t)bios_tolower('Q'), 'q');

    /* A pointer result stays in the caller's segment. */
    char *uncached = (char *)(((uint32_t)buf & 0x1FFFFFFFu) | 0xA0000000u);
    kt_expect(bios_strchr(uncached, 'w') == uncached + 6, "strchr through kseg1");

    strcpy(buf, "a,b,,c");
    char *t1 = bios_strtok(buf, ",");
    char *t2 = bios_strtok(0, ",");
    char *t3 = bios_strtok(0, ",");
    /* strtok keeps its place between the calls with 0 and writes terminators into buf. The empty
       field between the commas at 3 and 4 is skipped, so the third token is "c" at index 5. */
    kt_expect(t1 == buf && t2 == buf + 2 && t3 == buf + 5 && bios_strtok(0, ",") == 0, "strtok");
}

static void check_memory(void)
{
    strcpy(other, "12345");
    /* The source comes first, the reverse of memcpy, and the sixth byte is the terminator. */
    bios_bcopy(other, buf, 6);
    kt_expect(strcmp(buf, "12345") == 0, "bcopy copies from its first argument");
    bios_bzero(buf, 2);
    kt_expect(buf[0] == 0 && buf[1] == 0 && buf[2] == '3', "bzero");
    kt_expect_eq("bcmp of 0 bytes", (uint32_t)bios_bcmp("a", "b", 0), 0);
    kt_expect_eq("memcmp", (uint32_t)bios_memcmp("abc", "abd", 3), (uint32_t)-1);
    kt_expect(bios_memcpy(buf, "xyz", 4) == buf && strcmp(buf, "xyz") == 0, "memcpy");
    /* Only the low byte of the value counts: 0x141 stores 0x41, which is 'A'. */
    kt_expect(bios_memset(buf, 0x141, 3) == buf && buf[0] == 'A' && buf[2] == 'A', "memset");
    strcpy(buf, "abcdef");
    /* The ranges overlap with the target above the source. A plain forward copy would read bytes
       it had already replaced and give "ababab". The memchr check below relies on this result. */
    bios_memmove(buf + 2, buf, 4);
    kt_expect(strcmp(buf, "ababcd") == 0, "memmove: %s", buf);
    kt_expect(bios_memchr(buf, 'c', 6) == buf + 4, "memchr");
}

static void check_conversions(void)
{
    kt_expect_eq("abs", (uint32_t)bios_abs(-7), 7);
    kt_expect_eq("labs", (uint32_t)bios_labs(7), 7);
    /* The minimum has no positive counterpart in 32 bits, so it comes back unchanged. */
    kt_expect_eq("abs of the minimum", (uint32_t)bios_abs((int)0x80000000u), 0x80000000u);
    kt_expect_eq("atoi", (uint32_t)bios_atoi("  -123x"), (uint32_t)-123);
    kt_expect_eq("atol", (uint32_t)bios_atol("+42"), 42);

    bios_srand(1234);
    int first[8];
    for (int i = 0; i < 8; i++) first[i] = bios_rand();
    int zero = 0, range = 1;
    for (int i = 0; i < 5000; i++) {
        int r = bios_rand();
        if (r == 0) zero = 1;
        if (r < 0 || r > 32767) range = 0;
    }
    kt_expect(!zero && range, "rand stays in 1-32767");
    /* The same seed must bring back the first eight numbers, although 5000 more were drawn in
       between. */
    bios_srand(1234);
    int same = 1;
    for (int i = 0; i < 8; i++) same &= bios_rand() == first[i];
    kt_expect(same, "srand repeats the sequence");
}

static void check_heap(void)
{
    /* Each InitHeap starts over in RAM the test takes as free, so pointers from the heap before it
       must no longer be used. */
    bios_InitHeap((void *)0x80100000, 0x10000);
    char *a = bios_malloc(32);
    char *b = bios_malloc(8);
    /* The first block begins 0x10 bytes into the heap. The strict comparison for the second leaves
       room for a header between them. */
    kt_expect((uint32_t)a == 0x80100010u, "the first block follows the header: %p", a);
    kt_expect(b > a + 32, "the second block follows the first");
    strcpy(a, "heap");
    strcpy(b, "ok");
    kt_expect(strcmp(a, "heap") == 0 && strcmp(b, "ok") == 0, "blocks hold data");
    kt_expect(bios_malloc(0x20000) == 0, "too large");
    /* The heap would run to 0x80210000, past the end of the 2 MB of RAM at 0x80200000. Only
       0x20000 bytes remain, and the size word at +4 holds that less 4. */
    bios_InitHeap((void *)0x801E0000, 0x30000);
    kt_expect_eq("a heap ends inside RAM", *(volatile uint32_t *)0x801E0004u, 0x1FFFC);

    /* A small heap survives any number of allocations given back. */
    bios_InitHeap((void *)0x80100000, 0x400);
    void *first = bios_malloc(0x100);
    int cycles = 0;
    for (int i = 0; i < 200; i++) {
        /* The sizes go from 0x40 to 0x100. The 200 rounds ask for 38400 bytes in total from a heap
           of 1024, so they succeed only if freed chunks are used again. */
        void *p = bios_malloc(0x40 + (i % 5) * 0x30);
        void *q = bios_malloc(0x20);
        if (!p || !q) break;
        bios_free(p);
        bios_free(q);
        cycles++;
    }
    kt_expect_eq("malloc/free cycles on a small heap", (uint32_t)cycles, 200);
    bios_free(first);
    /* 0x3C0 is 960 of the 1024 bytes, which fits only when all the freed pieces have become one
       chunk again. */
    kt_expect(bios_malloc(0x3C0) != 0, "freed chunks merge back into one");

    bios_InitHeap((void *)0x80100000, 0x1000);
    uint32_t *z = bios_malloc(64);
    /* Dirties all 64 bytes before the free, so a calloc that gets the same block must really clear
       it. */
    for (int i = 0; i < 16; i++) z[i] = 0xFFFFFFFF;
    bios_free(z);
    z = bios_calloc(4, 16);
    int zero = 1;
    for (int i = 0; i < 16; i++) zero &= z[i] == 0;
    kt_expect(zero, "calloc clears its block");
    /* The product is 2 to the 32nd and wraps to 0 in a 32-bit word, so a size taken after the wrap
       would look small enough to allocate. */
    kt_expect(bios_calloc(0x10000, 0x10000) == 0, "calloc of an overflowing size");
    char *r = bios_malloc(8);
    strcpy(r, "realloc");
    /* Taken right after r to stand in the way of its growth, so realloc has to move the bytes.
       "realloc" with its terminator fills the 8 bytes of r exactly. */
    char *blocker = bios_malloc(8);
    char *grown = bios_realloc(r, 200);
    kt_expect(grown != 0 && grown != r && strcmp(grown, "realloc") == 0, "realloc moves the bytes");
    kt_expect(bios_realloc(grown, 100) == grown, "shrinking stays in place");
    kt_expect(bios_realloc(0, 16) != 0, "realloc of null allocates");
    kt_expect(bios_realloc(blocker, 0x100000) == 0 && strcmp(grown, "realloc") == 0,
              "a failed realloc keeps the block");
}

/* The BIOS calls this back for the sort and for both searches. Comparing instead of subtracting
   avoids overflow for values far apart. */
static int compare_words(const void *a, const void *b)
{
    int32_t x = *(const int32_t *)a, y = *(const int32_t *)b;
    return x < y ? -1 : x > y;
}

static void check_numbers_and_sorting(void)
{
    char *end;
    kt_expect_eq("strtol hex", (uint32_t)bios_strtol("  0x1fz", &end, 16), 0x1F);
    kt_expect(*end == 'z', "strtol's end");
    /* Base 0 lets the prefix choose: the leading 0 means octal, so 017 is 8 + 7 = 15. A null end
       pointer is accepted. */
    kt_expect_eq("strtol base 0 octal", (uint32_t)bios_strtol("017", 0, 0), 15);
    kt_expect_eq("strtol negative", (uint32_t)bios_strtol("-42", 0, 10), (uint32_t)-42);
    kt_expect_eq("strtoul base 36", (uint32_t)bios_strtoul("zz", 0, 36), 35 * 36 + 35);
    int v = 0;
    char *after = bios_atob("123abc", &v);
    kt_expect(v == 123 && after && *after == 'a', "atob");
    kt_expect_eq("todigit", (uint32_t)bios_todigit('f'), 15);
    /* 9999999 is the answer for a character that is no digit, far above any valid base. */
    kt_expect_eq("todigit of a sign", (uint32_t)bios_todigit('+'), 9999999);

    static int32_t a[9] = {5, -3, 9, 0, 5, 2, -8, 7, 1};
    /* bsearch needs the sorted array: -8, -3, 0, 1, 2, 5, 5, 7, 9. The key 7 occurs once, at index
       7, while the doubled 5 would leave two right answers. */
    bios_qsort(a, 9, 4, compare_words);
    int sorted = 1;
    for (int i = 1; i < 9; i++) sorted &= a[i - 1] <= a[i];
    kt_expect(sorted && a[0] == -8 && a[8] == 9, "qsort with the program's comparison");
    int32_t key = 7;
    kt_expect(bios_bsearch(&key, a, 9, 4, compare_words) == &a[7], "bsearch");
    key = 4;
    kt_expect(bios_bsearch(&key, a, 9, 4, compare_words) == 0, "bsearch of a missing key");
    key = -3;
    kt_expect(bios_lsearch(&key, a, 9, 4, compare_words) == &a[1], "lsearch");

    kt_expect_eq("isatty", (uint32_t)bios_isatty(1), 0);
    kt_expect_eq("putc", (uint32_t)bios_putc('#', 1), 1);
    uint32_t events = 0, threads = 0, stack = 0;
    bios_GetConf(&events, &threads, &stack);
    kt_expect(events == 0x10 && threads == 4 && stack == 0x801FFF00, "GetConf");
    kt_expect_eq("the kernel's date", bios_GetSystemInfo(0), 0x19951204);
    kt_expect(strcmp((const char *)bios_GetSystemInfo(2), "CEX-3000/1001/1002 by K.S.") == 0, "its name");
}

int main(void)
{
    check_numbers_and_sorting();
    check_strings();
    check_memory();
    check_conversions();
    check_heap();
    printf("%d %s\n", 5, "ab");
    /* Only three values after the format travel in registers; the rest come from the stack. The
       line reads "-5 ff ok|7|   03|z  |8000|0000BEEF": %5.2d pads two digits to five places, and
       %hx keeps the low 16 bits of 0x18000. */
    printf("%d %x %s|%u|%5.2d|%-3c|%hx|%08X\n", -5, 255, "ok", 7, 3, 'z', 0x18000, 0xBEEF);
    printf("%d-%d-%d-%d-%d-%d\n", 1, 2, 3, 4, 5, 6);
    /* puts does not interpret its text, so the %d must appear as it stands. */
    puts("puts %d\n");
    putchar('!');
    bios_b0_putchar('\n');
    return 0;
}
