/* Arithmetic, logic, shifts, multiply and divide with edge values. Every
   operation is one instruction in inline assembly so that the compiler
   cannot fold it; the expected values are worked out by hand. */
#include "test.h"

/* Runs one register-register instruction and yields its result. op is joined to the operand text
   by string concatenation, so it has to be a string literal, and both operands are converted to
   uint32_t before they are placed in registers. */
#define RR(op, a, b) ({ uint32_t r_; \
    __asm__ volatile(op " %0, %1, %2" : "=r"(r_) : "r"((uint32_t)(a)), "r"((uint32_t)(b))); r_; })
/* The immediate is pasted into the instruction text by #imm, so it has to be a literal that the
   assembler accepts for that opcode. It never passes through a register, which is what lets the
   checks see how each instruction extends its 16 bits. */
#define RI(op, a, imm) ({ uint32_t r_; \
    __asm__ volatile(op " %0, %1, " #imm : "=r"(r_) : "r"((uint32_t)(a))); r_; })

#define CHECK(what, got, want) kt_expect_eq(what, (got), (want))

static void arithmetic(void)
{
    /* Overflow never traps: the sums wrap. */
    CHECK("addi 0x7fffffff + 1", RI("addi", 0x7FFFFFFF, 1), 0x80000000);
    /* Adding -1 adds 0xFFFFFFFF: the full sum is 0x17FFFFFFF and the low 32 bits are kept. */
    CHECK("addi 0x80000000 - 1", RI("addi", 0x80000000, -1), 0x7FFFFFFF);
    CHECK("add 0x7fffffff + 1", RR("add", 0x7FFFFFFF, 1), 0x80000000);
    CHECK("addu 0xffffffff + 1", RR("addu", 0xFFFFFFFF, 1), 0);
    /* The immediate -24 is encoded as 0xFFE8 and sign-extended, so 5 - 24 = -19, which is
       0xFFFFFFED. */
    CHECK("addiu 5 + 0xffe8", RI("addiu", 5, -24), 0xFFFFFFED);
    CHECK("addiu 0 + 0x7fff", RI("addiu", 0, 0x7FFF), 0x00007FFF);
    CHECK("sub 0x80000000 - 1", RR("sub", 0x80000000, 1), 0x7FFFFFFF);
    /* 0x80000000 is its own negation in 32 bits, since +2147483648 has no signed form. */
    CHECK("sub 0 - 0x80000000", RR("sub", 0, 0x80000000), 0x80000000);
    CHECK("subu 0 - 1", RR("subu", 0, 1), 0xFFFFFFFF);

    CHECK("slti -1 < 0", RI("slti", 0xFFFFFFFF, 0), 1);
    CHECK("slti 0 < -1", RI("slti", 0, -1), 0);
    /* The most negative word against the most negative immediate: -2147483648 is below -32768.
       Taken as unsigned, a bare 0x8000 would give 0. */
    CHECK("slti 0x80000000 < -32768", RI("slti", 0x80000000, -32768), 1);
    CHECK("slti 0x7fffffff < 0x7fff", RI("slti", 0x7FFFFFFF, 0x7FFF), 0);
    /* SLTIU compares unsigned against the sign-extended immediate. */
    CHECK("sltiu 0 < 0xffffffff", RI("sltiu", 0, -1), 1);
    CHECK("sltiu 0xfffffffe < 0xffffffff", RI("sltiu", 0xFFFFFFFE, -1), 1);
    CHECK("sltiu 0xffffffff < 0xffffffff", RI("sltiu", 0xFFFFFFFF, -1), 0);
    /* The immediate becomes 0xFFFF8000, one above the register's 0xFFFF7FFF. Zero extension would
       compare against 0x8000 and give 0. */
    CHECK("sltiu 0xffff7fff < 0xffff8000", RI("sltiu", 0xFFFF7FFF, -32768), 1);
    /* An immediate with bit 15 clear stays small, so the register's 0x8000 is the larger by one. */
    CHECK("sltiu 0x8000 < 0x7fff", RI("sltiu", 0x8000, 0x7FFF), 0);
    CHECK("slt -1 < 0", RR("slt", 0xFFFFFFFF, 0), 1);
    CHECK("sltu 0xffffffff < 0", RR("sltu", 0xFFFFFFFF, 0), 0);
    /* The same pair is compared both ways here and in the next check: signed, 0x80000000 is the
       lowest value, while unsigned it is one above 0x7FFFFFFF, so the answers are opposite. */
    CHECK("slt 0x7fffffff < 0x80000000", RR("slt", 0x7FFFFFFF, 0x80000000), 0);
    CHECK("sltu 0x7fffffff < 0x80000000", RR("sltu", 0x7FFFFFFF, 0x80000000), 1);
    CHECK("slt equal", RR("slt", 5, 5), 0);
}

static void logic(void)
{
    /* The logical immediates are zero-extended. */
    CHECK("andi 0xffffffff & 0xffff", RI("andi", 0xFFFFFFFF, 0xFFFF), 0x0000FFFF);
    /* Sign extension would show here as 0xFFFF8000. */
    CHECK("ori 0 | 0x8000", RI("ori", 0, 0x8000), 0x00008000);
    CHECK("ori 0x12340000 | 0x5678", RI("ori", 0x12340000, 0x5678), 0x12345678);
    CHECK("xori 0xffff0000 ^ 0xffff", RI("xori", 0xFFFF0000, 0xFFFF), 0xFFFFFFFF);
    /* Only bits 15 and 0 flip. A sign-extended 0xFFFF8001 would clear the upper half as well and
       give 0x00007FFE. */
    CHECK("xori 0xffffffff ^ 0x8001", RI("xori", 0xFFFFFFFF, 0x8001), 0xFFFF7FFE);
    CHECK("and", RR("and", 0xF0F0F0F0, 0x0FF00FF0), 0x00F000F0);
    CHECK("or", RR("or", 0xF0F0F0F0, 0x0FF00FF0), 0xFFF0FFF0);
    CHECK("xor", RR("xor", 0xF0F0F0F0, 0x0FF00FF0), 0xFF00FF00);
    CHECK("nor 0 0", RR("nor", 0, 0), 0xFFFFFFFF);
    /* The OR of the operands is 0xFFFFF0F0, and inverting it leaves 0x00000F0F. */
    CHECK("nor", RR("nor", 0xF0F0F0F0, 0x0F0F0000), 0x00000F0F);

    uint32_t v;
    /* LUI has no source register, so it fits neither RR nor RI and is written out. The low 16 bits
       of the result have to be zero. */
    __asm__ volatile("lui %0, 0xffff" : "=r"(v));
    CHECK("lui 0xffff", v, 0xFFFF0000);
    __asm__ volatile("lui %0, 0x8000" : "=r"(v));
    CHECK("lui 0x8000", v, 0x80000000);

    /* r0 ignores every write. */
    __asm__ volatile(".set push\n\t.set noat\n\t"
                     "addiu $0, $0, 5\n\tlui $0, 0x1234\n\taddu $0, $0, $0\n\t"
                     "move %0, $0\n\t.set pop" : "=r"(v));
    /* Had the lui stuck in r0, the addu would have doubled it to 0x24680000 and the move would
       have copied that to v. */
    CHECK("r0 stays 0", v, 0);
}

static void shifts(void)
{
    CHECK("sll by 0", RI("sll", 0x89ABCDEF, 0), 0x89ABCDEF);
    CHECK("sll 1 by 31", RI("sll", 1, 31), 0x80000000);
    /* Bit 0 moves to bit 31 and bit 1 is shifted out, so 3 gives the same result as 1. */
    CHECK("sll 3 by 31", RI("sll", 3, 31), 0x80000000);
    CHECK("srl by 0", RI("srl", 0x80000000, 0), 0x80000000);
    CHECK("srl by 31", RI("srl", 0x80000000, 31), 1);
    CHECK("sra by 31", RI("sra", 0x80000000, 31), 0xFFFFFFFF);
    CHECK("sra positive by 30", RI("sra", 0x40000000, 30), 1);
    /* A logical shift would give 0x08765432. SRA copies bit 31 into the four vacated bits, which
       makes the top digit F. */
    CHECK("sra by 4", RI("sra", 0x87654321, 4), 0xF8765432);
    /* Register amounts count modulo 32. */
    CHECK("sllv by 33", RR("sllv", 1, 33), 2);
    /* 32 modulo 32 is 0, so the value has to come through unchanged and not be cleared. */
    CHECK("sllv by 32", RR("sllv", 0x12345678, 32), 0x12345678);
    CHECK("sllv by 31", RR("sllv", 1, 31), 0x80000000);
    CHECK("srlv by 63", RR("srlv", 0x80000000, 63), 1);
    CHECK("srlv by 0", RR("srlv", 0x80000000, 0), 0x80000000);
    CHECK("srav by 32", RR("srav", 0x80000000, 32), 0x80000000);
    /* The low five bits of 0xFFFFFFE1 are 1, so this is a shift by one place: bit 31 is copied
       down to bit 30 and stays set itself. */
    CHECK("srav by 0xffffffe1", RR("srav", 0x80000000, 0xFFFFFFE1), 0xC0000000);
    CHECK("srav by 31", RR("srav", 0x80000000, 31), 0xFFFFFFFF);
}

/* The two result registers of one multiply or divide: for a product hi is the upper word and lo
   the lower, for a division hi is the remainder and lo the quotient. */
typedef struct {
    uint32_t hi, lo;
} HiLo;

/* hi and lo are preset so that an operation that leaves them shows it.
   GNU as takes the bare divide instructions with $0 as destination (the
   two-operand forms are macros that test for zero). */
#define MULDIV(insn, a, b) ({ HiLo r_; \
    __asm__ volatile("mthi %4\n\tmtlo %5\n\t" insn "\n\tmfhi %0\n\tmflo %1" \
        : "=&r"(r_.hi), "=&r"(r_.lo) \
        : "r"((uint32_t)(a)), "r"((uint32_t)(b)), "r"(0x12345678u), "r"(0x9ABCDEF0u)); r_; })

