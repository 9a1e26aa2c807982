// The SPU's register file as the CPU sees it (0x1F801C00-0x1F801DFF):
// 16-bit reads and writes, decoded by the low 12 bits of the address.
#pragma once

#include <cstdint>

#include "spu_state.h"

namespace spu {

void registerWrite(SpuState& s, uint32_t address, uint16_t value);
uint16_t registerRead(const SpuState& s, uint32_t address);
// SPUSTAT as it reads now.
uint16_t spuStatus(const SpuState& s);

}  // namespace spu
