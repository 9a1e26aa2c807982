// The noise generator shared by every voice in noise mode; its frequency
// comes from SPUCNT bits 13-8.
#pragma once

#include <cstdint>

namespace spu {

struct Noise {
    int32_t timer;
    uint16_t level;   // the sample, read as signed 16-bit
    uint16_t reserved;
};

void noiseTick(Noise& noise, uint16_t spucnt);

}  // namespace spu
