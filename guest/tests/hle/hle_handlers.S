# Interrupt chain functions for SysEnqIntRP, in assembly so that they can
# change every register.
#include "hle_asm.h"
        .set    noreorder
        .text

# Counts its calls and leaves every register a C function may change
# changed: the interrupted program must not see it.
        .globl  counting_handler
counting_handler:
        COUNT(handler_calls, $t0, $t1)
        .set    noat
        li      $at, -1
        .set    at
        li      $v0, -1
        li      $v1, -1
        li      $a0, -1
        li      $a1, -1
        li      $a2, -1
        li      $a3, -1
        li      $t0, -1
        li      $t1, -1
        li      $t2, -1
        li      $t3, -1
        li      $t4, -1
        li      $t5, -1
        li      $t6, -1
        li      $t7, -1
        li      $t8, -1
        li      $t9, -1
        mthi    $t9
        jr      $ra
        mtlo    $t9

# Acknowledges the vertical blank, counts its call and leaves the interrupt
# with ReturnFromException: the handlers after it do not run.
        .globl  leaving_handler
leaving_handler:
        COUNT(leaving_calls, $t0, $t1)
        ACK_VBLANK($t0, $t1)
        li      $t2, 0xb0
        jr      $t2
        li      $t1, 0x17

# Counts its calls; must not run after leaving_handler.
        .globl  skipped_handler
skipped_handler:
        la      $t0, skipped_calls
        lw      $t1, 0($t0)
        nop
        addiu   $t1, $t1, 1
        jr      $ra
        sw      $t1, 0($t0)

        .data
        .align  2
        .globl  handler_calls, leaving_calls, skipped_calls
handler_calls:  .word 0
leaving_calls:  .word 0
skipped_calls:  .word 0

        .text
# uint32_t interrupted_registers(volatile uint32_t *counter, uint32_t target)
# Fills every register a C function may change (and s0, which the kernel
# loads for the handlers) with a pattern, spins on s-registers alone until
# *counter reaches target, and answers a mask of the registers that no
# longer hold their pattern (bit 31: the wait timed out).
#define PATTERN(r) (0x5A000000 + (r) * 0x10101)
        .globl  interrupted_registers
interrupted_registers:
        addiu   $sp, $sp, -32
        sw      $s0, 0($sp)
        sw      $s1, 4($sp)
        sw      $s2, 8($sp)
        sw      $s3, 12($sp)
        sw      $s4, 16($sp)
        sw      $ra, 20($sp)
        move    $s2, $a0
        move    $s4, $a1
        li      $s1, 20000000
        .set    noat
        li      $at, PATTERN(1)
        .set    at
        li      $v1, PATTERN(3)
        li      $a0, PATTERN(4)
        li      $a1, PATTERN(5)
        li      $a2, PATTERN(6)
        li      $a3, PATTERN(7)
        li      $t0, PATTERN(8)
        li      $t1, PATTERN(9)
        li      $t2, PATTERN(10)
        li      $t3, PATTERN(11)
        li      $t4, PATTERN(12)
        li      $t5, PATTERN(13)
        li      $t6, PATTERN(14)
        li      $t7, PATTERN(15)
        li      $s0, PATTERN(16)
        li      $t8, PATTERN(24)
        li      $t9, PATTERN(25)
        li      $ra, PATTERN(31)
        mthi    $t8
        mtlo    $t9
1:      lw      $s3, 0($s2)
        addiu   $s1, $s1, -1
        beqz    $s1, 2f
        sltu    $s3, $s3, $s4
        bnez    $s3, 1b
        nop
2:      move    $v0, $zero
#define CHECK(reg, n) \
        li      $s3, PATTERN(n); \
        beq     reg, $s3, 3f; \
        li      $s3, 1 << (n); \
        or      $v0, $v0, $s3; \
3:
        .set    noat
        CHECK($at, 1)
        .set    at
        CHECK($v1, 3)
        CHECK($a0, 4)
        CHECK($a1, 5)
        CHECK($a2, 6)
        CHECK($a3, 7)
        CHECK($t0, 8)
        CHECK($t1, 9)
        CHECK($t2, 10)
        CHECK($t3, 11)
        CHECK($t4, 12)
        CHECK($t5, 13)
        CHECK($t6, 14)
        CHECK($t7, 15)
        CHECK($s0, 16)
        CHECK($t8, 24)
        CHECK($t9, 25)
        CHECK($ra, 31)
        mfhi    $s3
        li      $s4, PATTERN(24)
        beq     $s3, $s4, 4f
        nop
        lui     $s4, 0x0100
        or      $v0, $v0, $s4
4:      mflo    $s3
        li      $s4, PATTERN(25)
        beq     $s3, $s4, 5f
        nop
        lui     $s4, 0x0200
        or      $v0, $v0, $s4
5:      bnez    $s1, 6f
        nop
        lui     $s4, 0x8000
        or      $v0, $v0, $s4
6:      lw      $s0, 0($sp)
        lw      $s1, 4($sp)
        lw      $s2, 8($sp)
        lw      $s3, 12($sp)
        lw      $s4, 16($sp)
        lw      $ra, 20($sp)
        jr      $ra
        addiu   $sp, $sp, 32
