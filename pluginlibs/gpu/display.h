// The picture a user sees: the display area of the current mode read from
// VRAM (15-bit or 24-bit), the whole VRAM as a picture, and the save-state
// thumbnail.
#pragma once

#include <cstdint>

#include "display_state.h"
#include "picture.h"
#include "vram.h"

namespace kivo::gpu {

// Lines of one field shown by the vertical range: Y2 - Y1 limited to the
// standard's 240 / 288; 0 when the range is empty (the picture is black).
int displayedLines(const DisplayState& display);

// Nominal width of the mode by lines per field (doubled in 480-line
// mode); black when the display is off or the range is empty.
Picture displayPicture(const Vram& vram, const DisplayState& display);

// All 1024 x 512 halfwords as 15-bit colours.
Picture vramPicture(const Vram& vram);

// The picture scaled to width x height, each target pixel the average of
// the source pixels it covers.
Picture scalePicture(const Picture& source, int width, int height);

}  // namespace kivo::gpu
