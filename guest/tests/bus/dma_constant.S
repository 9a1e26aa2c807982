# uint32_t NAME(uint32_t value): value stored to one register and read back
# through an address the block sets up itself with lui, so that the address
# of both accesses is known before the block runs.
        .set    noreorder
        .text

        .macro  store_load name, offset
        .globl  \name
\name:
        lui     $t0, 0x1F80
        sw      $a0, \offset($t0)
        lw      $v0, \offset($t0)
        jr      $ra
        nop
        .endm

        store_load store_load_imask, 0x1074
        store_load store_load_madr5, 0x10D0
        store_load store_load_dicr, 0x10F4
