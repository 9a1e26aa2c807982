#include "xa_encoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace {

constexpr int UNIT = 28;
constexpr int GROUPS = 18;
// Prediction of the console's filters, in 1/1024.
constexpr int K0[4] = {0, 960, 1840, 1568};
constexpr int K1[4] = {0, 0, -832, -880};
constexpr int PARAMETER_AT[4] = {0, 2, 8, 10};

struct Unit {
    uint8_t parameter = 0;
    std::array<uint8_t, UNIT> nibbles{};
    int32_t y0 = 0, y1 = 0;
    int64_t error = std::numeric_limits<int64_t>::max();
};

// One decoded step: the unclamped value from a nibble and the history.
int64_t step(int nibble, int range, int filter, int64_t y0, int64_t y1)
{
    const int32_t d = int16_t(uint16_t(nibble << 12)) >> range;
    const int64_t prediction = -(((-K0[filter]) * y0 + (-K1[filter]) * y1) >> 10);
    return int64_t(d) * 16 + prediction;
}

int16_t output(int64_t s) { return int16_t(std::clamp<int64_t>(s, -0x80000, 0x7FFF0) >> 4); }

// Runs a unit with given nibbles (choose = false) or picks the best nibble
// for every sample (choose = true); the squared error against target.
Unit run(const int16_t* target, int stride, int32_t y0, int32_t y1, uint8_t parameter, const std::array<uint8_t, UNIT>* fixed)
{
    Unit u;
    u.parameter = parameter;
    u.error = 0;
    const int range = parameter & 0x0F, filter = parameter >> 4;
    int64_t h0 = y0, h1 = y1;
    for (int n = 0; n < UNIT; n++) {
        const int want = target[n * stride];
        int best = 0;
        int64_t bestS = 0, bestE = std::numeric_limits<int64_t>::max();
        for (int nibble = 0; nibble < 16; nibble++) {
            if (fixed && nibble != (*fixed)[n]) continue;
            const int64_t s = step(nibble, range, filter, h0, h1);
            const int64_t e = int64_t(output(s) - want) * (output(s) - want);
            if (e < bestE) {
                bestE = e;
                best = nibble;
                bestS = s;
            }
        }
        u.nibbles[n] = uint8_t(best);
        u.error += bestE;
        h1 = h0;
        h0 = bestS;
    }
    u.y0 = int32_t(h0);
    u.y1 = int32_t(h1);
    return u;
}

// The best filter and range for a unit; with fixed nibbles only the
// parameter is chosen.
Unit search(const int16_t* target, int stride, int32_t y0, int32_t y1, const std::array<uint8_t, UNIT>* fixed = nullptr)
{
    Unit best;
    for (int filter = 0; filter < 4; filter++)
        for (int range = 0; range <= 12; range++) {
            Unit u = run(target, stride, y0, y1, uint8_t(filter << 4 | range), fixed);
            if (u.error < best.error) best = u;
        }
    return best;
}

}  // namespace

uint8_t XaEncoder::coding() const
{
    return uint8_t((format_.stereo ? 1 : 0) | (format_.frequency == 18900 ? 1 : 0) << 2 | (format_.bitsPerSample == 8 ? 1 : 0) << 4);
}

int XaEncoder::valuesPerSector() const { return GROUPS * (format_.bitsPerSample == 4 ? 4 : 2) * 2 * UNIT; }

std::vector<uint8_t> XaEncoder::encode(const int16_t* values, uint8_t file, uint8_t channel)
{
    std::vector<uint8_t> sector(8 + GROUPS * 128, 0);
    const uint8_t sub[4] = {file, channel, 0x64, coding()};
    std::copy(sub, sub + 4, sector.begin());
    std::copy(sub, sub + 4, sector.begin() + 4);
    const bool shared = format_.bitsPerSample == 8 && format_.frequency == 37800;
    const int pairs = format_.bitsPerSample == 4 ? 4 : 2;
    const int16_t* in = values;
    for (int g = 0; g < GROUPS; g++) {
        uint8_t* group = sector.data() + 8 + g * 128;
        for (int i = 0; i < pairs; i++) {
            // Unit 2i and 2i+1: consecutive mono samples, or left and right.
            const int16_t* targetA = in;
            const int16_t* targetB = format_.stereo ? in + 1 : in + UNIT;
            const int stride = format_.stereo ? 2 : 1;
            Channel& a = left_;
            Channel& b = format_.stereo ? right_ : left_;
            const Unit ua = search(targetA, stride, a.y0, a.y1);
            a = {ua.y0, ua.y1};
            // In the shared layout both units decode the nibbles of the first.
            const Unit ub = search(targetB, stride, b.y0, b.y1, shared ? &ua.nibbles : nullptr);
            b = {ub.y0, ub.y1};
            group[PARAMETER_AT[i]] = group[PARAMETER_AT[i] + 4] = ua.parameter;
            group[PARAMETER_AT[i] + 1] = group[PARAMETER_AT[i] + 5] = ub.parameter;
            for (int n = 0; n < UNIT; n++) {
                if (shared) {
                    // Word k of bytes 16+i+8k (low) and 16+i+8k+4 (high), nibbles from the lowest.
                    const int k = n / 4, q = n % 4;
                    uint8_t& byte = group[16 + i + 8 * k + (q >= 2 ? 4 : 0)];
                    byte |= uint8_t(ua.nibbles[n] << (q % 2 ? 4 : 0));
                } else {
                    uint8_t& byte = group[16 + i + 4 * n];
                    byte |= uint8_t(ua.nibbles[n] | ub.nibbles[n] << 4);
                }
            }
            in += 2 * UNIT;
        }
    }
    return sector;
}
