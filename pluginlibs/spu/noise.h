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
// `ticks` ticks at once, for runs in which no voice reads the level; the
// clock goes from one shift of the register to the next.
void noiseRun(Noise& noise, uint16_t spucnt, uint32_t ticks);

}  // namespace spu
