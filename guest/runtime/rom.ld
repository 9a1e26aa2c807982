/* A BIOS ROM image: code from the reset vector 0xBFC00000. */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(_reset)

SECTIONS
{
  . = 0xBFC00000;
  .text : {
    *(.text.reset)
    *(.text .text.*)
    *(.rodata .rodata.*)
  }
  /DISCARD/ : {
    *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.comment) *(.note*)
    *(.gnu.attributes) *(.eh_frame*) *(.MIPS.options) *(.data*) *(.bss*)
  }
}
