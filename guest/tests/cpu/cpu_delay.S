# The load delay as the interpreter models it: a load in the delay slot of a
# taken branch against the first instruction at the target. Every case is a
# routine (a0 = words to load, a1 = where to put the results) whose exact
# instruction pairs matter, so the assembler must not move anything.
        .set    noreorder
        .set    noat
        .text

# The target reads t0: it sees the old value, then t0 holds the loaded one.
        .globl  delay_old
delay_old:
        li      $t0, 5
        li      $v1, 7
        beq     $zero, $zero, 1f
        lw      $t0, 0($a0)
1:      addu    $v0, $t0, $v1
        sw      $v0, 0($a1)
        jr      $ra
        sw      $t0, 4($a1)

# The target stores t0: the old value goes to memory.
        .globl  delay_old_store
delay_old_store:
        li      $t0, 5
        b       1f
        lw      $t0, 0($a0)
1:      sw      $t0, 0($a1)
        jr      $ra
        sw      $t0, 4($a1)

# The target reads and overwrites t0: the load is dropped.
        .globl  delay_drop
delay_drop:
        li      $t0, 5
        beq     $zero, $zero, 1f
        lw      $t0, 0($a0)
1:      addiu   $t0, $t0, 1
        jr      $ra
        sw      $t0, 0($a1)

# The target writes t0 without reading it: its value wins.
        .globl  delay_overwritten
delay_overwritten:
        li      $t0, 5
        beq     $zero, $zero, 1f
        lw      $t0, 0($a0)
1:      addiu   $t0, $zero, 9
        jr      $ra
        sw      $t0, 0($a1)

# The target has nothing to do with t0: the load simply completes.
        .globl  delay_unrelated
delay_unrelated:
        li      $t0, 5
        beq     $zero, $zero, 1f
        lw      $t0, 0($a0)
1:      addiu   $v0, $zero, 3
        sw      $t0, 0($a1)
        jr      $ra
        sw      $v0, 4($a1)

# A branch that is not taken: its delay slot is the next instruction and
# the one after it sees the loaded value.
        .globl  delay_not_taken
delay_not_taken:
        li      $t0, 5
        li      $v1, 7
        bne     $zero, $zero, 1f
        lw      $t0, 0($a0)
        addu    $v0, $t0, $v1
1:      jr      $ra
        sw      $v0, 0($a1)

# Outside delay slots a load is visible at once.
        .globl  delay_straight
delay_straight:
        li      $t0, 5
        li      $v1, 7
        lw      $t0, 0($a0)
        addu    $v0, $t0, $v1
        jr      $ra
        sw      $v0, 0($a1)

# LWR at the target merges into the loaded value (a0 + 4 holds the bytes
# it takes).
        .globl  delay_lwr
delay_lwr:
        li      $t0, 5
        beq     $zero, $zero, 1f
        lw      $t0, 0($a0)
1:      lwr     $t0, 7($a0)
        jr      $ra
        sw      $t0, 0($a1)

# BGEZ at the target reads t0 too: it sees the old, negative value and
# does not branch.
        .globl  delay_bgez
delay_bgez:
        li      $t0, -1
        move    $v0, $zero
        beq     $zero, $zero, 1f
        lw      $t0, 0($a0)
1:      bgez    $t0, 2f
        nop
        li      $v0, 1
2:      jr      $ra
        sw      $v0, 0($a1)

# JR at the target jumps to the old t0; t0 then holds the loaded word (the
# address of delay_wrong, where nothing must go).
        .globl  delay_jr
delay_jr:
        la      $t0, 2f
        move    $v0, $zero
        beq     $zero, $zero, 1f
        lw      $t0, 0($a0)
1:      jr      $t0
        addiu   $v0, $v0, 1
        addiu   $v0, $v0, 0x100
2:      sw      $v0, 0($a1)
        jr      $ra
        sw      $t0, 4($a1)

        .globl  delay_wrong
delay_wrong:
        li      $v0, 0xBAD
        jr      $ra
        sw      $v0, 0($a1)

# Two branches that read the register loaded in the other's delay slot,
# walking a list of byte distances that ends with 0: each BNE at the second
# branch sees the distance loaded one pass earlier, and its delay slot the
# one just loaded. Returns the distance walked.
        .globl  delay_chain
delay_chain:
        li      $t0, 1
        move    $t1, $a0
1:      bne     $t0, $zero, 2f
        lw      $t0, 0($t1)
2:      bne     $t0, $zero, 1b
        addu    $t1, $t1, $t0
        subu    $v0, $t1, $a0
        jr      $ra
        sw      $v0, 0($a1)

# MFC2 at the target writes t0 too; the loaded value wins. (a2 goes to the
# GTE register first.)
        .globl  delay_mfc2_target
delay_mfc2_target:
        mtc2    $a2, $0
        nop
        nop
        li      $t0, 5
        beq     $zero, $zero, 1f
        lw      $t0, 0($a0)
1:      mfc2    $t0, $0
        nop
        jr      $ra
        sw      $t0, 0($a1)

        .globl  delay_cfc2_target
delay_cfc2_target:
        ctc2    $a2, $0
        nop
        nop
        li      $t0, 5
        beq     $zero, $zero, 1f
        lw      $t0, 0($a0)
1:      cfc2    $t0, $0
        nop
        jr      $ra
        sw      $t0, 0($a1)

# MFC2 in the delay slot is a load into t0 like LW.
        .globl  delay_mfc2_slot
delay_mfc2_slot:
        mtc2    $a2, $0
        nop
        nop
        li      $t0, 5
        li      $v1, 7
        beq     $zero, $zero, 1f
        mfc2    $t0, $0
1:      addu    $v0, $t0, $v1
        sw      $v0, 0($a1)
        jr      $ra
        sw      $t0, 4($a1)
