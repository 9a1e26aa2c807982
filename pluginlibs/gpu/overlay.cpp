/*
 * Draws text and a small picture straight into the pixels of a frame. Callers pass the time in, so
 * message expiry and the frame rate follow from their values and no clock is read here. Composing
 * changes only the frame: an expired message stays stored and is merely left out.
 */
#include "overlay.h"

#include <algorithm>

#include "font.h"

namespace kivo::gpu {
namespace {

// Darkens a band so that text stays readable on any picture.
void shade(Picture& frame, int x0, int y0, int x1, int y1)
{
    // Clipping keeps every pixel access inside the frame; a band wholly outside becomes an empty
    // range.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, frame.width);
    y1 = std::min(y1, frame.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int k = 0; k < 3; ++k) frame.pixel(x, y)[k] /= 3;
}

}  // namespace

void TextOverlay::show(std::string_view text, Clock::time_point now)
{
    text_.assign(text.substr(0, MAX_MESSAGE));
    until_ = now + MESSAGE_TIME;
}

std::string TextOverlay::message(Clock::time_point now) const { return now < until_ ? text_ : std::string(); }

void TextOverlay::countFrame(Clock::time_point now)
{
    ++frames_;
    const auto elapsed = now - rateStart_;
    if (elapsed >= std::chrono::seconds(1)) {
        // Dividing by the real elapsed time keeps the rate right when the call comes late: 90
        // frames in 1.5 s give 60.
        rate_ = static_cast<int>(frames_ * std::chrono::nanoseconds(std::chrono::seconds(1)).count() /
                                 std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
        frames_ = 0;
        rateStart_ = now;
    }
}

void TextOverlay::compose(Picture& frame, Clock::time_point now) const
{
    // Text grows with the picture so that it stays the same size on screen.
    const int scale = std::max(1, frame.height / 240);
    static constexpr uint8_t white[3] = {255, 255, 255};
    static constexpr uint8_t yellow[3] = {255, 230, 80};
    const int lineHeight = CELL_HEIGHT * scale;
    const std::string text = message(now);
    if (!text.empty()) {
        // At least 1, so that a very narrow frame cannot turn a negative count into a huge size_t.
        const int maxChars = std::max(1, (frame.width - 4 * scale) / (CELL_WIDTH * scale));
        const std::string_view shown = std::string_view(text).substr(0, static_cast<size_t>(maxChars));
        const int y = frame.height - lineHeight - 3 * scale;
        shade(frame, 0, y - 2 * scale, textWidth(shown, scale) + 4 * scale, frame.height);
        drawText(frame, 2 * scale, y, shown, scale, white);
    }
    if (showRate_) {
        const std::string rate = std::to_string(rate_) + " fps";
        shade(frame, 0, 0, textWidth(rate, scale) + 4 * scale, lineHeight + 3 * scale);
        drawText(frame, 2 * scale, 2 * scale, rate, scale, yellow);
    }
    if (screenPicture_) {
        const Picture& pic = *screenPicture_;
        // Negative when the picture is wider than the frame; x then starts at -left, so 128
        // columns on a 100-pixel frame skip the first 28.
        const int left = frame.width - pic.width;
        for (int y = 0; y < pic.height && y < frame.height; ++y)
            for (int x = std::max(0, -left); x < pic.width; ++x)
                std::copy_n(pic.pixel(x, y), 3, frame.pixel(left + x, y));
    }
}

}  // namespace kivo::gpu
