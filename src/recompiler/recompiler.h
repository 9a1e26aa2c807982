// The recompiler backend: guest code translated into host code block by
// block. Its driver is in rec_driver.h.
#pragma once

#include <cstdint>

#include "core/cpu.h"

extern const CpuBackend recompilerBackend;

// Set when the recompiler met code it cannot run (a block outside RAM and
// the BIOS) and stopped the machine; cleared by the next reset.
extern bool recUnrecoverable;
