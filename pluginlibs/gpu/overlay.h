// What the library draws over the guest's picture in the window: the last
// message of GPUdisplayText for a few seconds, an optional frame rate, and
// the picture of GPUshowScreenPic.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "picture.h"

namespace kivo::gpu {

using Clock = std::chrono::steady_clock;

class TextOverlay {
public:
    static constexpr std::chrono::milliseconds MESSAGE_TIME{3000};
    static constexpr size_t MAX_MESSAGE = 200;

    // Replaces the message; it shows until MESSAGE_TIME after now.
    void show(std::string_view text, Clock::time_point now);
    // The message still showing at now, or empty.
    std::string message(Clock::time_point now) const;

    void setShowRate(bool on) { showRate_ = on; }
    bool showsRate() const { return showRate_; }
    // Counts a presented frame; the rate shown is updated once a second.
    void countFrame(Clock::time_point now);

    // A 128 x 96 picture shown in the top right corner; none removes it.
    void setScreenPicture(std::optional<Picture> picture) { screenPicture_ = std::move(picture); }

    // Draws everything that is due onto frame.
    void compose(Picture& frame, Clock::time_point now) const;

private:
    std::string text_;
    Clock::time_point until_{};
    bool showRate_ = false;
    int frames_ = 0;
    Clock::time_point rateStart_{};
    int rate_ = 0;
    std::optional<Picture> screenPicture_;
};

}  // namespace kivo::gpu
