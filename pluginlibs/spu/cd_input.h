// The CD audio input: decoded XA sectors resampled to 44100 Hz into a FIFO
// that the mixer drains one frame per tick.
#pragma once

#include <cstdint>

#include "plugin_interface.h"

namespace spu {

// About 0.74 s: several sectors even at double speed with 18900 Hz mono.
constexpr uint32_t CD_FIFO_FRAMES = 32768;

// The zigzag resampler of one channel: 37800 Hz in, seven outputs per six inputs.
struct XaChannel {
    int16_t ring[32];
    uint32_t pos;
};

struct CdInput {
    int16_t fifo[CD_FIFO_FRAMES][2];
    uint32_t head;    // oldest frame
    uint32_t count;   // frames queued
    XaChannel left;
    XaChannel right;
    uint32_t phase;   // inputs since the last group of seven outputs, 0..5
};

// Queues one decoded XA sector (37800 or 18900 Hz, mono or stereo); any other
// rate is ignored. A full FIFO drops its oldest frames.
void cdInputPushXa(CdInput& cd, const XaDecoder& sector);
// The next frame, or silence when the FIFO is empty.
void cdInputPop(CdInput& cd, int16_t& left, int16_t& right);
void cdInputClear(CdInput& cd);

}  // namespace spu
