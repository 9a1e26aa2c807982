#include "noise.h"

namespace spu {

void noiseTick(Noise& noise, uint16_t spucnt)
{
    const int32_t shift = (spucnt >> 10) & 15;
    const int32_t step = 4 + ((spucnt >> 8) & 3);
    const int32_t period = 0x20000 >> shift;
    // A timer from a damaged state record must not overflow below.
    if (noise.timer < -period || noise.timer > 0x20000) noise.timer = 0;

    noise.timer -= step;
    if (noise.timer >= 0) return;
    const uint32_t l = noise.level;
    const uint32_t feedback = ~((l >> 15) ^ (l >> 12) ^ (l >> 11) ^ (l >> 10)) & 1;
    noise.level = static_cast<uint16_t>(l << 1 | feedback);
    noise.timer += period;
    if (noise.timer < 0) noise.timer += period;
}

}  // namespace spu
