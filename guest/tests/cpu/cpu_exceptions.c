/* SYSCALL, coprocessor unusable and interrupts through the program's own
   exception handler, with the built-in BIOS as with a BIOS image: Cause,
   ExceptPC and the Status stack, in and out of delay slots. An exception
   in the delay slot of a taken branch or jump runs the handler, not the
   branch target, with ExceptPC at the branch and Cause.BD set. */
#include "test.h"

/* cause, ExceptPC, Status in the handler, count, resume address, target ran */
volatile uint32_t exc_record[6];

/* Not called directly: main copies it to the exception vector. The other functions, apart from
   do_rfe, return the address that ExceptPC has to hold, which for a delay slot is the branch. */
void vector_stub(void);
uint32_t do_syscall(void);
uint32_t do_syscall_delay(void);
uint32_t do_swint(uint32_t status);
uint32_t do_swint_delay(uint32_t status);
uint32_t wait_interrupt(void);
/* Returns the Status that is left after RFE has run on the given value. */
uint32_t do_rfe(uint32_t status);
uint32_t syscall_after_bne(uint32_t status);
uint32_t syscall_after_j(uint32_t status);
uint32_t syscall_after_jr(uint32_t status);
uint32_t mfc2_after_bgez(uint32_t status);
uint32_t gte_command_after_j(uint32_t status);
uint32_t lwc3_after_jal(uint32_t status);

#define BD 0x80000000u
/* Exception code 11 sits in Cause from bit 2 up (11 << 2 = 0x2C) and the coprocessor number from
   bit 28. UNUSABLE(2) is 0x2000002C, or 0xA000002C with BD. */
#define UNUSABLE(n) (0x2Cu | (n) << 28)

typedef struct {
    const char *what;
    uint32_t (*run)(uint32_t status);
    uint32_t status;
    uint32_t cause;
} SlotCase;

/* The Status values set different low bits, so the push is tried with several patterns. None of
   them sets a coprocessor enable bit, which the last three cases depend on. */
static const SlotCase slot_cases[] = {
    {"syscall after a taken bne", syscall_after_bne, 0x00000001, BD | 0x20},
    {"syscall after j", syscall_after_j, 0x00000004, BD | 0x20},
    {"syscall after jr", syscall_after_jr, 0x00000000, BD | 0x20},
    {"mfc2 without the GTE after a taken bgez", mfc2_after_bgez, 0x00000005, BD | UNUSABLE(2)},
    {"a GTE command without the GTE after j", gte_command_after_j, 0x00000001, BD | UNUSABLE(2)},
    {"lwc3 without coprocessor 3 after jal", lwc3_after_jal, 0x00000004, BD | UNUSABLE(3)},
};

/* Has to run before each case: expect_exception wants a count of exactly 1 and a target flag still
   at 0. */
static void clear_record(void)
{
    for (int i = 0; i < 6; i++) exc_record[i] = 0;
}

/* Compares the handler's record with the expected values. status is the value inside the handler,
   after the exception has pushed the mode bits. */
static void expect_exception(const char *what, uint32_t cause, uint32_t epc, uint32_t status)
{
    kt_expect(exc_record[3] == 1, "%s: the handler ran %u times", what, exc_record[3]);
    kt_expect(exc_record[0] == cause, "%s: Cause 0x%08x, want 0x%08x", what, exc_record[0], cause);
    kt_expect(exc_record[1] == epc, "%s: ExceptPC 0x%08x, want 0x%08x", what, exc_record[1], epc);
    kt_expect(exc_record[2] == status, "%s: Status 0x%08x, want 0x%08x", what, exc_record[2], status);
    kt_expect(exc_record[5] == 0, "%s: the branch target ran before the handler", what);
}

int main(void)
{
    /* Eight bytes are two instructions, placed at the general exception vector. This comes first
       because every later step may raise an exception. */
    memcpy((void *)0x80000080, (const void *)vector_stub, 8);

    clear_record();
    cop0_set_status(0x00000005);
    uint32_t at = do_syscall();
    /* The exception shifts the low mode bits left by two, so 0x05 becomes 0x14. Cause 0x20 is code
       8, syscall, from bit 2 up. */
    expect_exception("syscall", 0x20, at, 0x00000014);
    /* RFE moves bits 2-5 down to 0-3 and leaves bits 4-5 alone: 0x14 gives 0x05 plus the remaining
       0x10. */
    kt_expect_eq("RFE after syscall", cop0_status(), 0x00000015);

    clear_record();
    cop0_set_status(0x00000005);
    at = do_syscall_delay();
    expect_exception("syscall in a delay slot", 0x80000020, at, 0x00000014);

    for (unsigned i = 0; i < sizeof slot_cases / sizeof slot_cases[0]; i++) {
        const SlotCase *c = &slot_cases[i];
        clear_record();
        at = c->run(c->status);
        /* Bits above 5 are kept and the low four move up by two, so the old top pair drops out:
           0x5 gives 0x14 and 0x4 gives 0x10. */
        expect_exception(c->what, c->cause, at, (c->status & ~0x3Fu) | ((c->status & 0x0F) << 2));
        cop0_set_status(0);
    }

    /* The exception replaces Cause whole. */
    clear_record();
    cop0_set_status(0);
    /* Bits 8 and 9 are the software interrupt requests. With Status at 0 they stay pending, and
       the syscall then has to leave 0x20 and not 0x320. */
    cop0_write(13, 0x300);
    kt_expect_eq("Cause holds software requests", cop0_cause(), 0x300);
    at = do_syscall();
    expect_exception("syscall replaces Cause", 0x20, at, 0);

    cop0_write(13, 0xFFFFFFFF);
    kt_expect_eq("Cause bits 10-15 read 0", cop0_cause(), 0xFFFF03FF);
    /* Withdraws the requests before the next case enables interrupts. */
    cop0_write(13, 0);

    clear_record();
    /* Bit 8 unmasks the first software interrupt and bit 0 enables interrupts. In the handler
       0x101 has become 0x104, so interrupts are off there. */
    at = do_swint(0x101);
    expect_exception("software interrupt", 0x100, at, 0x104);
    kt_expect_eq("RFE after the interrupt", cop0_status(), 0x101);

    clear_record();
    at = do_swint_delay(0x101);
    expect_exception("software interrupt in a delay slot", 0x80000100, at, 0x104);

    clear_record();
    /* The mask bit is set but bit 0 is clear, so the request is raised and not taken. */
    do_swint(0x100);
    kt_expect_eq("no interrupt while disabled", exc_record[3], 0);
    kt_expect_eq("the request stays in Cause", cop0_cause(), 0x100);
    /* Status goes first, so that the request still pending cannot fire before Cause is cleared. */
    cop0_write(12, 0);
    cop0_write(13, 0);

    clear_record();
    at = wait_interrupt();
    /* Bit 10 of Cause is a hardware line, unlike the software requests in bits 8 and 9. Code 0 in
       the lower bits means an interrupt. */
    expect_exception("vertical blank interrupt", 0x400, at, 0x404);

    cop0_write(12, 0);
    /* The low six bits are 110101: the upper four, 1101, move down and the top pair 11 stays,
       giving 111101 or 0x3D. Bit 30 is untouched. */
    kt_expect_eq("RFE pops the stack, the old pair stays", do_rfe(0x40000035), 0x4000003D);
    kt_expect_eq("RFE of a clear stack", do_rfe(0x10000000), 0x10000000);
    cop0_write(12, 0);
    return 0;
}
