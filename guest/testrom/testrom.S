# A minimal BIOS image for tests that run without the built-in BIOS: it
# goes straight to the shell address 0x80030000, where the machine reset
# stops and the executable is loaded. Exceptions then reach the guest's own
# vector at 0x80000080; with Status.BEV set they are sent there too.
        .set    noreorder
        .section .text.reset, "ax"
        .globl  _reset
_reset:
        lui     $sp, 0x801F
        ori     $sp, $sp, 0xFF00
        lui     $t0, 0x8003
        jr      $t0
        nop

        .org    0x180
boot_exception:
        lui     $k0, 0x8000
        ori     $k0, $k0, 0x0080
        jr      $k0
        nop
