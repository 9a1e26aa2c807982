// Paces presented frames. The options of GPUsetframelimit (the number pad
// keys of the front end):
//
//   0  off: frames as fast as the machine runs
//   1  the game's own rate: 60 frames per second NTSC, 50 PAL
//   2  60 frames per second
//   3  50 frames per second
//   4  half the game's rate (slow motion)
//   5  twice the game's rate
//   6  four times the game's rate
//   7  back to the option of the settings file
//
// Only frames shown in a window are paced: a headless run never waits.
#pragma once

#include <cstdint>
#include <string>

#include "overlay.h"

namespace kivo::gpu {

constexpr uint32_t FRAME_LIMIT_OPTIONS = 8;
constexpr uint32_t FRAME_LIMIT_FROM_SETTINGS = 7;

// Frames per second of an option 0-6 for a game running at refreshRate;
// 0 for no limit.
double frameLimitRate(uint32_t option, int refreshRate);
// "Frame limit: 60 fps" and the like.
std::string frameLimitDescription(uint32_t option, int refreshRate);

class FrameLimiter {
public:
    void setOption(uint32_t option) { option_ = option; restart_ = true; }
    uint32_t option() const { return option_; }
    // The time the next frame is due, given the frame just finished; a
    // limiter that fell more than a frame behind starts again from now.
    Clock::time_point nextFrame(Clock::time_point now, int refreshRate);
    // Waits until the next frame is due.
    void wait(int refreshRate);

private:
    uint32_t option_ = 1;
    bool restart_ = true;
    Clock::time_point due_{};
};

}  // namespace kivo::gpu
