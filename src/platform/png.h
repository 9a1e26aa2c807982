// PNG pictures of the window: 8-bit RGB, written whole.
#pragma once

#include <cstdint>

// rgb holds width * height * 3 bytes, top row first. 0 or -1.
int pngWrite(const char* path, int width, int height, const uint8_t* rgb);
