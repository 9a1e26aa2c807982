# Exceptions raised by the instruction in the delay slot of a taken branch
# or jump, taken at the program's own vector: the handler records what it
# sees and resumes where the case asked, never at the branch target.
        .set    noreorder
        .set    noat
        .text

# Copied to 0x80000080 by the program.
        .globl  slot_vector_stub
slot_vector_stub:
        j       slot_handler
        nop

# Records Cause, ExceptPC, Status and a count in slot_record, then resumes
# at the address the case left in slot_record[4].
slot_handler:
        la      $k1, slot_record
        mfc0    $k0, $13
        nop
        sw      $k0, 0($k1)
        mfc0    $k0, $14
        nop
        sw      $k0, 4($k1)
        mfc0    $k0, $12
        nop
        sw      $k0, 8($k1)
        lw      $k0, 12($k1)
        nop
        addiu   $k0, $k0, 1
        sw      $k0, 12($k1)
        lw      $k0, 16($k1)
        nop
        jr      $k0
        rfe

# Each case is uint32_t name(uint32_t status): Status = status, then the
# branch at label 2 with the faulting delay slot; returns the branch's
# address. The branch target (label 3) marks slot_record[5]; the handler
# resumes at label 1.
#define CASE_BEGIN(name)                                \
        .globl  name;                                   \
name:   la      $t0, slot_record;                       \
        la      $t1, 1f;                                \
        sw      $t1, 16($t0);                           \
        la      $t3, 3f;                                \
        mtc0    $a0, $12;                               \
        nop;                                            \
        nop;                                            \
        la      $v0, 2f

#define CASE_END                                        \
        nop;                                            \
3:      li      $t2, 1;                                 \
        sw      $t2, 20($t0);                           \
1:      jr      $ra;                                    \
        nop

CASE_BEGIN(syscall_after_beq)
2:      beq     $zero, $zero, 3f
        syscall
CASE_END

CASE_BEGIN(syscall_after_bne)
2:      bne     $v0, $zero, 3f
        syscall
CASE_END

CASE_BEGIN(syscall_after_j)
2:      j       3f
        syscall
CASE_END

CASE_BEGIN(syscall_after_jr)
2:      jr      $t3
        syscall
CASE_END

# A coprocessor-2 move to a general register, with the GTE unusable: the
# delay slot's load goes through the load-delay rules.
CASE_BEGIN(mfc2_after_bgez)
2:      bgez    $zero, 3f
        mfc2    $t4, $0
CASE_END

# A GTE command with the GTE unusable.
CASE_BEGIN(cop2_after_j)
2:      j       3f
        .word   0x4A000006              # nclip
CASE_END

# LWC3 with coprocessor 3 unusable, after a jump that links (t5 keeps ra).
        .globl  lwc3_after_jal
lwc3_after_jal:
        move    $t5, $ra
        la      $t0, slot_record
        la      $t1, 1f
        sw      $t1, 16($t0)
        mtc0    $a0, $12
        nop
        nop
        la      $v0, 2f
2:      jal     3f
        .word   0xCC000000              # lwc3 $0, 0($zero)
        nop
3:      li      $t2, 1
        sw      $t2, 20($t0)
1:      jr      $t5
        nop
