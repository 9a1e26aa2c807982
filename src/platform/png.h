// PNG pictures of the window: 8-bit RGB, written whole.
#pragma once

#include <cstdint>
#include <vector>

// rgb holds width * height * 3 bytes, top row first. 0 or -1.
int pngWrite(const char* path, int width, int height, const uint8_t* rgb);
// Reads a PNG written by pngWrite (8-bit RGB, not interlaced) into rgb;
// 0 or -1 for anything else or a damaged file.
int pngRead(const char* path, int& width, int& height, std::vector<uint8_t>& rgb);
