/* The boot executable of a test disc: it reports through printf, then loads
   a second executable from the disc and starts it with Exec and LoadExec;
   the child returns through the kernel's return hook. */
#include "test.h"

struct exec_record {
    uint32_t pc0, gp0, t_addr, t_size, d_addr, d_size, b_addr, b_size;
    uint32_t s_addr, s_size, sp, fp, gp, ret, base;
};

#define CHILD_RUNS (KT->values[0])
#define CHILD_STACK 0x801C0000u

static struct exec_record record;

static uint32_t stack_pointer(void)
{
    uint32_t sp;
    __asm__ volatile("move %0, $sp" : "=r"(sp));
    return sp;
}

int main(void)
{
    printf("disc main: %s %d\n", "booted", 1);
    kt_expect_eq("Load", (uint32_t)bios_Load("cdrom:\\SUB\\CHILD.EXE;1", &record), 1);
    kt_expect_eq("the record's entry", record.pc0, 0x80100000u);
    kt_expect_eq("the record's text address", record.t_addr, 0x80100000u);
    kt_expect_eq("missing file", (uint32_t)bios_Load("cdrom:\\SUB\\NONE.EXE;1", &record), 0);

    record.s_addr = CHILD_STACK;
    record.s_size = 0;
    volatile uint32_t marker = 0x600D;
    const uint32_t sp = stack_pointer();
    kt_expect_eq("Exec returns 1", (uint32_t)bios_Exec(&record, 0, 0), 1);
    kt_expect_eq("the child ran", CHILD_RUNS, 1);
    kt_expect_eq("sp comes back", stack_pointer(), sp);
    kt_expect_eq("the stack frame survives", marker, 0x600D);
    kt_expect_eq("the record keeps the caller's sp", record.sp, sp);

    bios_LoadExec("cdrom:\\SUB\\CHILD.EXE;1", CHILD_STACK, 0);
    kt_expect_eq("LoadExec ran the child", CHILD_RUNS, 2);
    printf("disc main: done\n");
    return 0;
}
