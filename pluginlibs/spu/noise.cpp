#include "noise.h"

namespace spu {

namespace {

struct Clock {
    int32_t step;
    int32_t period;
};

// The clock of SPUCNT, with a timer from a damaged state record set back
// to 0 so that it cannot overflow. After any tick the timer lies in
// [-period, 0x20000], where this changes nothing.
Clock clockOf(Noise& noise, uint16_t spucnt)
{
    const Clock c{4 + ((spucnt >> 8) & 3), 0x20000 >> ((spucnt >> 10) & 15)};
    if (noise.timer < -c.period || noise.timer > 0x20000) noise.timer = 0;
    return c;
}

// The timer went below 0: the register shifts.
void shift(Noise& noise, const Clock& c)
{
    const uint32_t l = noise.level;
    const uint32_t feedback = ~((l >> 15) ^ (l >> 12) ^ (l >> 11) ^ (l >> 10)) & 1;
    noise.level = static_cast<uint16_t>(l << 1 | feedback);
    noise.timer += c.period;
    if (noise.timer < 0) noise.timer += c.period;
}

}  // namespace

void noiseTick(Noise& noise, uint16_t spucnt)
{
    const Clock c = clockOf(noise, spucnt);
    noise.timer -= c.step;
    if (noise.timer < 0) shift(noise, c);
}

void noiseRun(Noise& noise, uint16_t spucnt, uint32_t ticks)
{
    if (ticks == 0) return;
    const Clock c = clockOf(noise, spucnt);
    // A timer at t >= 0 goes below 0 on its (t / step + 1)th tick.
    while (ticks > 0) {
        if (noise.timer < 0) {   // a restored timer (or a period below the step) shifts at once
            noise.timer -= c.step;
            shift(noise, c);
            --ticks;
            continue;
        }
        const uint32_t due = static_cast<uint32_t>(noise.timer / c.step) + 1;
        if (due > ticks) {
            noise.timer -= static_cast<int32_t>(ticks) * c.step;
            return;
        }
        noise.timer -= static_cast<int32_t>(due) * c.step;
        shift(noise, c);
        ticks -= due;
    }
}

}  // namespace spu
