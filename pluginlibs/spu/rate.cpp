#include "rate.h"

namespace spu {

bool rateTick(const Rate& rate, int16_t& level, uint32_t& counter)
{
    if (rate.frozen) return false;
    const int32_t current = level;
    const uint32_t shift = rate.shift & 31;
    const int32_t t = rate.stepField & 3;

    // The phase bit swaps the step's sign, except for an exponential decrease.
    bool positive = !rate.decreasing;
    if (rate.negativePhase && !(rate.decreasing && rate.exponential)) positive = !positive;
    int32_t step = positive ? 7 - t : -(8 - t);
    if (shift < 11) step *= 1 << (11 - shift);
    int32_t increment = shift <= 11 ? 0x8000 : 0x8000 >> (shift - 11);

    if (rate.exponential && !rate.decreasing && current > 0x6000) {
        if (shift <= 9) {
            step >>= 2;
        } else if (shift == 10) {
            step >>= 1;
            increment >>= 1;
        } else {
            increment >>= 2;
        }
    }
    if (rate.exponential && rate.decreasing) step = (step * current) >> 15;
    if (increment == 0) increment = 1;

    counter += static_cast<uint32_t>(increment);
    if (counter < 0x8000) return false;
    counter = 0;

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
