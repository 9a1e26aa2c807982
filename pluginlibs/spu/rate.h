// The rate engine shared by the ADSR envelope and the volume sweeps: once per
// tick it moves a 16-bit level by a step whenever its counter overflows.
#pragma once

#include <cstdint>

namespace spu {

struct Rate {
    uint8_t shift;          // 0..31: larger is slower
    uint8_t stepField;      // 0..3: +7..+4 increasing, -8..-5 decreasing
    uint8_t decreasing;
    uint8_t exponential;
    uint8_t negativePhase;  // sweeps only: the step's sign is swapped
    uint8_t frozen;         // the all-ones rate: no step, no saturation
};

// One tick; returns whether the level took a step.
bool rateTick(const Rate& rate, int16_t& level, uint32_t& counter);

}  // namespace spu
