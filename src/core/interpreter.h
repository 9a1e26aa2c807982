// The interpreter backend.
#pragma once

#include <cstdint>

#include "core/cpu.h"

extern const CpuBackend interpreterBackend;

// Helpers the recompiler's generated code also calls.

// Completes a taken branch whose delay-slot instruction (already fetched
// into cpuState.code, with pc past it) loads general register `reg`: the
// load, then what the instruction at `target` makes of it. A branch taken
// by that instruction completes too before the call returns.
void intLoadDelayCheck(uint32_t reg, uint32_t target);
// Completes a taken branch to `target` whose delay slot is the word at pc,
// not yet fetched, as the interpreter runs it (a delay slot that branches,
// calls or hooks among others).
void intCompleteBranch(uint32_t target);
// Takes the software interrupt when Cause requests one that Status enables.
void intTestSoftwareInterrupt();

// Prints each of the next `count` executed instructions (delay slots and
// branch targets included) with disInstruction through consolePrintf.
void intSetTrace(uint32_t count);
