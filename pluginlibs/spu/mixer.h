// One tick of the sound processor (1/44100 s): pending keys, noise, the 24
// voices, capture, CD input, reverb and the main volume.
#pragma once

#include <cstdint>

#include "spu_state.h"

namespace spu {

// SPUasync counts CPU clocks (33868800 a second; the host passes twice its
// own cycle count, which advances once per instruction): 768 of them make
// one 44100 Hz tick.
constexpr uint32_t ASYNC_UNITS_PER_TICK = 768;

struct StereoFrame {
    int16_t left;
    int16_t right;
};

// Runs one tick. cdda is the CD audio frame pulled for this tick (added to
// the CD input); the result is the output frame.
StereoFrame spuTick(SpuState& s, StereoFrame cdda);

// Runs up to count ticks, giving in out[i] what spuTick would for cdda[i],
// and stops after a tick that raised the interrupt (for the host to be told
// at once); returns the ticks run. Voices that cannot sound during the run
// are not ticked one by one (see quiet_voices.h), and ticks in which
// nothing at all sounds are run at once.
uint32_t spuRun(SpuState& s, const StereoFrame* cdda, StereoFrame* out, uint32_t count);

// Adds SPUasync units to the remainder; returns how many ticks are due.
uint32_t spuTicksDue(SpuState& s, uint32_t units);

}  // namespace spu
