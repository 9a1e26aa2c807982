# Exceptions taken to the program's own handler (run with the test BIOS
# image, which leaves the vector at 0x80000080 to the program).
        .set    noreorder
        .set    noat
        .text

# Copied to 0x80000080 by the program.
        .globl  vector_stub
vector_stub:
        j       exc_handler
        nop

# Records Cause, ExceptPC, Status and a count in exc_record, clears the
# software interrupt requests and the interrupt mask, and resumes at the
# address the test left in exc_record[4].
exc_handler:
        la      $k1, exc_record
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
        mtc0    $zero, $13
        lui     $k0, 0x1F80
        sw      $zero, 0x1074($k0)
        lw      $k0, 16($k1)
        nop
        jr      $k0
        rfe

#define RESUME_AT(label)         \
        la      $t0, exc_record; \
        la      $t1, label;      \
        sw      $t1, 16($t0)

# uint32_t do_syscall(void): returns the address of its SYSCALL.
        .globl  do_syscall
do_syscall:
        RESUME_AT(1f)
        la      $v0, 2f
2:      syscall
        nop
1:      jr      $ra
        nop

# uint32_t do_syscall_delay(void): SYSCALL in a delay slot; returns the
# address of the branch. exc_record[5] is set if the branch target runs.
        .globl  do_syscall_delay
do_syscall_delay:
        RESUME_AT(1f)
        la      $v0, 2f
2:      beq     $zero, $zero, 3f
        syscall
3:      li      $t2, 1
        sw      $t2, 20($t0)
1:      jr      $ra
        nop

# Exceptions raised by the delay slot of other taken branches and jumps:
# each is uint32_t name(uint32_t status), which sets Status, runs the
# branch at label 2 and returns its address.
#define SLOT_CASE(name)                 \
        .globl  name;                   \
name:   RESUME_AT(1f);                  \
        la      $t3, 3f;                \
        mtc0    $a0, $12;               \
        nop;                            \
        nop;                            \
        la      $v0, 2f

#define SLOT_CASE_END                   \
        nop;                            \
3:      li      $t2, 1;                 \
        sw      $t2, 20($t0);           \
1:      jr      $ra;                    \
        nop

SLOT_CASE(syscall_after_bne)
2:      bne     $v0, $zero, 3f
        syscall
SLOT_CASE_END

SLOT_CASE(syscall_after_j)
2:      j       3f
        syscall
SLOT_CASE_END

SLOT_CASE(syscall_after_jr)
2:      jr      $t3
        syscall
SLOT_CASE_END

# A coprocessor-2 move to a general register with the GTE unusable: the
# delay slot's load goes through the load-delay rules.
SLOT_CASE(mfc2_after_bgez)
2:      bgez    $zero, 3f
        mfc2    $t4, $0
SLOT_CASE_END

SLOT_CASE(gte_command_after_j)
2:      j       3f
        .word   0x4A000006              # nclip, with the GTE unusable
SLOT_CASE_END

# LWC3 with coprocessor 3 unusable, after a jump that links (t5 keeps ra).
        .globl  lwc3_after_jal
lwc3_after_jal:
        move    $t5, $ra
        RESUME_AT(1f)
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

# uint32_t do_swint(uint32_t status): Status = status, then Cause = 0x100;
# returns the address after the MTC0 to Cause.
        .globl  do_swint
do_swint:
        RESUME_AT(1f)
        mtc0    $a0, $12
        nop
        li      $t2, 0x100
        la      $v0, 2f
        mtc0    $t2, $13
2:      nop
1:      jr      $ra
        nop

# uint32_t do_swint_delay(uint32_t status): the MTC0 to Cause in a delay
# slot; returns the address of that MTC0 (where execution would resume,
# less one instruction, as for every exception flagged in a delay slot).
        .globl  do_swint_delay
do_swint_delay:
        RESUME_AT(1f)
        mtc0    $a0, $12
        nop
        li      $t2, 0x100
        la      $v0, 2f
        beq     $zero, $zero, 3f
2:      mtc0    $t2, $13
3:      li      $t2, 1
        sw      $t2, 20($t0)
1:      jr      $ra
        nop

# uint32_t wait_interrupt(void): enables the vertical blank interrupt and
# spins until the handler has run; returns the address of the spin loop.
        .globl  wait_interrupt
wait_interrupt:
        RESUME_AT(1f)
        lui     $t2, 0x1F80
        sw      $zero, 0x1070($t2)
        li      $t3, 1
        sw      $t3, 0x1074($t2)
        li      $t3, 0x401
        la      $v0, 2f
        mtc0    $t3, $12
2:      b       2b
        nop
1:      jr      $ra
        nop

# uint32_t do_rfe(uint32_t status): Status = status, RFE; returns Status.
        .globl  do_rfe
do_rfe:
        mtc0    $a0, $12
        nop
        rfe
        mfc0    $v0, $12
        nop
        jr      $ra
        nop
