/* The boot executable of a test disc: it reports through printf, reads a
   data file through the "cdrom:" device and the sector calls, then loads a
   second executable from the disc and starts it with Exec and LoadExec;
   the child returns through the kernel's return hook. The disc's root holds
   more files than two sectors of directory. */
#include "test.h"

/* The kernel reads and writes this record by position, so the order of the words matters. Load
   fills in the program's addresses, main sets the stack words, and Exec leaves the caller's sp in
   it. */
struct exec_record {
    uint32_t pc0, gp0, t_addr, t_size, d_addr, d_size, b_addr, b_size;
    uint32_t s_addr, s_size, sp, fp, gp, ret, base;
};

/* The child adds one to the same word, which is how this program learns that it ran. */
#define CHILD_RUNS (KT->values[0])
#define CHILD_STACK 0x801C0000u

static struct exec_record record;
static uint8_t buffer[4096];

/* DATA.BIN holds 5000 bytes of this pattern. */
#define DATA_SIZE 5000
/* i * 7 alone repeats every 256 bytes and would make all sectors look alike. The added i >> 8
   tells them apart: byte 0 is 0, byte 2048 is 8 and byte 4096 is 16. */
static uint8_t data_byte(uint32_t i) { return (uint8_t)(i * 7 + (i >> 8)); }

/* `from` is the file offset of p[0], so a buffer filled from the middle of the file is compared
   with the right part of the pattern. */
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
    /* Offset 4000 lies inside the second sector. The read asks for 4096 bytes but gets the 1000
       that are left: 96 from this sector and 904 from the third. */
    kt_expect_eq("lseek", (uint32_t)bios_lseek(fd, 4000, 0), 4000);
    kt_expect_eq("read to the end", (uint32_t)bios_read(fd, buffer, 4096), DATA_SIZE - 4000);
    kt_expect(data_matches(buffer, 4000, DATA_SIZE - 4000), "the last bytes");
    kt_expect_eq("nothing after the end", (uint32_t)bios_read(fd, buffer, 16), 0);
    kt_expect_eq("close", (uint32_t)bios_close(fd), (uint32_t)fd);
    kt_expect_eq("a missing disc file", (uint32_t)bios_open("cdrom:\\SUB\\NONE.BIN;1", 1), (uint32_t)-1);

    int lbn = bios_CdGetLbn("\\SUB\\DATA.BIN;1");
    kt_expect(lbn > 16, "CdGetLbn (%d)", lbn);
    kt_expect_eq("CdGetLbn of a missing file", (uint32_t)bios_CdGetLbn("\\NONE.BIN;1"), (uint32_t)-1);
    /* Two sectors are 4096 bytes, exactly the size of the buffer; a larger count would write past
       it. */
    kt_expect_eq("CdReadSector", (uint32_t)bios_CdReadSector(2, lbn, buffer), 2);
    kt_expect(data_matches(buffer, 0, 4096), "the sectors' bytes");

    /* The last file of a root longer than two sectors. */
    fd = bios_open("cdrom:\\A119.TXT;1", 1);
    kt_expect(fd >= 2, "a file far down the root");
    kt_expect(fd >= 2 && bios_read(fd, buffer, 8) == 8 && memcmp(buffer, "file 119", 8) == 0, "its text");
    bios_close(fd);

    kt_expect(bios_GetSysSp() != 0, "GetSysSp");
}

int bios_CdAsyncSeekL(const uint8_t *msf);
int bios_CdAsyncGetStatus(uint8_t *status);
int bios_CdAsyncReadSector(int count, void *dst, int mode);
int bios_CdAsyncSetMode(int mode);
int bios_CdromGetInt5errCode(uint8_t *status, uint8_t *error);

/* Events of this mode are only marked when delivered and call no handler. TestEvent reports the
   mark and clears it. */
#define CD_CLASS 0xF0000003u
#define MODE_MARK 0x2000u

/* Holds for 0 to 99: 59 becomes 0x59. */
static uint8_t bcd(uint32_t v) { return (uint8_t)((v / 10) << 4 | v % 10); }

/* The minute, second and frame of a sector, with the two-second lead-in. */
static void msf_of(uint32_t lba, uint8_t *msf)
{
    /* 150 is two seconds of 75 frames. Sector 16 becomes 166, which is 00:02:16 and gives the
       bytes 0x00, 0x02, 0x16. */
    lba += 150;
    msf[0] = bcd(lba / (60 * 75));
    msf[1] = bcd(lba / 75 % 60);
    msf[2] = bcd(lba % 75);
}

