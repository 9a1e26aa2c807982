// The sound card, through SDL2's audio queue: 44100 Hz 16-bit stereo. The
// guest's time drives the sound; when the queue runs far ahead of the card
// (the frame limiter is off), new frames are dropped rather than waited for.
#pragma once

#include <cstdint>
#include <string>

#include "mixer.h"

namespace spu {

class AudioDevice {
public:
    AudioDevice() = default;
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // false (with error() set) when no device can be opened. The latency
    // in milliseconds sizes the card's buffer and the queue.
    bool open(int latencyMs);
    void close();
    bool isOpen() const { return device_ != 0; }
    void queue(const StereoFrame* frames, uint32_t count);
    const std::string& name() const { return name_; }
    const std::string& error() const { return error_; }
    uint32_t dropped() const { return dropped_; }
    // How far the queue may run ahead of the card.
    uint32_t maxQueuedFrames() const { return maxQueued_; }

private:
    uint32_t device_ = 0;
    bool subsystem_ = false;
    std::string name_;
    std::string error_;
    uint32_t dropped_ = 0;
    uint32_t maxQueued_ = 0;
};

}  // namespace spu
