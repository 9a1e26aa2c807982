/* The boot executable of a test disc: it reports through printf, reads a
   data file through the "cdrom:" device and the sector calls, then loads a
   second executable from the disc and starts it with Exec and LoadExec;
   the child returns through the kernel's return hook. The disc's root holds
   more files than two sectors of directory. */
#include "test.h"

struct exec_record {
    uint32_t pc0, gp0, t_addr, t_size, d_addr, d_size, b_addr, b_size;
    uint32_t s_addr, s_size, sp, fp, gp, ret, base;
};

#define CHILD_RUNS (KT->values[0])
#define CHILD_STACK 0x801C0000u

static struct exec_record record;
static uint8_t buffer[4096];

/* DATA.BIN holds 5000 bytes of this pattern. */
#define DATA_SIZE 5000
static uint8_t data_byte(uint32_t i) { return (uint8_t)(i * 7 + (i >> 8)); }

static int data_matches(const uint8_t *p, uint32_t from, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        if (p[i] != data_byte(from + i)) return 0;
    return 1;
}

static void check_disc_files(void)
{
    int fd = bios_open("cdrom:\\SUB\\DATA.BIN;1", 1);
    kt_expect(fd >= 2 && fd < 16, "open on cdrom: gives a descriptor (%d)", fd);
    kt_expect_eq("read a sector", (uint32_t)bios_read(fd, buffer, 2048), 2048);
    kt_expect(data_matches(buffer, 0, 2048), "the first sector's bytes");
    kt_expect_eq("read on", (uint32_t)bios_read(fd, buffer, 100), 100);
    kt_expect(data_matches(buffer, 2048, 100), "the position moved on");
    kt_expect_eq("lseek", (uint32_t)bios_lseek(fd, 4000, 0), 4000);
    kt_expect_eq("read to the end", (uint32_t)bios_read(fd, buffer, 4096), DATA_SIZE - 4000);
    kt_expect(data_matches(buffer, 4000, DATA_SIZE - 4000), "the last bytes");
    kt_expect_eq("nothing after the end", (uint32_t)bios_read(fd, buffer, 16), 0);
    kt_expect_eq("close", (uint32_t)bios_close(fd), (uint32_t)fd);
    kt_expect_eq("a missing disc file", (uint32_t)bios_open("cdrom:\\SUB\\NONE.BIN;1", 1), (uint32_t)-1);

    int lbn = bios_CdGetLbn("\\SUB\\DATA.BIN;1");
    kt_expect(lbn > 16, "CdGetLbn (%d)", lbn);
    kt_expect_eq("CdGetLbn of a missing file", (uint32_t)bios_CdGetLbn("\\NONE.BIN;1"), (uint32_t)-1);
    kt_expect_eq("CdReadSector", (uint32_t)bios_CdReadSector(2, lbn, buffer), 2);
    kt_expect(data_matches(buffer, 0, 4096), "the sectors' bytes");

    /* The last file of a root longer than two sectors. */
    fd = bios_open("cdrom:\\A119.TXT;1", 1);
    kt_expect(fd >= 2, "a file far down the root");
    kt_expect(fd >= 2 && bios_read(fd, buffer, 8) == 8 && memcmp(buffer, "file 119", 8) == 0, "its text");
    bios_close(fd);

    kt_expect(bios_GetSysSp() != 0, "GetSysSp");
}

static uint32_t stack_pointer(void)
{
    uint32_t sp;
    __asm__ volatile("move %0, $sp" : "=r"(sp));
    return sp;
}

int main(void)
{
    printf("disc main: %s %d\n", "booted", 1);
    check_disc_files();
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

    /* A name relative to the directory set by cd, in lower case and without
       its version, as LoadExec takes it. */
    kt_expect_eq("cd", (uint32_t)bios_cd("cdrom:\\SUB"), 1);
    bios_LoadExec("cdrom:child.exe", CHILD_STACK, 0);
    kt_expect_eq("LoadExec ran the child", CHILD_RUNS, 2);
    printf("disc main: done\n");
    return 0;
}
