// Calls into code the way the IA-32 recompiler's generated code does: on a
// stack that its pushed arguments left off the 16-byte boundary the host's
// compiler keeps at every call.
#pragma once

#include <cstddef>
#include <cstdint>

// Calls fn with the stack pointer offset bytes below a 16-byte boundary at
// the call (0: as the ABI wants it).
extern "C" void callWithStackOffset(void (*fn)(), size_t offset);

// How far below a 16-byte boundary the stack pointer was at the call of the
// function that asks; called first thing in a function that is not inlined.
#define STACK_OFFSET_AT_CALL() \
    (size_t(-(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) + 2 * sizeof(void*))) % 16)
