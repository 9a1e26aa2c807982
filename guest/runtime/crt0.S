# Start-up code of every guest program: clear BSS, open the test result
# block, run main. A program that defines kt_returns = 1 (one started by
# another through Exec) returns main's result to its caller; any other
# reports the result in the test block and stops there.
        .set    noreorder
        .section .text.start, "ax"
        .globl  _start
_start:
        la      $t2, kt_entry_ra
        sw      $ra, 0($t2)
        la      $t0, __bss_start
        la      $t1, _end
1:      beq     $t0, $t1, 2f
        nop
        sw      $zero, 0($t0)
        b       1b
        addiu   $t0, $t0, 4
2:      jal     kt_begin
        nop
        jal     main
        nop
        la      $t0, kt_returns
        lw      $t0, 0($t0)
        nop
        beq     $t0, $zero, 3f
        nop
        la      $t2, kt_entry_ra
        lw      $ra, 0($t2)
        nop
        jr      $ra
        nop
3:      jal     kt_exit
        move    $a0, $v0
4:      b       4b
        nop

        .data
        .align  2
        .globl  kt_entry_ra
kt_entry_ra:
        .word   0
