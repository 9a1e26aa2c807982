# Exception vectors a program puts at 0x80000080 itself, with the code they
# jump to. Only k0 and k1 are used, as the kernel's own vector does.
#include "hle_asm.h"
        .set    noreorder
        .set    noat
        .text

# Jumps to own_handler; copied to 0x80000080 by the program.
        .globl  own_vector, own_vector_end
own_vector:
        la      $k0, own_handler
        jr      $k0
        nop
own_vector_end:

# Counts the interrupt, acknowledges the vertical blank and returns to the
# interrupted code itself.
own_handler:
        COUNT(own_calls, $k0, $k1)
        ACK_VBLANK($k0, $k1)
        mfc0    $k0, $14
        nop
        jr      $k0
        rfe

# Jumps to chaining_handler; copied to 0x80000080 by the program.
        .globl  chaining_vector, chaining_vector_end
chaining_vector:
        la      $k0, chaining_handler
        jr      $k0
        nop
chaining_vector_end:

# Counts the exception, then goes on to the kernel's handler, whose address
# is entry 6 of the C table, as games find it.
chaining_handler:
        COUNT(chained_calls, $k0, $k1)
        la      $k0, kernel_handler
        lw      $k0, 0($k0)
        nop
        jr      $k0
        nop

        .data
        .align  2
        .globl  own_calls, chained_calls, kernel_handler
own_calls:      .word 0
chained_calls:  .word 0
kernel_handler: .word 0