/* An event starts disabled and misses deliveries until it is enabled, so both steps come before
   the first command. The caller closes the handle. */
static uint32_t cd_event(uint32_t specifier)
{
    uint32_t ev = bios_OpenEvent(CD_CLASS, specifier, MODE_MARK, 0);
    bios_EnableEvent(ev);
    return ev;
}

static void check_async_cd(void)
{
    const uint32_t done = cd_event(0x20), data = cd_event(0x10), error = cd_event(0x8000);
    const int lbn = bios_CdGetLbn("\\SUB\\DATA.BIN;1");
    uint8_t msf[3];
    msf_of(lbn, msf);

    kt_expect_eq("CdAsyncSeekL", (uint32_t)bios_CdAsyncSeekL(msf), 1);
    /* No loop waits here: the completion has to be delivered by the time the call returns. The
       first test takes the mark, so the second must find none. */
    kt_expect_eq("the seek completes", (uint32_t)bios_TestEvent(done), 1);
    kt_expect_eq("once", (uint32_t)bios_TestEvent(done), 0);
    /* The buffer still holds most of these same bytes from CdReadSector, so without the clearing a
       read that stores nothing could pass. */
    memset(buffer, 0, sizeof buffer);
    kt_expect_eq("CdAsyncReadSector", (uint32_t)bios_CdAsyncReadSector(2, buffer, 0x80), 1);
    kt_expect_eq("the data arrived", (uint32_t)bios_TestEvent(data), 1);
    kt_expect_eq("the read completes", (uint32_t)bios_TestEvent(done), 1);
    kt_expect(data_matches(buffer, 0, 4096), "the sectors read");
    /* No seek comes before this read, so it must carry on at the third sector. Only the 904 bytes
       that belong to the file are compared. */
    kt_expect_eq("the next read goes on", (uint32_t)bios_CdAsyncReadSector(1, buffer, 0x80), 1);
    kt_expect(data_matches(buffer, 4096, DATA_SIZE - 4096), "from the third sector");
    kt_expect_eq("no error", (uint32_t)bios_TestEvent(error), 0);

    /* Whole sectors but the sync field: header, sub-header, data. */
    bios_CdAsyncSeekL(msf);
    kt_expect_eq("a read of 0x924-byte sectors", (uint32_t)bios_CdAsyncReadSector(1, buffer, 0xA0), 1);
    /* The header is the sector's own minute, second and frame in BCD and then the mode, 2. With
       the eight bytes of sub-header the data begins at offset 12. */
    kt_expect(buffer[0] == msf[0] && buffer[1] == msf[1] && buffer[2] == msf[2] && buffer[3] == 2,
              "the header (%x %x %x %x)", buffer[0], buffer[1], buffer[2], buffer[3]);
    kt_expect(data_matches(buffer + 12, 0, 2048), "the data after the sub-header");
    /* Takes the marks left by the last two reads and the seek. A leftover completion would let the
       status check below pass by itself. */
    bios_TestEvent(data);
    bios_TestEvent(done);

    uint8_t status = 0xEE;
    kt_expect_eq("CdAsyncGetStatus", (uint32_t)bios_CdAsyncGetStatus(&status), 1);
    kt_expect_eq("the motor is on", status, 0x02);
    kt_expect_eq("the status completes", (uint32_t)bios_TestEvent(done), 1);
    kt_expect_eq("CdAsyncSetMode", (uint32_t)bios_CdAsyncSetMode(0x80), 1);
    kt_expect_eq("the mode completes", (uint32_t)bios_TestEvent(done), 1);

    /* The low digit of 0x7A is not decimal. The call still answers 1, and the failure arrives
       through the error event instead of the completion. */
    const uint8_t wrong[3] = {0x00, 0x02, 0x7A};
    kt_expect_eq("a frame that is no BCD", (uint32_t)bios_CdAsyncSeekL(wrong), 1);
    kt_expect_eq("is an error", (uint32_t)bios_TestEvent(error), 1);
    kt_expect_eq("not a completion", (uint32_t)bios_TestEvent(done), 0);
    uint8_t st = 0, code = 0;
    bios_CdromGetInt5errCode(&st, &code);
    /* Status 0x03 is the motor bit seen above together with the error bit 0x01. */
    kt_expect(st == 0x03 && code == 0x10, "the error's status and code (%x %x)", st, code);
    bios_CloseEvent(done);
    bios_CloseEvent(data);
    bios_CloseEvent(error);
}

