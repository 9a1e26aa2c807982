// PNG files read back for checking what the library wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;   // 3 bytes per pixel, rows top to bottom
    const uint8_t* pixel(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Decodes any PNG file to 8-bit RGB; false when it cannot be read.
bool readPng(const std::string& path, PngImage& image);
