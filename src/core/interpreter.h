// The interpreter backend.
#pragma once

#include <cstdint>

#include "core/cpu.h"

extern const CpuBackend interpreterBackend;

// Helpers the recompiler's generated code also calls.
void intLoadDelayCheck(uint32_t reg, uint32_t target);
void intTestSoftwareInterrupt();

// Prints each of the next `count` executed instructions (delay slots and
// branch targets included) with disInstruction through consolePrintf.
void intSetTrace(uint32_t count);
