// The host side of the guest test result block (guest/runtime/test.h).
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t KT_RESULT_ADDR = 0x801F0000;
constexpr uint32_t KT_MAGIC = 0x3152544B;
constexpr uint32_t KT_RUNNING = 1;
constexpr uint32_t KT_DONE = 2;
constexpr uint32_t KT_LOG_OFFSET = 36;
constexpr uint32_t KT_LOG_SIZE = 4060;
constexpr uint32_t KT_VALUES_OFFSET = 4096;
constexpr uint32_t KT_VALUES = 1024;

struct GuestResult {
    bool present = false;   // the block was opened
    bool done = false;
    uint32_t checks = 0;
    uint32_t failures = 0;
    uint32_t exitCode = 0;
    std::string log;
};
