// PNG pictures: 8-bit RGB, zlib-compressed. The front end's window pictures
// and the GPU library's screenshots both come from here, so the library
// links this and the file writes, not the core.
#pragma once

#include <cstdint>
#include <vector>

// rgb holds width * height * 3 bytes, top row first. The file's bytes;
// empty for a picture without pixels or when compression fails.
std::vector<uint8_t> pngEncode(int width, int height, const uint8_t* rgb);

// Written beside its final name and renamed over it, so a reader never
// sees half of one. 0 or -1.
int pngWrite(const char* path, int width, int height, const uint8_t* rgb);
