/* Branch conditions (all signed), links, and delay slots. */
#include "test.h"

/* The br_ functions answer 1 when their branch is taken and 0 when it falls through. */
int br_beq(int a, int b);
int br_bne(int a, int b);
int br_blez(int a);
int br_bgtz(int a);
int br_bltz(int a);
int br_bgez(int a);
/* The return value reports on the link and has to be 0. Whether the branch was taken comes back
   separately through the pointer. */
uint32_t link_bltzal(int a, uint32_t *taken);
uint32_t link_bgezal(int a, uint32_t *taken);
uint32_t jal_link(void);
uint32_t jalr_link(void);
uint32_t jalr_same(void);
uint32_t delay_slots(void);
uint32_t backwards(uint32_t n);

/* One operand and, for each compare-with-zero branch, whether it has to be taken (1) or not (0). */
typedef struct {
    int value;
    int blez, bgtz, bltz, bgez;
} Condition;

/* Zero is the boundary where only the "or equal" forms are taken. The two extremes show that the
   sign bit decides, not the magnitude. */
static const Condition conditions[] = {
    {0, 1, 0, 0, 1},
    {1, 0, 1, 0, 1},
    {-1, 1, 0, 1, 0},
    {(int)0x80000000, 1, 0, 1, 0},
    {0x7FFFFFFF, 0, 1, 0, 1},
};

static void one_register(void)
{
    for (unsigned i = 0; i < sizeof conditions / sizeof conditions[0]; i++) {
        const Condition *c = &conditions[i];
        kt_expect(br_blez(c->value) == c->blez, "blez %08x", c->value);
        kt_expect(br_bgtz(c->value) == c->bgtz, "bgtz %08x", c->value);
        kt_expect(br_bltz(c->value) == c->bltz, "bltz %08x", c->value);
        kt_expect(br_bgez(c->value) == c->bgez, "bgez %08x", c->value);

        /* 0xFF is neither 0 nor 1, so a function that never writes the flag fails the check. The
           link is checked on every row, so it has to be right for branches that are not taken too. */
        uint32_t taken = 0xFF;
        kt_expect_eq("bltzal links", link_bltzal(c->value, &taken), 0);
        kt_expect(taken == (uint32_t)c->bltz, "bltzal %08x taken %u", c->value, taken);
        taken = 0xFF;
        kt_expect_eq("bgezal links", link_bgezal(c->value, &taken), 0);
        kt_expect(taken == (uint32_t)c->bgez, "bgezal %08x taken %u", c->value, taken);
    }
}

static void two_registers(void)
{
    kt_expect(br_beq(5, 5) == 1, "beq equal");
    kt_expect(br_beq(5, -5) == 0, "beq different");
    /* These operands differ in bit 31 alone, so a comparison that drops the sign bit would call
       them equal. */
    kt_expect(br_beq(0x80000000, 0) == 0, "beq sign only");
    kt_expect(br_bne(5, 5) == 0, "bne equal");
    kt_expect(br_bne(-1, 0x7FFFFFFF) == 1, "bne different");
}

int main(void)
{
    one_register();
    two_registers();
    kt_expect_eq("jal links past its delay slot", jal_link(), 0);
    kt_expect_eq("jalr links into rd", jalr_link(), 0);
    kt_expect_eq("jalr t0, t0 jumps to the old t0", jalr_same(), 0);
    kt_expect_eq("delay slots run once each", delay_slots(), 31);
    /* The expected total is three for each unit of n. */
    kt_expect_eq("backward loop", backwards(1000), 3000);
    return 0;
}
