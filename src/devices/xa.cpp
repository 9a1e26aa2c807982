// XA ADPCM: 18 sound groups of 128 bytes per sector, four or eight units of
// 28 samples per group, each unit predicted from the two samples before it.
#include "devices/xa.h"

#include <algorithm>
#include <array>

namespace {

constexpr int GROUPS = 18;
constexpr int GROUP_SIZE = 128;
constexpr int UNIT_SAMPLES = 28;
constexpr int SOUND_DATA = 8;   // from the sub-header to the first group

// Prediction coefficients by filter number, scaled by 1024. Filters 4-15
// do not exist; such units decode without prediction.
constexpr std::array<int64_t, 4> K0 = {0, 960, 1840, 1568};
constexpr std::array<int64_t, 4> K1 = {0, 0, -832, -880};

// Where the two parameter bytes of pair i sit in a group.
constexpr std::array<int, 4> PARAMETER_OFFSET = {0, 2, 8, 10};

// A channel's filter history. Kept unclamped; it only saturates at the
// 32-bit range of the record, which real streams never reach.
struct History {
    int32_t& y0;
    int32_t& y1;
};

int32_t saturate32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Decodes 28 nibbles with one parameter byte; out advances by step.
void decodeUnit(const std::array<uint8_t, UNIT_SAMPLES>& nibbles, uint8_t parameter, History h, int16_t* out, int step)
{
    const int range = parameter & 0x0F;
    const int filter = parameter >> 4;
    const int64_t f0 = filter < 4 ? -K0[filter] : 0;
    const int64_t f1 = filter < 4 ? -K1[filter] : 0;
    for (int n = 0; n < UNIT_SAMPLES; n++) {
        const int32_t d = int16_t(uint16_t(nibbles[n] << 12)) >> range;
        const int64_t s = int64_t(d) * 16 - ((f0 * h.y0 + f1 * h.y1) >> 10);
        h.y1 = h.y0;
        h.y0 = saturate32(s);
        out[n * step] = int16_t(std::clamp<int64_t>(s, -0x80000, 0x7FFF0) >> 4);
    }
}

// The 28 nibbles of unit 2i (low) or 2i+1 (high) in the 4-bit layout.
std::array<uint8_t, UNIT_SAMPLES> nibbles4(const uint8_t* group, int i, bool high)
{
    std::array<uint8_t, UNIT_SAMPLES> n;
    for (int j = 0; j < UNIT_SAMPLES; j++) {
        const uint8_t b = group[16 + i + 4 * j];
        n[j] = high ? b >> 4 : b & 0x0F;
    }
    return n;
}

// The 28 nibbles both units of pair i share in the 8-bit layout: seven
// words of a byte and the byte four further, lowest nibble first.
std::array<uint8_t, UNIT_SAMPLES> nibbles8(const uint8_t* group, int i)
{
    std::array<uint8_t, UNIT_SAMPLES> n;
    for (int k = 0; k < 7; k++) {
        const uint16_t word = uint16_t(group[16 + i + 8 * k] | group[16 + i + 8 * k + 4] << 8);
        for (int q = 0; q < 4; q++) n[4 * k + q] = (word >> (4 * q)) & 0x0F;
    }
    return n;
}

bool readCoding(XaDecoder* d, uint8_t coding)
{
    const int rate = (coding >> 2) & 3;
    const int bits = (coding >> 4) & 3;
    d->frequency = rate == 0 ? 37800 : rate == 1 ? 18900 : 0;
    d->bitsPerSample = bits == 0 ? 4 : bits == 1 ? 8 : 0;
    d->stereo = (coding & 3) == 1 ? 1 : 0;
    if (d->frequency == 0) return false;
    d->leftY0 = d->leftY1 = d->rightY0 = d->rightY1 = 0;
    d->samples = d->stereo ? 2016 : 4032;
    return true;
}

}  // namespace

int xaDecodeAudioSector(XaDecoder* d, const uint8_t* subHeader, int firstSector)
{
    if (firstSector && !readCoding(d, subHeader[3])) return -1;

    const bool eightBit = d->bitsPerSample == 8 && d->frequency == 37800;
    const int pairs = d->bitsPerSample == 4 ? 4 : 2;
    const History left{d->leftY0, d->leftY1};
    const History right{d->rightY0, d->rightY1};
    int16_t* out = d->pcm;
    for (int g = 0; g < GROUPS; g++) {
        const uint8_t* group = subHeader + SOUND_DATA + g * GROUP_SIZE;
        for (int i = 0; i < pairs; i++) {
            const uint8_t p0 = group[PARAMETER_OFFSET[i]];
            const uint8_t p1 = group[PARAMETER_OFFSET[i] + 1];
            const auto first = eightBit ? nibbles8(group, i) : nibbles4(group, i, false);
            const auto second = eightBit ? first : nibbles4(group, i, true);
            if (d->stereo) {
                decodeUnit(first, p0, left, out, 2);
                decodeUnit(second, p1, right, out + 1, 2);
            } else {
                decodeUnit(first, p0, left, out, 1);
                decodeUnit(second, p1, left, out + UNIT_SAMPLES, 1);
            }
            out += 2 * UNIT_SAMPLES;
        }
    }
    return 0;
}
