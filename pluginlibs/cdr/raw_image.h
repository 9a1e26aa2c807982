// Single-track images without a description: .iso (2048-byte blocks) and
// raw .bin/.img files, told apart by their contents.
#pragma once

#include <memory>
#include <string>

#include "disc.h"

namespace cdr {

// Throws DiscError when the sector size cannot be recognised.
std::unique_ptr<Disc> loadRawImage(const std::string& path, Warnings& warnings);

}  // namespace cdr
