// The bitmap font of the text overlay: 5 x 7 glyphs in 6 x 8 cells.
#pragma once

#include <cstdint>
#include <string_view>

#include "picture.h"

namespace kivo::gpu {

constexpr int GLYPH_WIDTH = 5;
constexpr int GLYPH_HEIGHT = 7;
constexpr int CELL_WIDTH = 6;
constexpr int CELL_HEIGHT = 8;

// Row bits of a character (bit 4 leftmost); characters outside printable
// ASCII show as '?'.
const uint8_t* glyph(char c);

// Width in pixels of text at a scale.
int textWidth(std::string_view text, int scale);

// Draws text with its top-left corner at (x, y), each font pixel a
// scale x scale block, cut at the picture's edges.
void drawText(Picture& picture, int x, int y, std::string_view text, int scale, const uint8_t colour[3]);

}  // namespace kivo::gpu
