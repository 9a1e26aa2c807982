// KIVO-SCAFFOLD: placeholder until this module is built; every function here is replaced.
#include "core/interpreter.h"
namespace {
int init() { return 0; }
void nothing() {}
void invalidate(uint32_t, uint32_t) {}
}
const CpuBackend interpreterBackend = {init, nothing, nothing, nothing, invalidate, nothing};
void intLoadDelayCheck(uint32_t, uint32_t) {}
void intTestSoftwareInterrupt() {}
void intSetTrace(uint32_t) {}
