/* Runs the shared table of GTE cases through real COP2 instructions: every
   case twice, once with mtc2/mfc2 and once with lwc2/swc2, its command word
   executed as it stands (bit 25 included). Each register that differs from
   the expectation is logged. */
#include "gte_cases.h"
#include "test.h"

uint32_t gte_read_data(uint32_t reg);
uint32_t gte_read_control(uint32_t reg);
void gte_write_data(uint32_t reg, uint32_t value);
void gte_write_control(uint32_t reg, uint32_t value);
void gte_load_data(uint32_t reg, const uint32_t *from);
void gte_store_data(uint32_t reg, uint32_t *to);
void gte_projection_example(uint32_t out[6]);

enum { PATH_MOVE, PATH_MEMORY };

#define IRGB 28
#define ORGB 29
#define LZCR 31

static volatile uint32_t transfer_word;

/* The command runs from a three-word routine built in RAM and entered
   through KSEG1, so no stale instruction cache can hold an older word. */
static uint32_t command_routine[3];

static void run_command(uint32_t word)
{
    volatile uint32_t *code = (volatile uint32_t *)(((uint32_t)command_routine & 0x1FFFFFFFu) | 0xA0000000u);
    code[0] = word;
    code[1] = 0x03E00008u; /* jr ra */
    code[2] = 0;           /* nop */
    ((void (*)(void))code)();
}

static void write_register(uint8_t tag, uint32_t value, int path)
{
    if (!(tag & GTE_TAG_DATA)) {
        gte_write_control(tag & 31u, value);
    } else if (path == PATH_MOVE) {
        gte_write_data(tag & 31u, value);
    } else {
        transfer_word = value;
        gte_load_data(tag & 31u, (const uint32_t *)&transfer_word);
    }
}

/* Index 0..31 data registers, 32..63 control registers. */
static uint32_t read_register(uint32_t index, int path)
{
    if (index >= 32) return gte_read_control(index & 31u);
    if (path == PATH_MOVE) return gte_read_data(index);
    transfer_word = 0xDEADBEEFu;
    gte_store_data(index, (uint32_t *)&transfer_word);
    return transfer_word;
}

static uint32_t slot(uint8_t tag) { return (tag & GTE_TAG_DATA) ? (tag & 31u) : 32u + (tag & 31u); }

static void run_case(const GteCase *c, int path)
{
    uint32_t expected[64];
    uint32_t i;
    uint8_t listed[64] = {0};

    for (i = 0; i < 32; i++) write_register(GTE_TAG_DATA | i, 0, path);
    for (i = 0; i < 32; i++) write_register(GTE_TAG_CONTROL | i, 0, path);
    for (i = 0; i < GTE_CASE_REGS && c->in[i].reg; i++) write_register(c->in[i].reg, c->in[i].value, path);

    if (c->command) {
        for (i = 0; i < 64; i++) expected[i] = read_register(i, path);
        run_command(c->command);
    } else {
        for (i = 0; i < 64; i++) expected[i] = 0;
        expected[LZCR] = 32; /* the count of LZCS, which starts at 0 */
        for (i = 0; i < GTE_CASE_REGS && c->in[i].reg; i++) expected[slot(c->in[i].reg)] = c->in[i].value;
    }
    for (i = 0; i < GTE_CASE_REGS && c->out[i].reg; i++) {
        expected[slot(c->out[i].reg)] = c->out[i].value;
        listed[slot(c->out[i].reg)] = 1;
    }

    for (i = 0; i < 64; i++) {
        uint32_t actual;
        if ((i == IRGB || i == ORGB) && !listed[i]) continue;
        actual = read_register(i, path);
        kt_expect(actual == expected[i], "%s (%s): %s %d = 0x%08x, want 0x%08x", c->name,
                  path == PATH_MOVE ? "mtc2" : "lwc2", i < 32 ? "data" : "control", (int)(i & 31u), actual,
                  expected[i]);
    }
}

static void check_projection_example(void)
{
    static const uint32_t want[6] = {0x005F00A0, 0x007800B9, 0x009100A0, 1250, 1023, 0};
    static const char *const what[6] = {"SXY0", "SXY1", "SXY2", "MAC0", "OTZ", "FLAG"};
    uint32_t out[6];
    uint32_t i;
    gte_projection_example(out);
    for (i = 0; i < 6; i++) kt_expect(out[i] == want[i], "example %s = 0x%08x, want 0x%08x", what[i], out[i], want[i]);
}

int main(void)
{
    uint32_t i;
    gte_enable();
    for (i = 0; i < GTE_CASE_COUNT; i++) {
        run_case(&gteCases[i], PATH_MOVE);
        run_case(&gteCases[i], PATH_MEMORY);
    }
    check_projection_example();
    return 0;
}
