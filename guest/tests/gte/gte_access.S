# GTE register access by a register number known only at run time: each
# entry point jumps into a table of 32 four-instruction stubs, one per
# register, because the transfer instructions encode the register number.
# The nop after each transfer keeps the two-instruction gap the GTE needs
# between a write and the next use, and covers the mfc2/cfc2 load delay.
        .set    noreorder
        .text

#define DISPATCH(name, table)      \
        .globl  name;              \
        .type   name, @function;   \
name:   andi    $a0, $a0, 31;      \
        sll     $a0, $a0, 4;       \
        la      $t0, table;        \
        addu    $t0, $t0, $a0;     \
        jr      $t0;               \
        nop

# uint32_t gte_read_data(uint32_t reg)
DISPATCH(gte_read_data, mfc2_table)
# uint32_t gte_read_control(uint32_t reg)
DISPATCH(gte_read_control, cfc2_table)
# void gte_write_data(uint32_t reg, uint32_t value)
DISPATCH(gte_write_data, mtc2_table)
# void gte_write_control(uint32_t reg, uint32_t value)
DISPATCH(gte_write_control, ctc2_table)
# void gte_load_data(uint32_t reg, const uint32_t *from)
DISPATCH(gte_load_data, lwc2_table)
# void gte_store_data(uint32_t reg, uint32_t *to)
DISPATCH(gte_store_data, swc2_table)

        .align  4
mfc2_table:
        .irp    n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        mfc2    $v0, $\n
        nop
        jr      $ra
        nop
        .endr

cfc2_table:
        .irp    n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        cfc2    $v0, $\n
        nop
        jr      $ra
        nop
        .endr

mtc2_table:
        .irp    n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        mtc2    $a1, $\n
        nop
        jr      $ra
        nop
        .endr

ctc2_table:
        .irp    n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        ctc2    $a1, $\n
        nop
        jr      $ra
        nop
        .endr

lwc2_table:
        .irp    n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        lwc2    $\n, 0($a1)
        nop
        jr      $ra
        nop
        .endr

swc2_table:
        .irp    n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        swc2    $\n, 0($a1)
        nop
        jr      $ra
        nop
        .endr

# void gte_projection_example(uint32_t out[6])
# Projects a triangle with the usual screen set-up, written out with the
# assembler's own cop2 forms: rotation 1.0, TR = (0, 0, 1024), offset
# (160, 120), H = 256, ZSF3 = 0x555, V0 = (0, -100, 0), V1 = (100, 0, 0),
# V2 = (0, 100, 0); then RTPT, NCLIP, AVSZ3. out = SXY0, SXY1, SXY2, MAC0
# of NCLIP, OTZ, FLAG.
        .globl  gte_projection_example
        .type   gte_projection_example, @function
gte_projection_example:
        li      $t0, 0x1000
        ctc2    $t0, $0
        ctc2    $zero, $1
        ctc2    $t0, $2
        ctc2    $zero, $3
        ctc2    $t0, $4
        ctc2    $zero, $5
        ctc2    $zero, $6
        li      $t1, 1024
        ctc2    $t1, $7
        lui     $t1, 160
        ctc2    $t1, $24
        lui     $t1, 120
        ctc2    $t1, $25
        li      $t1, 256
        ctc2    $t1, $26
        ctc2    $zero, $27
        ctc2    $zero, $28
        li      $t1, 0x555
        ctc2    $t1, $29
        lui     $t1, 0xFF9C
        mtc2    $t1, $0
        mtc2    $zero, $1
        li      $t1, 100
        mtc2    $t1, $2
        mtc2    $zero, $3
        lui     $t1, 100
        mtc2    $t1, $4
        mtc2    $zero, $5
        nop
        nop
        cop2    0x0280030
        cop2    0x1400006
        swc2    $24, 12($a0)
        cop2    0x158002D
        swc2    $12, 0($a0)
        swc2    $13, 4($a0)
        swc2    $14, 8($a0)
        swc2    $7, 16($a0)
        cfc2    $t1, $31
        nop
        jr      $ra
        sw      $t1, 20($a0)
