/* Loads and stores of every width, sign and zero extension, and the
   unaligned pairs LWL/LWR/SWL/SWR at every byte offset. */
#include "test.h"

/* Volatile, so that the checks read memory again after each assembly store. */
static volatile uint32_t words[4] __attribute__((aligned(16)));

static void fill(void)
{
    words[0] = 0x44332211;   /* bytes 11 22 33 44 55 66 77 88 from the start */
    words[1] = 0x88776655;
    words[2] = 0;
    words[3] = 0;
}

/* Addresses are little-endian: k = 0 is the lowest byte of words[0] and k = 4 that of words[1]. */
static volatile uint8_t *byte_at(int k) { return (volatile uint8_t *)words + k; }

/* The memory clobber makes the compiler finish its own writes to words before the load runs. */
#define LOAD(op, p) ({ uint32_t r_; \
    __asm__ volatile(op " %0, 0(%1)" : "=r"(r_) : "r"(p) : "memory"); r_; })
/* LWL and LWR replace only part of the register, so init is both input and output ("+r") and its
   remaining bytes show up in the result. */
#define MERGE(op, p, init) ({ uint32_t r_ = (init); \
    __asm__ volatile(op " %0, 0(%1)" : "+r"(r_) : "r"(p) : "memory"); r_; })
#define STORE(op, p, v) __asm__ volatile(op " %0, 0(%1)" :: "r"((uint32_t)(v)), "r"(p) : "memory")

static void plain_loads(void)
{
    words[0] = 0x01FF7F80;   /* bytes 80 7f ff 01 */
    words[1] = 0x00018000;   /* bytes 00 80 01 00 */
    kt_expect_eq("lb 0x80", LOAD("lb", byte_at(0)), 0xFFFFFF80);
    kt_expect_eq("lbu 0x80", LOAD("lbu", byte_at(0)), 0x00000080);
    kt_expect_eq("lb 0x7f", LOAD("lb", byte_at(1)), 0x0000007F);
    kt_expect_eq("lb 0xff", LOAD("lb", byte_at(2)), 0xFFFFFFFF);
    kt_expect_eq("lbu 0xff", LOAD("lbu", byte_at(2)), 0x000000FF);
    /* The low byte 0x80 has its top bit set, but a halfword load extends from bit 15, which is
       clear here. */
    kt_expect_eq("lh 0x7f80", LOAD("lh", byte_at(0)), 0x00007F80);
    kt_expect_eq("lh 0x01ff", LOAD("lh", byte_at(2)), 0x000001FF);
    kt_expect_eq("lh 0x8000", LOAD("lh", byte_at(4)), 0xFFFF8000);
    kt_expect_eq("lhu 0x8000", LOAD("lhu", byte_at(4)), 0x00008000);
    kt_expect_eq("lw", LOAD("lw", byte_at(0)), 0x01FF7F80);
    kt_expect_eq("lw next", LOAD("lw", byte_at(4)), 0x00018000);
}

static void plain_stores(void)
{
    fill();
    /* Only the register's low byte DD is stored, into bits 16-23 of the word. */
    STORE("sb", byte_at(2), 0xAABBCCDD);
    kt_expect_eq("sb keeps the other bytes", words[0], 0x44DD2211);
    STORE("sh", byte_at(2), 0xAABBCCDD);
    kt_expect_eq("sh keeps the other half", words[0], 0xCCDD2211);
    STORE("sh", byte_at(0), 0x1234);
    kt_expect_eq("sh low half", words[0], 0xCCDD1234);
    STORE("sw", byte_at(4), 0xCAFEF00D);
    kt_expect_eq("sw", words[1], 0xCAFEF00D);
    kt_expect_eq("sw leaves the word before", words[0], 0xCCDD1234);
}

/* Worked from the masks and shifts of each byte offset k, with memory word
   0x44332211 and register 0xAABBCCDD. */
static const uint32_t lwl_want[4] = {0x11BBCCDD, 0x2211CCDD, 0x332211DD, 0x44332211};
/* LWR shifts the word right by k bytes and keeps the register's top k bytes: k = 1 gives
   0x00443322 with AA on top. */
static const uint32_t lwr_want[4] = {0x44332211, 0xAA443322, 0xAABB4433, 0xAABBCC44};
/* SWL writes the register's top k + 1 bytes to the low end of the word: k = 1 stores AABB under
   the untouched 4433. */