/* Filled by position, 40 bytes in all. For disc files the word at `lba` gives the first sector,
   which must agree with CdGetLbn. */
struct dirent {
    char name[20];
    uint32_t attributes, size, unused, lba, reserved;
};

static void check_disc_listing(void)
{
    struct dirent d;
    kt_expect_eq("firstfile on cdrom:", (uint32_t)bios_firstfile("cdrom:\\SUB\\*", &d), (uint32_t)&d);
    kt_expect(strcmp(d.name, "CHILD.EXE;1") == 0, "the first name (%s)", d.name);
    kt_expect_eq("its first sector", d.lba, (uint32_t)bios_CdGetLbn("\\SUB\\CHILD.EXE;1"));
    kt_expect_eq("its attributes", d.attributes, 0);
    kt_expect_eq("nextfile", (uint32_t)bios_nextfile(&d), (uint32_t)&d);
    kt_expect(strcmp(d.name, "DATA.BIN;1") == 0, "the second name (%s)", d.name);
    kt_expect_eq("its size", d.size, DATA_SIZE);
    kt_expect_eq("its sector", d.lba, (uint32_t)bios_CdGetLbn("\\SUB\\DATA.BIN;1"));
    kt_expect_eq("the end of the directory", (uint32_t)bios_nextfile(&d), 0);

    /* A pattern over the root, which may be longer than two sectors: it
       lists what opens. */
    char name[] = "cdrom:\\A110.TXT;1";
    int present = 0, n = 0, named = 1;
    for (int i = 0; i < 10; i++) {
        /* Index 10 is the last digit of the name, so the loop tries A110 to A119. The files that
           open give the count the pattern must reach, whichever of them the disc holds. */
        name[10] = (char)('0' + i);
        const int fd = bios_open(name, 1);
        if (fd >= 0) {
            present++;
            bios_close(fd);
        }
    }
    for (int r = bios_firstfile("cdrom:\\A11?.TXT", &d); r; r = bios_nextfile(&d)) {
        n++;
        named &= memcmp(d.name, "A11", 3) == 0;
    }
    /* present > 0 keeps an empty listing from passing as 0 == 0. The next check reads d after the
       search has ended, so the final nextfile must leave the record alone. */
    kt_expect(present > 0 && n == present && named, "the names that match (%d of %d)", n, present);
    kt_expect(strcmp(d.name, "A119.TXT;1") == 0, "the last match stays (%s)", d.name);
    kt_expect_eq("a missing directory", (uint32_t)bios_firstfile("cdrom:\\NONE\\*", &d), 0);
}

/* The result is compared with the sp that Exec stores, so this function must not move the stack
   pointer before reading it. */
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
    check_async_cd();
    check_disc_listing();
    kt_expect_eq("Load", (uint32_t)bios_Load("cdrom:\\SUB\\CHILD.EXE;1", &record), 1);
    kt_expect_eq("the record's entry", record.pc0, 0x80100000u);
    kt_expect_eq("the record's text address", record.t_addr, 0x80100000u);
    /* Exec below still uses the record of the first Load, so this failing one must leave it
       intact. */
    kt_expect_eq("missing file", (uint32_t)bios_Load("cdrom:\\SUB\\NONE.EXE;1", &record), 0);

    /* Exec starts the child at s_addr + s_size when s_addr is not zero, here at 0x801C0000, and
       the child checks that its sp lies just below. */
    record.s_addr = CHILD_STACK;
    record.s_size = 0;
    /* volatile keeps the value in the stack frame and has it read again after the child, instead
       of being folded into a constant. */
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
    struct dirent d;
    kt_expect(bios_firstfile("cdrom:data.bin", &d) == (int)&d && d.size == DATA_SIZE,
              "firstfile in the current directory");
    /* LoadExec takes the stack as arguments, not from the record. The directory set by cd must
       still hold, and the count is 2 because the run through Exec is included. */
    bios_LoadExec("cdrom:child.exe", CHILD_STACK, 0);
    kt_expect_eq("LoadExec ran the child", CHILD_RUNS, 2);
    printf("disc main: done\n");
    return 0;
}
