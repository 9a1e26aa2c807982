/* Coprocessor usability and instruction bus errors, checked against the
   console: which instructions raise coprocessor unusable (code 11, the
   coprocessor number in Cause bits 28-29, ExceptPC at the instruction) with
   which Status bits, and that fetches from I/O, the scratchpad, the
   expansion areas and past RAM raise the instruction bus error (code 6,
   ExceptPC at the fetch). */
#include "test.h"

/* Cause and ExceptPC of the first exception, and the count. */
volatile uint32_t cop_record[3];

void cop_vector_stub(void);
void cop_enter(uint32_t address, uint32_t status);

static uint32_t stub[4];

#define CU0 0x10000000u
#define CU1 0x20000000u
#define CU2 0x40000000u
#define CU3 0x80000000u
#define USER 0x00000002u

/* The stub in RAM through KUSEG, so that it runs in user mode as well. */
static uint32_t run(uint32_t word, uint32_t status)
{
    volatile uint32_t *code = (volatile uint32_t *)(((uint32_t)stub & 0x1FFFFFFFu) | 0xA0000000u);
    code[0] = word;
    code[1] = 0x0000000C; /* syscall */
    code[2] = 0;
    for (int i = 0; i < 3; i++) cop_record[i] = 0;
    const uint32_t at = (uint32_t)stub & 0x1FFFFFFFu;
    cop_enter(at, status);
    return at;
}

typedef struct {
    const char *what;
    uint32_t word;
    uint32_t status;
    int coprocessor; /* -1: no exception */
} CopCase;

static const CopCase cases[] = {
    {"mfc2 without CU2", 0x48020000, 0, 2},
    {"mfc2 with CU2", 0x48020000, CU2, -1},
    {"ctc2 without CU2", 0x48C20000, 0, 2},
    {"a GTE command without CU2", 0x4A180001, 0, 2},
    {"a GTE command with CU2", 0x4A180001, CU2, -1},
    {"lwc2 without CU2", 0xC8000000, 0, 2},
    {"swc2 without CU2", 0xE8000000, 0, 2},
    {"swc2 with CU2", 0xE8000000 | (1u << 21) | 0x0100, CU2, -1},
    {"mfc1 without CU1", 0x44000000, 0, 1},
    {"mfc1 with CU1", 0x44000000, CU1, -1},
    {"lwc1 without CU1", 0xC4000000, 0, 1},
    {"swc1 without CU1", 0xE4000000, 0, 1},
    {"mfc3 without CU3", 0x4C000000, 0, 3},
    {"mfc3 with CU3", 0x4C000000, CU3, -1},
    {"lwc3 without CU3", 0xCC000000, 0, 3},
    {"swc3 without CU3", 0xEC000000, 0, 3},
    {"swc3 with CU3", 0xEC000000, CU3, -1},
    {"swc0 in kernel mode without CU0", 0xE0000000, 0, 0},
    {"swc0 in kernel mode with CU0", 0xE0000000, CU0, -1},
    {"lwc0 in kernel mode without CU0", 0xC0000000, 0, 0},
    {"mfc0 in kernel mode without CU0", 0x40026000, 0, -1},
    {"mfc0 of Status in user mode without CU0", 0x40026000, USER, 0},
    {"mtc0 in user mode without CU0", 0x40805800, USER, 0},
    {"rfe in user mode without CU0", 0x42000010, USER, 0},
    {"mfc0 of Status in user mode with CU0", 0x40026000, USER | CU0, -1},
    {"mfc0 of register 16 in user mode without CU0", 0x40028000, USER, -1},
};

static void coprocessor_cases(void)
{
    for (uint32_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const CopCase *c = &cases[i];
        const uint32_t at = run(c->word, c->status);
        if (c->coprocessor < 0) {
            kt_expect(cop_record[2] == 0, "%s: exception, Cause 0x%08x", c->what, cop_record[0]);
            continue;
        }
        kt_expect(cop_record[2] == 1, "%s: %u exceptions", c->what, cop_record[2]);
        kt_expect_eq(c->what, cop_record[0] & 0xB000007Cu, (uint32_t)c->coprocessor << 28 | 0x2C);
        kt_expect_eq(c->what, cop_record[1], at);
    }
}

static const uint32_t no_code[] = {
    0x1F800000, /* scratchpad */
    0x9F800100, /* scratchpad through KSEG0 */
    0x1F801070, /* interrupt status */
    0xBF801820, /* MDEC through KSEG1 */
    0x1F000000, /* expansion 1 */
    0x1FA00000, /* expansion 3 */
    0x00800000, /* past the RAM mirrors */
};

static void bus_errors(void)
{
    for (uint32_t i = 0; i < sizeof no_code / sizeof no_code[0]; i++) {
        for (int k = 0; k < 3; k++) cop_record[k] = 0;
        cop_enter(no_code[i], 0);
        kt_expect(cop_record[2] == 1, "fetch at 0x%08x: %u exceptions", no_code[i], cop_record[2]);
        kt_expect_eq("bus error code", cop_record[0] & 0xB000007Cu, 0x18);
        kt_expect_eq("bus error ExceptPC", cop_record[1], no_code[i]);
    }
}

int main(void)
{
    memcpy((void *)0x80000080, (const void *)cop_vector_stub, 8);
    coprocessor_cases();
    bus_errors();
    cop0_write(12, 0);
    return 0;
}
