#include "transfers.h"

#include <algorithm>
#include <array>

namespace kivo::gpu {

namespace {

// count (a multiple of 16) pixels from at: sixteen a store round, which
// the compiler makes whole vector stores with no tail to finish.
void fillSixteens(uint16_t* at, uint32_t count, uint16_t value)
{
    for (uint32_t i = 0; i < count; i += 16) std::fill_n(at + i, 16, value);
}

}  // namespace

// Aligned to a cache line, so that where the linker puts it cannot make its
// short store loops straddle one (which halves the fill rate).
[[gnu::aligned(64)]] void quickFill(Vram& vram, uint32_t colour, uint32_t position, uint32_t size)
{
    const uint32_t x = position & 0x3F0;
    const uint32_t y = (position >> 16) & 0x1FF;
    const uint32_t width = ((size & 0x3FF) + 0xF) & ~0xFu;
    const uint32_t height = (size >> 16) & 0x1FF;
    const uint16_t value = colourWordTo555(colour);
    for (uint32_t row = 0; row < height; ++row) {
        uint16_t* line = vram.line(y + row);
        // x is a multiple of 16 and width too, so the run splits at most
        // once, at the right edge.
        const uint32_t first = std::min(width, VRAM_WIDTH - x);
        fillSixteens(line + x, first, value);
        fillSixteens(line, width - first, value);
    }
}

void copyRect(Vram& vram, const DrawState& state, uint32_t source, uint32_t destination, uint32_t size)
{
    const TransferRect src = TransferRect::fromWords(source, size);
    const TransferRect dst = TransferRect::fromWords(destination, size);
    const uint16_t setMask = state.setMask(), checkMask = state.checkMask();
    std::array<uint16_t, VRAM_WIDTH> row;
    for (uint32_t r = 0; r < src.height; ++r) {
        const uint16_t* from = vram.line(src.y + r);
        for (uint32_t c = 0; c < src.width; ++c) row[c] = from[(src.x + c) & (VRAM_WIDTH - 1)];
        uint16_t* to = vram.line(dst.y + r);
        for (uint32_t c = 0; c < src.width; ++c) {
            uint16_t& pixel = to[(dst.x + c) & (VRAM_WIDTH - 1)];
            if (pixel & checkMask) continue;
            pixel = row[c] | setMask;
        }
    }
}

void Upload::put(Vram& vram, uint16_t setMask, uint16_t checkMask, uint16_t value)
{
    const uint32_t row = next_ / rect_.width, column = next_ % rect_.width;
    ++next_;
    uint16_t& pixel = vram.at(rect_.x + column, rect_.y + row);
    if (pixel & checkMask) return;
    pixel = value | setMask;
}

void Upload::write(Vram& vram, const DrawState& state, uint32_t word)
{
    const uint16_t setMask = state.setMask(), checkMask = state.checkMask();
    put(vram, setMask, checkMask, static_cast<uint16_t>(word));
    if (active()) put(vram, setMask, checkMask, static_cast<uint16_t>(word >> 16));
}

void Upload::restore(const TransferRect& rect, uint32_t position)
{
    rect_ = rect;
    next_ = std::min(position, rect.pixels());
}

void Download::begin(const Vram& vram, const TransferRect& rect)
{
    rect_ = rect;
    const uint32_t total = rect.pixels();
    uint32_t i = 0;
    for (uint32_t r = 0; r < rect.height; ++r) {
        const uint16_t* line = vram.line(rect.y + r);
        for (uint32_t c = 0; c < rect.width; ++c) pixels_[i++] = line[(rect.x + c) & (VRAM_WIDTH - 1)];
    }
    // The pixel after the last one on its row fills an odd count's last word.
    pixels_[total] = vram.at(rect.x + rect.width, rect.y + rect.height - 1);
    count_ = (total + 1) & ~1u;
    next_ = 0;
}

uint32_t Download::read()
{
    const uint32_t word = pixels_[next_] | static_cast<uint32_t>(pixels_[next_ + 1]) << 16;
    next_ += 2;
    return word;
}

void Download::restore(const Vram& vram, const TransferRect& rect, uint32_t position)
{
    begin(vram, rect);
    next_ = std::min(position & ~1u, count_);
}

}  // namespace kivo::gpu
