/* Runs the load-delay cases of cpu_delay.S and checks what each target
   instruction saw. */
#include "test.h"

/* Each case loads from mem and stores what it observed through out, where the checks read it. */
void delay_old(const uint32_t *mem, uint32_t *out);
void delay_old_store(const uint32_t *mem, uint32_t *out);
void delay_drop(const uint32_t *mem, uint32_t *out);
void delay_overwritten(const uint32_t *mem, uint32_t *out);
void delay_unrelated(const uint32_t *mem, uint32_t *out);
void delay_not_taken(const uint32_t *mem, uint32_t *out);
void delay_straight(const uint32_t *mem, uint32_t *out);
void delay_lwr(const uint32_t *mem, uint32_t *out);
void delay_bgez(const uint32_t *mem, uint32_t *out);
void delay_jr(const uint32_t *mem, uint32_t *out);
/* Never called from here: its address serves as the loaded value in the JR case. */
void delay_wrong(void);
void delay_chain(const uint32_t *list, uint32_t *out);
/* The GTE cases take a third argument that differs from both words of mem, so the result tells
   which of the two writes reached the register last. */
void delay_mfc2_target(const uint32_t *mem, uint32_t *out, uint32_t gte);
void delay_cfc2_target(const uint32_t *mem, uint32_t *out, uint32_t gte);
void delay_mfc2_slot(const uint32_t *mem, uint32_t *out, uint32_t gte);

static uint32_t mem[4];
static uint32_t out[2];

/* Restores the inputs and fills out with a value that no check expects, so a case that fails to
   store its result cannot pass on what the previous one left. */
static void reset(void)
{
    mem[0] = 0x11223344;
    mem[1] = 0xAABBCCDD;
    out[0] = out[1] = 0xFFFFFFFF;
}

int main(void)
{
    reset();
    delay_old(mem, out);
    /* 5 is the old register value and 7 is added to it. Had the load already landed, the sum would
       be 0x1122334B. */
    kt_expect_eq("target sees the old value", out[0], 5 + 7);
    kt_expect_eq("then the register holds the loaded one", out[1], 0x11223344);

    reset();
    delay_old_store(mem, out);
    kt_expect_eq("a store at the target writes the old value", out[0], 5);
    kt_expect_eq("the store after it the loaded one", out[1], 0x11223344);

    reset();
    delay_drop(mem, out);
    kt_expect_eq("read and overwritten at the target: the load is dropped", out[0], 6);

    reset();
    delay_overwritten(mem, out);
    /* The loaded 0x11223344 must not arrive late and replace the 9. */
    kt_expect_eq("written at the target: the target's value wins", out[0], 9);

    reset();
    delay_unrelated(mem, out);
    kt_expect_eq("unrelated target: the load completes", out[0], 0x11223344);
    kt_expect_eq("unrelated target runs", out[1], 3);

    reset();
    delay_not_taken(mem, out);
    /* With the branch not taken there is no old value to see, so the sum is built on the loaded
       word: 0x1122334B. */
    kt_expect_eq("not taken: the next instruction sees the load", out[0], 0x11223344 + 7);

    reset();
    delay_straight(mem, out);
    kt_expect_eq("no delay outside branches", out[0], 0x11223344 + 7);

    reset();
    delay_lwr(mem, out);
    /* The upper three bytes come from the loaded 0x11223344, and the low byte AA is the top byte
       of mem[1]. */
    kt_expect_eq("LWR at the target merges into the loaded value", out[0], 0x112233AA);

    reset();
    delay_bgez(mem, out);
    kt_expect_eq("BGEZ at the target tests the old value", out[0], 1);

    reset();
    /* Has to follow reset(), which would overwrite it. The loaded word is now a code address, so a
       JR that used the new value would land in delay_wrong. */
    mem[0] = (uint32_t)delay_wrong;
    delay_jr(mem, out);
    kt_expect_eq("JR at the target jumps to the old address", out[0], 1);
    kt_expect_eq("and the register then holds the loaded one", out[1], (uint32_t)delay_wrong);

    /* Distances 8, 4, 0: the walk ends 12 bytes on. */
    static uint32_t list[8];
    /* The entries are byte distances: 8 leads from list[0] to list[2], 4 from there to list[3],
       and the 0 stops the walk, so 8 + 4 = 12. */
    list[0] = 8;
    list[2] = 4;
    list[3] = 0;
    out[0] = 0;
    delay_chain(list, out);
    kt_expect_eq("branches at the targets of delayed loads", out[0], 12);

    /* Needed before the first MFC2 or CFC2, which would otherwise raise coprocessor unusable. */
    gte_enable();
    reset();
    delay_mfc2_target(mem, out, 0x00050006);
    kt_expect_eq("MFC2 at the target: the loaded value wins", out[0], 0x11223344);
    reset();
    delay_cfc2_target(mem, out, 0x00070008);
    kt_expect_eq("CFC2 at the target: the loaded value wins", out[0], 0x11223344);
    reset();
    delay_mfc2_slot(mem, out, 0x00090004);
    /* Here the GTE move is itself the delayed load: the target still adds 7 to the old 5, and the
       moved value shows up in out[1]. */
    kt_expect_eq("MFC2 in the delay slot: the target sees the old value", out[0], 5 + 7);
    kt_expect_eq("MFC2 in the delay slot: then the GTE value", out[1], 0x00090004);
    return 0;
}
