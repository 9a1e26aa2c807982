// KIVO-SCAFFOLD: placeholder until this module is built; every function here is replaced.
#include "core/disassembler.h"
const char* disInstruction(uint32_t, uint32_t) { return ""; }
