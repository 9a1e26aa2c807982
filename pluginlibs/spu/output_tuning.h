// What the output settings do to the sound: the card's buffer and queue
// from the latency, the loudness, and reverb left out of the mix.
#pragma once

#include <cstdint>

#include "mixer.h"
#include "output_settings.h"

namespace spu {

// Frames the card takes per callback: the largest power of two within an
// eighth of the latency, 256 to 4096.
uint32_t deviceFrames(int latencyMs);
// How far the queue may run ahead of the card before frames are dropped:
// the latency, and never less than two callbacks.
uint32_t queuedFrames(int latencyMs);

// Scales the frames by volume percent.
void scaleVolume(StereoFrame* frames, uint32_t count, int volume);

// spuRun with the settings' reverb: off, the reverb unit still runs (it
// writes sound RAM the guest may read and may raise the interrupt) but its
// output volume counts as zero while mixing.
uint32_t spuRunWith(const OutputSettings& settings, SpuState& s, const StereoFrame* cdda, StereoFrame* out,
                    uint32_t count);

}  // namespace spu
