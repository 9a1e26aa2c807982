// An RGB picture with 8-bit channels, as the host shows or stores it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kivo::gpu {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;   // width * height * 3 bytes, rows top to bottom

    Picture() = default;
    Picture(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 0) {}
    uint8_t* pixel(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
    const uint8_t* pixel(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

}  // namespace kivo::gpu
