# The asynchronous CD calls, which the runtime's stubs leave out: each jumps
# to the A table's entry with the call number in t1.
        .set    noreorder
        .text

#define A0(name, number)           \
        .globl  name;              \
        .type   name, @function;   \
name:   li      $t2, 0xa0;         \
        jr      $t2;               \
        li      $t1, number

A0(bios_CdAsyncSeekL, 0x78)
A0(bios_CdAsyncGetStatus, 0x7c)
A0(bios_CdAsyncReadSector, 0x7e)
A0(bios_CdAsyncSetMode, 0x81)
A0(bios_CdromGetInt5errCode, 0x94)
