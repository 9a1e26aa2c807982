// Turns one instruction word into a line of text with its operands' values.
#pragma once

#include <cstdint>

// The text stays valid until the next call.
const char* disInstruction(uint32_t code, uint32_t pc);
