/*
 * Derives the card's buffer and queue sizes from the latency, scales finished frames by the
 * loudness, and runs the mixer with or without audible reverb.
 */
#include "output_tuning.h"

#include <algorithm>

namespace spu {

namespace {

constexpr uint32_t SAMPLE_RATE = 44100;
constexpr uint32_t MIN_DEVICE_FRAMES = 256;
constexpr uint32_t MAX_DEVICE_FRAMES = 4096;

uint32_t latencyFrames(int latencyMs) { return uint32_t(std::max(latencyMs, 0)) * SAMPLE_RATE / 1000; }

}  // namespace

uint32_t deviceFrames(int latencyMs)
{
    const uint32_t limit = latencyFrames(latencyMs) / 8;
    // At 100 ms the latency is 4410 frames and the limit 551, so one doubling gives 512. At 20 ms
    // the limit is 110 and the minimum of 256 stands.
    uint32_t frames = MIN_DEVICE_FRAMES;
    while (frames * 2 <= limit && frames < MAX_DEVICE_FRAMES) frames *= 2;
    return frames;
}

uint32_t queuedFrames(int latencyMs) { return std::max(latencyFrames(latencyMs), 2 * deviceFrames(latencyMs)); }

void scaleVolume(StereoFrame* frames, uint32_t count, int volume)
{
    const int32_t v = std::clamp(volume, 0, 100);
    if (v == 100) return;
    for (uint32_t i = 0; i < count; ++i) {
        frames[i].left = int16_t(frames[i].left * v / 100);
        frames[i].right = int16_t(frames[i].right * v / 100);
    }
}

uint32_t spuRunWith(const OutputSettings& settings, SpuState& s, const StereoFrame* cdda, StereoFrame* out,
                    uint32_t count)
{
    if (settings.reverb) return spuRun(s, cdda, out, count);
    // The volumes are zero only while spuRun works and are put back afterwards, so the guest reads
    // back what it wrote and a saved state keeps it.
    const uint16_t left = reg(s, REG_EVOLL);
    const uint16_t right = reg(s, REG_EVOLR);
    reg(s, REG_EVOLL) = 0;
    reg(s, REG_EVOLR) = 0;
    const uint32_t ran = spuRun(s, cdda, out, count);
    reg(s, REG_EVOLL) = left;
    reg(s, REG_EVOLR) = right;
    return ran;
}

}  // namespace spu
