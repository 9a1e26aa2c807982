// The library's own settings file, "cdr.cfg" in the working directory.
#pragma once

#include <string>

#include "disc.h"

namespace cdr {

constexpr const char* SETTINGS_FILE = "cdr.cfg";

// The disc image the settings file names (a line "Image = game.cue"; lines
// starting with '#' are comments); empty when there is no file or no image.
std::string settingsImage(Warnings& warnings);

}  // namespace cdr
