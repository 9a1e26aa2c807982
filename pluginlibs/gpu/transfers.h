// VRAM transfers: quick fill, VRAM-to-VRAM copy, and the CPU-to-VRAM and
// VRAM-to-CPU streams with their parameter masking and wrap-around.
#pragma once

#include <cstdint>
#include <vector>

#include "draw_state.h"
#include "vram.h"

namespace kivo::gpu {

// A transfer rectangle with the masking all three transfer commands share:
// position modulo the VRAM size, sizes 1..1024 and 1..512 (raw 0 = maximum).
struct TransferRect {
    uint32_t x = 0, y = 0, width = 0, height = 0;

    static TransferRect fromWords(uint32_t position, uint32_t size)
    {
        return {position & 0x3FF, (position >> 16) & 0x1FF, ((size - 1) & 0x3FF) + 1, (((size >> 16) - 1) & 0x1FF) + 1};
    }
    uint32_t pixels() const { return width * height; }
    // The command words that give this rectangle back through fromWords.
    uint32_t positionWord() const { return x | y << 16; }
    uint32_t sizeWord() const { return width | height << 16; }
};

// GP0(02h): absolute position, 16-pixel steps, ignores area, offset and mask.
void quickFill(Vram& vram, uint32_t colour, uint32_t position, uint32_t size);

// GP0(80h): row by row, each row read whole before it is written.
void copyRect(Vram& vram, const DrawState& state, uint32_t source, uint32_t destination, uint32_t size);

// GP0(A0h) image data arriving two pixels per word.
class Upload {
public:
    void begin(const TransferRect& rect)
    {
        rect_ = rect;
        next_ = 0;
    }
    void cancel() { next_ = rect_.pixels(); }
    bool active() const { return next_ < rect_.pixels(); }
    // Takes one data word; the upper half of the last word of an odd
    // count is dropped.
    void write(Vram& vram, const DrawState& state, uint32_t word);

    // For save states.
    const TransferRect& rect() const { return rect_; }
    uint32_t position() const { return next_; }
    void restore(const TransferRect& rect, uint32_t position);

private:
    void put(Vram& vram, uint16_t setMask, uint16_t checkMask, uint16_t value);

    TransferRect rect_;
    uint32_t next_ = 0;
};

// GP0(C0h): the rectangle is copied when the command arrives (later
// drawing does not change what is read out) and handed out two pixels per
// word. When the count is odd, the last word's upper half is the pixel
// that follows the last one on its row.
class Download {
public:
    Download() : pixels_(VRAM_PIXELS + 1) {}
    void begin(const Vram& vram, const TransferRect& rect);
    void cancel() { next_ = count_; }
    bool active() const { return next_ < count_; }
    // The next word; only called while active.
    uint32_t read();

    const TransferRect& rect() const { return rect_; }
    uint32_t position() const { return next_; }
    // Re-reads the rectangle from VRAM and continues at position.
    void restore(const Vram& vram, const TransferRect& rect, uint32_t position);

private:
    std::vector<uint16_t> pixels_;
    TransferRect rect_;
    uint32_t count_ = 0;   // pixels to hand out, rounded up to whole words
    uint32_t next_ = 0;
};

}  // namespace kivo::gpu
