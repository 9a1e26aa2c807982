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

// One sweep step of the volume register reg (bit 15 set).
void volumeSweep(VolumeState& volume, uint16_t reg);
// The start of a tick: a fixed level written since the last one takes effect.
inline void volumeLatch(VolumeState& volume, uint16_t reg)
{
    if (reg & 0x8000) return;
    volume.current = volumeFixed(reg);
    volume.counter = 0;
}
// The end of a tick: a sweep takes its step.
inline void volumeStep(VolumeState& volume, uint16_t reg)
{
    if (reg & 0x8000) volumeSweep(volume, reg);
}
// One tick of the volume register reg where nothing is mixed in between
// (fixed level or sweep step).
inline void volumeTick(VolumeState& volume, uint16_t reg)
{
    volumeLatch(volume, reg);
    volumeStep(volume, reg);
}
// `ticks` such ticks; a fixed level takes one.
inline void volumeRun(VolumeState& volume, uint16_t reg, uint32_t ticks)
{
    if (!(reg & 0x8000) && ticks > 0) ticks = 1;
    for (uint32_t i = 0; i < ticks; ++i) volumeTick(volume, reg);
}

}  // namespace spu
