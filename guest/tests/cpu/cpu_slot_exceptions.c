/* Exceptions in branch delay slots at the program's own vector, with the
   built-in BIOS as with a BIOS image: the handler runs (not the branch
   target) with ExceptPC at the branch, Cause.BD set and the exception's
   code, and Status pushed one level. */
#include "test.h"

/* Cause, ExceptPC, Status in the handler, count, resume address, target ran */
volatile uint32_t slot_record[6];

void slot_vector_stub(void);
uint32_t syscall_after_beq(uint32_t status);
uint32_t syscall_after_bne(uint32_t status);
uint32_t syscall_after_j(uint32_t status);
uint32_t syscall_after_jr(uint32_t status);
uint32_t mfc2_after_bgez(uint32_t status);
uint32_t cop2_after_j(uint32_t status);
uint32_t lwc3_after_jal(uint32_t status);

#define BD 0x80000000u
#define SYSCALL 0x20u
#define UNUSABLE(n) (0x2Cu | (n) << 28)

typedef struct {
    const char *what;
    uint32_t (*run)(uint32_t status);
    uint32_t status;
    uint32_t cause;
} SlotCase;

static const SlotCase cases[] = {
    {"syscall after a taken beq", syscall_after_beq, 0x00000005, BD | SYSCALL},
    {"syscall after a taken bne", syscall_after_bne, 0x00000001, BD | SYSCALL},
    {"syscall after j", syscall_after_j, 0x00000004, BD | SYSCALL},
    {"syscall after jr", syscall_after_jr, 0x00000000, BD | SYSCALL},
    {"mfc2 without the GTE after a taken bgez", mfc2_after_bgez, 0x00000005, BD | UNUSABLE(2)},
    {"a GTE command without the GTE after j", cop2_after_j, 0x00000001, BD | UNUSABLE(2)},
    {"lwc3 without coprocessor 3 after jal", lwc3_after_jal, 0x00000004, BD | UNUSABLE(3)},
};

int main(void)
{
    const uint32_t status = cop0_status();
    memcpy((void *)0x80000080, (const void *)slot_vector_stub, 8);
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const SlotCase *c = &cases[i];
        for (int k = 0; k < 6; k++) slot_record[k] = 0;
        const uint32_t branch = c->run(c->status);
        const uint32_t pushed = (c->status & ~0x3Fu) | ((c->status & 0x0F) << 2);
        kt_expect(slot_record[3] == 1, "%s: the handler ran %u times", c->what, slot_record[3]);
        kt_expect(slot_record[5] == 0, "%s: the branch target ran instead", c->what);
        kt_expect(slot_record[0] == c->cause, "%s: Cause 0x%08x, want 0x%08x", c->what, slot_record[0], c->cause);
        kt_expect(slot_record[1] == branch, "%s: ExceptPC 0x%08x, want the branch at 0x%08x", c->what,
                  slot_record[1], branch);
        kt_expect(slot_record[2] == pushed, "%s: Status 0x%08x, want 0x%08x", c->what, slot_record[2], pushed);
        cop0_set_status(status);
    }
    return 0;
}
