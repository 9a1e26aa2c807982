// PNG files of pictures (8-bit RGB, zlib-compressed). The file is written
// beside its final name and renamed over it, so a reader never sees half
// of one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture.h"

namespace kivo::gpu {

// The PNG file as bytes; empty when compression fails.
std::vector<uint8_t> encodePng(const Picture& picture);

// 0 or -1.
int writePng(const std::string& path, const Picture& picture);

}  // namespace kivo::gpu
