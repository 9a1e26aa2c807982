#include "stack_offset.h"

// Aligns the stack, moves it down by offset and calls fn; the frame pointer
// brings it back.
#if defined(__i386__)
asm(R"(
    .text
    .globl callWithStackOffset
    .type callWithStackOffset, @function
callWithStackOffset:
    pushl %ebp
    movl %esp, %ebp
    andl $-16, %esp
    subl 12(%ebp), %esp
    call *8(%ebp)
    movl %ebp, %esp
    popl %ebp
    ret
    .size callWithStackOffset, .-callWithStackOffset
)");
#elif defined(__x86_64__)
asm(R"(
    .text
    .globl callWithStackOffset
    .type callWithStackOffset, @function
callWithStackOffset:
    pushq %rbp
    movq %rsp, %rbp
    andq $-16, %rsp
    subq %rsi, %rsp
    call *%rdi
    movq %rbp, %rsp
    popq %rbp
    ret
    .size callWithStackOffset, .-callWithStackOffset
)");
#else
#error "callWithStackOffset is written for x86 hosts"
#endif