static const uint32_t swl_want[4] = {0x443322AA, 0x4433AABB, 0x44AABBCC, 0xAABBCCDD};
/* SWR shifts the register left by k bytes and keeps the word's low k bytes: k = 1 gives 0xBBCCDD00
   with 11 at the bottom. */
static const uint32_t swr_want[4] = {0xAABBCCDD, 0xBBCCDD11, 0xCCDD2211, 0xDD332211};

static void unaligned(void)
{
    for (int k = 0; k < 4; k++) {
        fill();
        uint32_t got = MERGE("lwl", byte_at(k), 0xAABBCCDD);
        kt_expect(got == lwl_want[k], "lwl k=%d: got 0x%08x, want 0x%08x", k, got, lwl_want[k]);
        got = MERGE("lwr", byte_at(k), 0xAABBCCDD);
        kt_expect(got == lwr_want[k], "lwr k=%d: got 0x%08x, want 0x%08x", k, got, lwr_want[k]);

        /* The loads left memory as it was, so this still starts from the filled word. The SWR
           below needs a new fill because SWL has changed words[0]. */
        STORE("swl", byte_at(k), 0xAABBCCDD);
        kt_expect(words[0] == swl_want[k], "swl k=%d: got 0x%08x, want 0x%08x", k, words[0], swl_want[k]);
        /* Neither store may reach past the aligned word that holds its address, even at k = 3. */
        kt_expect_eq("swl leaves the next word", words[1], 0x88776655);
        fill();
        STORE("swr", byte_at(k), 0xAABBCCDD);
        kt_expect(words[0] == swr_want[k], "swr k=%d: got 0x%08x, want 0x%08x", k, words[0], swr_want[k]);
        kt_expect_eq("swr leaves the next word", words[1], 0x88776655);
    }
}

/* The pairs as compilers use them: an unaligned word in two instructions. */
static void unaligned_pairs(void)
{
    /* Four bytes starting at offset k: k = 1 covers 22 33 44 55, read little-endian as 0x55443322. */
    static const uint32_t want[4] = {0x44332211, 0x55443322, 0x66554433, 0x77665544};
    for (int k = 0; k < 4; k++) {
        fill();
        uint32_t v;
        /* The early clobber keeps v out of the address register, which LWL still needs after LWR
           has written v. At k = 1 LWR supplies 443322 and LWL, at address 4, supplies the top byte
           55. */
        __asm__ volatile("lwr %0, 0(%1)\n\tlwl %0, 3(%1)" : "=&r"(v) : "r"(byte_at(k)) : "memory");
        kt_expect(v == want[k], "lwr+lwl at offset %d: got 0x%08x, want 0x%08x", k, v, want[k]);
    }
    for (int k = 0; k < 4; k++) {
        /* Both words start at zero, so the expected values are plain shifts of the stored one. */
        words[0] = words[1] = 0;
        __asm__ volatile("swr %0, 0(%1)\n\tswl %0, 3(%1)" :: "r"(0xA1B2C3D4u), "r"(byte_at(k)) : "memory");
        const uint32_t lo = k ? 0xA1B2C3D4u << (8 * k) : 0xA1B2C3D4u;
        /* k = 0 is split off because a shift by 32 is undefined in C. For k = 1 the words are
           0xB2C3D400 and 0x000000A1. */
        const uint32_t hi = k ? 0xA1B2C3D4u >> (32 - 8 * k) : 0;
        kt_expect(words[0] == lo && words[1] == hi, "swr+swl at offset %d: %08x %08x, want %08x %08x",
                  k, words[0], words[1], lo, hi);
    }
}

static void load_into_r0(void)
{
    words[0] = 0x12345678;
    uint32_t v;
    /* noreorder keeps the nop in place, so the load has completed before r0 is copied. */
    __asm__ volatile(".set push\n\t.set noreorder\n\t"
                     "lw $0, 0(%1)\n\tnop\n\tmove %0, $0\n\t.set pop" : "=r"(v) : "r"(words) : "memory");
    kt_expect_eq("lw into r0 leaves it 0", v, 0);
}

/* Each group sets the contents of words that it depends on, so the calls do not rely on their
   order. */
int main(void)
{
    plain_loads();
    plain_stores();
    unaligned();
    unaligned_pairs();
    load_into_r0();
    return 0;
}
