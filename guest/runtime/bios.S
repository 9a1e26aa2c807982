# BIOS call stubs: each jumps to the table entry with the call number in t1;
# the BIOS returns straight to the C caller through ra.
        .set    noreorder
        .text

#define STUB(table, name, number) \
        .globl  name;              \
        .type   name, @function;   \
name:   li      $t2, table;        \
        jr      $t2;               \
        li      $t1, number

#define A0(name, number) STUB(0xa0, name, number)
#define B0(name, number) STUB(0xb0, name, number)
#define C0(name, number) STUB(0xc0, name, number)

A0(bios_open, 0x00)
A0(bios_lseek, 0x01)
A0(bios_read, 0x02)
A0(bios_write, 0x03)
A0(bios_close, 0x04)
A0(bios_abs, 0x0e)
A0(bios_labs, 0x0f)
A0(bios_atoi, 0x10)
A0(bios_atol, 0x11)
A0(bios_setjmp, 0x13)
A0(bios_longjmp, 0x14)
A0(bios_strcat, 0x15)
A0(bios_strncat, 0x16)
A0(bios_strcmp, 0x17)
A0(bios_strncmp, 0x18)
A0(bios_strcpy, 0x19)
A0(bios_strncpy, 0x1a)
A0(bios_strlen, 0x1b)
A0(bios_index, 0x1c)
A0(bios_rindex, 0x1d)
A0(bios_strchr, 0x1e)
A0(bios_strrchr, 0x1f)
A0(bios_strpbrk, 0x20)
A0(bios_strspn, 0x21)
A0(bios_strcspn, 0x22)
A0(bios_strtok, 0x23)
A0(bios_strstr, 0x24)
A0(bios_toupper, 0x25)
A0(bios_tolower, 0x26)
A0(bios_bcopy, 0x27)
A0(bios_bzero, 0x28)
A0(bios_bcmp, 0x29)
A0(bios_memcpy, 0x2a)
A0(bios_memset, 0x2b)
A0(bios_memmove, 0x2c)
A0(bios_memcmp, 0x2d)
A0(bios_memchr, 0x2e)
A0(bios_rand, 0x2f)
A0(bios_srand, 0x30)
A0(bios_malloc, 0x33)
A0(bios_free, 0x34)
A0(bios_calloc, 0x37)
A0(bios_realloc, 0x38)
A0(bios_InitHeap, 0x39)
A0(bios_exit, 0x06)
A0(bios_GPU_sync, 0x4e)
A0(bios_GetSysSp, 0x52)
A0(bios_CdGetLbn, 0xa4)
A0(bios_CdReadSector, 0xa5)
A0(bios_getchar, 0x3b)
A0(bios_putchar, 0x3c)
A0(bios_gets, 0x3d)
A0(bios_puts, 0x3e)
A0(bios_printf, 0x3f)
A0(bios_Load, 0x42)
A0(bios_Exec, 0x43)
A0(bios_FlushCache, 0x44)
A0(bios_GPU_dw, 0x46)
A0(bios_mem2vram, 0x47)
A0(bios_SendGPUStatus, 0x48)
A0(bios_GPU_cw, 0x49)
A0(bios_GPU_cwb, 0x4a)
A0(bios_SendPackets, 0x4b)
A0(bios_GetGPUStatus, 0x4d)
A0(bios_LoadExec, 0x51)
A0(bios_bu_init, 0x70)
A0(bios_96_init, 0x71)
A0(bios_96_remove, 0x72)
A0(bios_card_info, 0xab)
A0(bios_card_load, 0xac)

B0(bios_SetRCnt, 0x02)
B0(bios_GetRCnt, 0x03)
B0(bios_StartRCnt, 0x04)
B0(bios_StopRCnt, 0x05)
B0(bios_ResetRCnt, 0x06)
B0(bios_DeliverEvent, 0x07)
B0(bios_OpenEvent, 0x08)
B0(bios_CloseEvent, 0x09)
B0(bios_WaitEvent, 0x0a)
B0(bios_TestEvent, 0x0b)
B0(bios_EnableEvent, 0x0c)
B0(bios_DisableEvent, 0x0d)
B0(bios_OpenTh, 0x0e)
B0(bios_CloseTh, 0x0f)
B0(bios_ChangeTh, 0x10)
B0(bios_InitPAD, 0x12)
B0(bios_StartPAD, 0x13)
B0(bios_StopPAD, 0x14)
B0(bios_PAD_init, 0x15)
B0(bios_PAD_dr, 0x16)
B0(bios_ReturnFromException, 0x17)
B0(bios_ResetEntryInt, 0x18)
B0(bios_HookEntryInt, 0x19)
B0(bios_UnDeliverEvent, 0x20)
B0(bios_file_open, 0x32)
B0(bios_file_lseek, 0x33)
B0(bios_file_read, 0x34)
B0(bios_file_write, 0x35)
B0(bios_file_close, 0x36)
B0(bios_b0_putchar, 0x3d)
B0(bios_b0_puts, 0x3f)
B0(bios_firstfile, 0x42)
B0(bios_nextfile, 0x43)
B0(bios_delete, 0x45)
B0(bios_undelete, 0x46)
B0(bios_rename, 0x44)
B0(bios_format, 0x41)
B0(bios_cd, 0x40)
B0(bios_get_errno, 0x54)
B0(bios_SysMalloc, 0x00)
B0(bios_InitCARD, 0x4a)
B0(bios_StartCARD, 0x4b)
B0(bios_StopCARD, 0x4c)
B0(bios_card_write, 0x4e)
B0(bios_card_read, 0x4f)
B0(bios_new_card, 0x50)
B0(bios_GetC0Table, 0x56)
B0(bios_GetB0Table, 0x57)
B0(bios_ChangeClearPad, 0x5b)

C0(bios_InitRCnt, 0x00)
C0(bios_SysEnqIntRP, 0x02)
C0(bios_SysInitMemory, 0x08)
C0(bios_SysDeqIntRP, 0x03)
C0(bios_ChangeClearRCnt, 0x0a)

# The console-output calls also go by their C names.
A0(printf, 0x3f)
A0(puts, 0x3e)
A0(putchar, 0x3c)

# System calls: a0 = 1 enters, a0 = 2 leaves a critical section.
        .globl  EnterCriticalSection
EnterCriticalSection:
        li      $a0, 1
        syscall
        jr      $ra
        nop

        .globl  ExitCriticalSection
ExitCriticalSection:
        li      $a0, 2
        syscall
        jr      $ra
        nop
