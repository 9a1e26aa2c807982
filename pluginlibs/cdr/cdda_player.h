// CD audio playback: 44100 Hz 16-bit stereo frames from a play position.
#pragma once

#include <cstdint>

#include "disc.h"

namespace cdr {

class AudioPlayer {
public:
    void play(int32_t abs);
    void stop() { playing_ = false; }
    bool playing() const { return playing_; }
    // The sector being played.
    int32_t position() const { return abs_; }
    // Fills up to count frames (left, right), advancing the position; data
    // sectors play as silence and the lead-out stops playback. How many
    // frames were filled.
    int32_t read(const Disc& disc, int16_t* frames, int32_t count);

private:
    bool playing_ = false;
    bool loaded_ = false;
    int32_t abs_ = 0;
    int frame_ = 0;
    cd::RawSector sector_{};
};

}  // namespace cdr
