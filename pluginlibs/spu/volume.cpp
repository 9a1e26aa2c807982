/*
 * Decodes the sweep fields from reg afresh on each call; only the level and counter persist in the
 * volume.
 */
#include "volume.h"

#include "rate.h"

namespace spu {

void volumeSweep(VolumeState& volume, uint16_t reg)
{
    Rate r{};
    r.shift = (reg >> 2) & 31;
    r.stepField = reg & 3;
    r.decreasing = (reg >> 13) & 1;
    r.exponential = (reg >> 14) & 1;
    r.negativePhase = (reg >> 12) & 1;
    r.frozen = (reg & 0x7F) == 0x7F;
    rateTick(r, volume.current, volume.counter);
}

}  // namespace spu