/* Compares both halves in a single check, so that a failure prints the whole pair next to the
   expected one. */
static void check_hilo(const char *what, HiLo got, uint32_t hi, uint32_t lo)
{
    kt_expect(got.hi == hi && got.lo == lo, "%s: hi:lo %08x:%08x, want %08x:%08x", what, got.hi, got.lo, hi, lo);
}

static void multiply_divide(void)
{
    check_hilo("mult -1 * -1", MULDIV("mult %2, %3", 0xFFFFFFFF, 0xFFFFFFFF), 0, 1);
    /* (2^32 - 1)^2 = 2^64 - 2^33 + 1, which is 0xFFFFFFFE00000001. The signed case above reads the
       same bits as -1 * -1 and gives 1. */
    check_hilo("multu 0xffffffff^2", MULDIV("multu %2, %3", 0xFFFFFFFF, 0xFFFFFFFF), 0xFFFFFFFE, 1);
    /* -2^31 squared and 2^31 squared are both 2^62, so the signed and unsigned forms agree on this
       operand. */
    check_hilo("mult 0x80000000^2", MULDIV("mult %2, %3", 0x80000000, 0x80000000), 0x40000000, 0);
    check_hilo("multu 0x80000000^2", MULDIV("multu %2, %3", 0x80000000, 0x80000000), 0x40000000, 0);
    /* The product is -21: lo is 0xFFFFFFEB and hi is filled with the sign. */
    check_hilo("mult -3 * 7", MULDIV("mult %2, %3", 0xFFFFFFFD, 7), 0xFFFFFFFF, 0xFFFFFFEB);
    check_hilo("multu 0xffffffff * 2", MULDIV("multu %2, %3", 0xFFFFFFFF, 2), 1, 0xFFFFFFFE);
    check_hilo("mult 0x7fffffff * 2", MULDIV("mult %2, %3", 0x7FFFFFFF, 2), 0, 0xFFFFFFFE);

    /* Division truncates toward zero: -7 / 2 is -3 with remainder -1. In this and the next two
       checks the remainder has the sign of the dividend. */
    check_hilo("div -7 / 2", MULDIV("div $0, %2, %3", 0xFFFFFFF9, 2), 0xFFFFFFFF, 0xFFFFFFFD);
    check_hilo("div 7 / -2", MULDIV("div $0, %2, %3", 7, 0xFFFFFFFE), 1, 0xFFFFFFFD);
    check_hilo("div -7 / -2", MULDIV("div $0, %2, %3", 0xFFFFFFF9, 0xFFFFFFFE), 0xFFFFFFFF, 3);
    /* The true quotient, +2^31, does not fit a signed word. The result wraps to 0x80000000 with
       remainder 0, and no exception is expected. */
    check_hilo("div 0x80000000 / -1", MULDIV("div $0, %2, %3", 0x80000000, 0xFFFFFFFF), 0, 0x80000000);
    /* With a zero divisor, hi receives the dividend. For DIV, lo becomes -1 when the dividend is
       zero or positive and 1 when it is negative, as this check and the three after it show. */
    check_hilo("div 1234 / 0", MULDIV("div $0, %2, %3", 1234, 0), 1234, 0xFFFFFFFF);
    check_hilo("div 0 / 0", MULDIV("div $0, %2, %3", 0, 0), 0, 0xFFFFFFFF);
    check_hilo("div -5 / 0", MULDIV("div $0, %2, %3", 0xFFFFFFFB, 0), 0xFFFFFFFB, 1);
    check_hilo("div 0x80000000 / 0", MULDIV("div $0, %2, %3", 0x80000000, 0), 0x80000000, 1);
    check_hilo("divu 0xffffffff / 2", MULDIV("divu $0, %2, %3", 0xFFFFFFFF, 2), 1, 0x7FFFFFFF);
    /* The same bits as the signed overflow case, but unsigned the divisor is the larger number, so
       the quotient is 0 and the whole dividend remains. */
    check_hilo("divu 0x80000000 / 0xffffffff", MULDIV("divu $0, %2, %3", 0x80000000, 0xFFFFFFFF), 0x80000000, 0);
    /* DIVU by zero leaves lo all ones even with bit 31 of the dividend set, where DIV would give
       1. */
    check_hilo("divu 0xffffffff / 0", MULDIV("divu $0, %2, %3", 0xFFFFFFFF, 0), 0xFFFFFFFF, 0xFFFFFFFF);
    check_hilo("divu 7 / 0", MULDIV("divu $0, %2, %3", 7, 0), 7, 0xFFFFFFFF);
}

int main(void)
{
    arithmetic();
    logic();
    shifts();
    multiply_divide();
    return 0;
}
