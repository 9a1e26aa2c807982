// Reads the PNG files the desktop writes, for comparing pictures.
#pragma once

#include <cstdint>
#include <vector>

// 8-bit RGB, not interlaced, into rgb (top row first); 0 or -1 for anything
// else or a damaged file.
int pngRead(const char* path, int& width, int& height, std::vector<uint8_t>& rgb);
