// Video memory: 1024 x 512 halfwords, and the pixel format helpers that
// every other module shares.
#pragma once

#include <array>
#include <cstdint>

namespace kivo::gpu {

constexpr int VRAM_WIDTH = 1024;
constexpr int VRAM_HEIGHT = 512;
constexpr int VRAM_PIXELS = VRAM_WIDTH * VRAM_HEIGHT;

constexpr uint16_t MASK_BIT = 0x8000;

// Signed 11-bit field: vertex coordinates and drawing offsets.
constexpr int signExtend11(uint32_t value)
{
    return static_cast<int>((value & 0x7FF) ^ 0x400) - 0x400;
}

// 8-bit channels to a 15-bit pixel by truncation (bit 15 clear).
constexpr uint16_t pack555(uint32_t r8, uint32_t g8, uint32_t b8)
{
    return static_cast<uint16_t>((r8 >> 3) | (g8 >> 3) << 5 | (b8 >> 3) << 10);
}

// A 24-bit colour word (R bits 0-7, G 8-15, B 16-23) to a 15-bit pixel.
constexpr uint16_t colourWordTo555(uint32_t word)
{
    return pack555(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF);
}

// A 5-bit channel expanded to 8 bits for host pictures.
constexpr uint8_t expand5(uint32_t c5)
{
    return static_cast<uint8_t>((c5 << 3) | (c5 >> 2));
}

class Vram {
public:
    Vram() { clear(); }

    void clear() { pixels_.fill(0); }

    // Coordinates wrap at the edges (x modulo 1024, y modulo 512).
    uint16_t at(uint32_t x, uint32_t y) const { return pixels_[index(x, y)]; }
    uint16_t& at(uint32_t x, uint32_t y) { return pixels_[index(x, y)]; }
    // A whole line, for inner loops that keep x in 0..1023 themselves.
    uint16_t* line(uint32_t y) { return &pixels_[(y & (VRAM_HEIGHT - 1)) * VRAM_WIDTH]; }
    const uint16_t* line(uint32_t y) const { return &pixels_[(y & (VRAM_HEIGHT - 1)) * VRAM_WIDTH]; }

    uint16_t* data() { return pixels_.data(); }
    const uint16_t* data() const { return pixels_.data(); }

    static constexpr uint32_t index(uint32_t x, uint32_t y)
    {
        return (y & (VRAM_HEIGHT - 1)) * VRAM_WIDTH + (x & (VRAM_WIDTH - 1));
    }

private:
    std::array<uint16_t, VRAM_PIXELS> pixels_;
};

}  // namespace kivo::gpu
