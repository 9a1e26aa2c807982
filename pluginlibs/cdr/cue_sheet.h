// Cue sheets (.cue) with BINARY, MOTOROLA and WAVE files.
#pragma once

#include <memory>
#include <string>

#include "disc.h"

namespace cdr {

// Parses the cue sheet and lays its tracks out on the disc; the files it
// names are taken relative to its folder. Throws DiscError naming the line.
std::unique_ptr<Disc> loadCueSheet(const std::string& path, Warnings& warnings);

}  // namespace cdr
