// The fields of an R3000A instruction word, as the interpreter and both
// code generators decode them.
#pragma once

#include <cstdint>

constexpr uint32_t rsOf(uint32_t c) { return (c >> 21) & 31; }
constexpr uint32_t rtOf(uint32_t c) { return (c >> 16) & 31; }
constexpr uint32_t rdOf(uint32_t c) { return (c >> 11) & 31; }
constexpr uint32_t saOf(uint32_t c) { return (c >> 6) & 31; }
constexpr uint32_t functOf(uint32_t c) { return c & 63; }
constexpr uint32_t immSigned(uint32_t c) { return uint32_t(int32_t(int16_t(c & 0xFFFF))); }
constexpr uint32_t immZero(uint32_t c) { return c & 0xFFFF; }
