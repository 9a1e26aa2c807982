/*
 * Turns VRAM halfwords into 8-bit RGB pictures and averages pictures down or up to another size.
 * displayPicture takes the size from the display state and the pixels from its start position,
 * then decodes row by row in 15-bit or 24-bit form. The functions build new pictures and leave
 * their inputs unchanged.
 */
#include "display.h"

#include <algorithm>

namespace kivo::gpu {
namespace {

void put555(uint8_t* out, uint16_t pixel)
{
    // The lowest five bits go to the first output byte, and bit 15 is ignored.
    out[0] = expand5(pixel & 0x1F);
    out[1] = expand5((pixel >> 5) & 0x1F);
    out[2] = expand5((pixel >> 10) & 0x1F);
}

// Byte b (0..2047) of a VRAM line.
uint8_t lineByte(const uint16_t* line, uint32_t b)
{
    // Positions past the right edge wrap to the start of the same line. Byte 5 is the high half of
    // halfword 2: 5 >> 1 is 2, and the odd bit shifts by 8.
    b &= 2 * VRAM_WIDTH - 1;
    return static_cast<uint8_t>(line[b >> 1] >> ((b & 1) * 8));
}

}  // namespace

int displayedLines(const DisplayState& display)
{
    const int limit = display.pal() ? 288 : 240;
    const int lines = display.y2() - display.y1();
    return lines <= 0 ? 0 : std::min(lines, limit);
}

Picture displayPicture(const Vram& vram, const DisplayState& display)
{
    const int lines = displayedLines(display);
    // An empty range has no height of its own, so the picture gets the full height of the video
    // standard.
    const int fieldLines = lines > 0 ? lines : (display.pal() ? 288 : 240);
    const int height = fieldLines * (display.lines480() ? 2 : 1);
    Picture picture(display.width(), height);
    if (display.disabled || lines == 0) return picture;
    const uint32_t startX = display.startX(), startY = display.startY();
    for (int row = 0; row < height; ++row) {
        const uint16_t* line = vram.line(startY + static_cast<uint32_t>(row));
        uint8_t* out = picture.pixel(0, row);
        if (display.colour24()) {
            const uint32_t byte0 = 2 * startX;
            for (int c = 0; c < picture.width; ++c, out += 3) {
                // Pixels of three bytes straddle halfwords: with startX 0, pixel 1 takes bytes 3
                // to 5, which are the high half of halfword 1 and all of halfword 2.
                const uint32_t b = byte0 + 3 * static_cast<uint32_t>(c);
                out[0] = lineByte(line, b);
                out[1] = lineByte(line, b + 1);
                out[2] = lineByte(line, b + 2);
            }
        } else {
            for (int c = 0; c < picture.width; ++c, out += 3)
                put555(out, line[(startX + static_cast<uint32_t>(c)) & (VRAM_WIDTH - 1)]);
        }
    }
    return picture;
}

Picture vramPicture(const Vram& vram)
{
    Picture picture(VRAM_WIDTH, VRAM_HEIGHT);
    uint8_t* out = picture.rgb.data();
    for (int i = 0; i < VRAM_PIXELS; ++i, out += 3) put555(out, vram.data()[i]);
    return picture;
}

Picture scalePicture(const Picture& source, int width, int height)
{
    Picture target(width, height);
    // With an empty source the ranges below would still ask for pixel (0, 0).
    if (source.width <= 0 || source.height <= 0) return target;
    for (int ty = 0; ty < height; ++ty) {
        const int y0 = ty * source.height / height;
        // Shrinking 240 rows to 96, target row 1 averages source rows 2 to 4. When enlarging, both
        // bounds can be equal, so at least one row is kept and n below is never zero.
        const int y1 = std::max(y0 + 1, (ty + 1) * source.height / height);
        for (int tx = 0; tx < width; ++tx) {
            const int x0 = tx * source.width / width;
            const int x1 = std::max(x0 + 1, (tx + 1) * source.width / width);
            uint32_t sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int k = 0; k < 3; ++k) sum[k] += source.pixel(x, y)[k];
            const uint32_t n = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            for (int k = 0; k < 3; ++k) target.pixel(tx, ty)[k] = static_cast<uint8_t>(sum[k] / n);
        }
    }
    return target;
}

}  // namespace kivo::gpu
