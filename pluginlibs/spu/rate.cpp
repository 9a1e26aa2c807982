/*
 * Moves a level by one step whenever a counter reaches 0x8000. Small shifts enlarge the step,
 * while shifts above 11 lengthen the wait between steps.
 */
#include "rate.h"

namespace spu {

bool rateTick(const Rate& rate, int16_t& level, uint32_t& counter)
{
    if (rate.frozen) return false;
    const int32_t current = level;
    const uint32_t shift = rate.shift & 31;
    const bool slowedNearTop = rate.exponential && !rate.decreasing && current > 0x6000;

    // The counter first: most ticks of a slow rate end there.
    int32_t increment = shift <= 11 ? 0x8000 : 0x8000 >> (shift - 11);
    // Above 0x6000 an exponential rise slows to a quarter: through the step up to shift 9, through
    // the counter from 11, and half through each at 10.
    if (slowedNearTop && shift >= 10) increment >>= shift == 10 ? 1 : 2;
    // Shift 31 gives 0x8000 >> 20 = 0, which would never fill the counter.
    if (increment == 0) increment = 1;
    counter += static_cast<uint32_t>(increment);
    if (counter < 0x8000) return false;
    counter = 0;

    // The phase bit swaps the step's sign, except for an exponential decrease.
    const int32_t t = rate.stepField & 3;
    bool positive = !rate.decreasing;
    if (rate.negativePhase && !(rate.decreasing && rate.exponential)) positive = !positive;
    int32_t step = positive ? 7 - t : -(8 - t);
    if (shift < 11) step *= 1 << (11 - shift);
    if (slowedNearTop && shift <= 10) step >>= shift <= 9 ? 2 : 1;
    // The step shrinks with the level: -8 at 0x4000 becomes -4. Rounding down still takes 1 from a
    // level of 1, so the fall reaches 0.
    if (rate.exponential && rate.decreasing) step = (step * current) >> 15;

    int32_t next = current + step;
    if (!rate.decreasing) {
        next = next < -0x8000 ? -0x8000 : next > 0x7FFF ? 0x7FFF : next;
    } else if (rate.negativePhase) {
        next = next < -0x8000 ? -0x8000 : next > 0 ? 0 : next;
    } else {
        next = next < 0 ? 0 : next > 0x7FFF ? 0x7FFF : next;
    }
    level = static_cast<int16_t>(next);
    return true;
}

}  // namespace spu
