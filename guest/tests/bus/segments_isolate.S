# void isolated_store(volatile uint32_t *at, uint32_t value): one store with
# Status bit 16 (IsC) set and interrupts off, nothing else in between.
        .set    noreorder
        .text
        .globl  isolated_store
isolated_store:
        mfc0    $t0, $12
        lui     $t1, 0x0001
        or      $t1, $t0, $t1
        li      $t2, -2
        and     $t1, $t1, $t2
        mtc0    $t1, $12
        nop
        nop
        sw      $a1, 0($a0)
        nop
        mtc0    $t0, $12
        nop
        jr      $ra
        nop
