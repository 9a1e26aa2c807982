// Voice and main volumes: a fixed level or a sweep, sampled once per tick
// from the volume register.
#pragma once

#include <cstdint>

namespace spu {

struct VolumeState {
    int16_t current;   // VOLX / MVOLX
    uint16_t reserved;
    uint32_t counter;
};

// Fixed mode: the 15-bit value times two, as a signed 16-bit volume.
constexpr int16_t volumeFixed(uint16_t reg) { return static_cast<int16_t>(static_cast<uint16_t>(reg << 1)); }

// One tick of the volume register reg (fixed level or sweep step).
void volumeTick(VolumeState& volume, uint16_t reg);

}  // namespace spu
