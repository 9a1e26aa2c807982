# Coprocessor-unusable and instruction bus errors taken at the program's own
# vector (run with the test BIOS image). Every instruction under test runs
# from a stub in RAM that ends with SYSCALL, which brings the CPU back to
# kernel mode and to the caller.
        .set    noreorder
        .set    noat
        .text

        .globl  cop_vector_stub
cop_vector_stub:
        j       cop_handler
        nop

# Records the first exception other than SYSCALL (Cause, ExceptPC) and
# counts them. A bus error on a fetch and the closing SYSCALL resume at ra
# (the stub was entered with JALR), the SYSCALL in kernel mode; any other
# exception resumes after the instruction.
cop_handler:
        la      $k1, cop_record
        mfc0    $k0, $13
        nop
        andi    $k0, $k0, 0x7C
        xori    $k0, $k0, 0x20          # SYSCALL
        beqz    $k0, 2f
        nop
        lw      $k0, 8($k1)
        nop
        bnez    $k0, 1f
        nop
        mfc0    $k0, $13
        nop
        sw      $k0, 0($k1)
        mfc0    $k0, $14
        nop
        sw      $k0, 4($k1)
1:      lw      $k0, 8($k1)
        nop
        addiu   $k0, $k0, 1
        sw      $k0, 8($k1)
        mfc0    $k0, $13
        nop
        andi    $k0, $k0, 0x7C
        xori    $k0, $k0, 0x18          # instruction bus error
        beqz    $k0, 3f
        nop
        mfc0    $k0, $14
        nop
        addiu   $k0, $k0, 4
        jr      $k0
        rfe
2:      mfc0    $k0, $12                # RFE returns to kernel mode,
        li      $k1, -13                # interrupts off (KUp, IEp = 0)
        and     $k0, $k0, $k1
        mtc0    $k0, $12
        nop
3:      jr      $ra
        rfe

# void cop_enter(uint32_t address, uint32_t status): runs the stub at
# address with Status = status; the caller's Status comes back afterwards.
        .globl  cop_enter
cop_enter:
        addiu   $sp, $sp, -8
        sw      $ra, 0($sp)
        mfc0    $t0, $12
        nop
        sw      $t0, 4($sp)
        jalr    $a0
        mtc0    $a1, $12
        lw      $t0, 4($sp)
        nop
        mtc0    $t0, $12
        nop
        lw      $ra, 0($sp)
        addiu   $sp, $sp, 8
        jr      $ra
        nop
