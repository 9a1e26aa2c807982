/*
 * Turns an option into a rate and sleeps until each frame is due. due_ advances by whole periods
 * rather than from the wake-up time, so small delays don't add up.
 */
#include "frame_limiter.h"

#include <thread>

namespace kivo::gpu {

double frameLimitRate(uint32_t option, int refreshRate)
{
    switch (option) {
    case 1: return refreshRate;
    case 2: return 60;
    case 3: return 50;
    case 4: return refreshRate / 2.0;
    case 5: return refreshRate * 2.0;
    case 6: return refreshRate * 4.0;
    default: return 0;
    }
}

std::string frameLimitDescription(uint32_t option, int refreshRate)
{
    const double rate = frameLimitRate(option, refreshRate);
    if (rate <= 0) return "Frame limit: off";
    return "Frame limit: " + std::to_string(static_cast<int>(rate)) + " fps";
}

Clock::time_point FrameLimiter::nextFrame(Clock::time_point now, int refreshRate)
{
    const double rate = frameLimitRate(option_, refreshRate);
    if (rate <= 0) {
        // due_ goes stale while frames run unlimited, so the next limited frame has to begin a new
        // schedule.
        restart_ = true;
        return now;
    }
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    // At 50 fps the period is 20 ms: a frame 15 ms past due_ waits 5 ms, one 25 ms past it
    // restarts and waits 20.
    if (restart_ || now - due_ > period) {
        restart_ = false;
        due_ = now;
    }
    due_ += period;
    return due_;
}

void FrameLimiter::wait(int refreshRate)
{
    const Clock::time_point now = Clock::now();
    const Clock::time_point due = nextFrame(now, refreshRate);
    if (due > now) std::this_thread::sleep_until(due);
}

}  // namespace kivo::gpu
