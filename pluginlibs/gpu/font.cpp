/*
 * Draws a string into a Picture as square blocks: each character selects a row of glyph bits, and
 * each set bit becomes pixels of the given colour. Clear bits write nothing, so the picture shows
 * through between the strokes.
 */
#include "font.h"

namespace kivo::gpu {
namespace {

constexpr uint8_t GLYPHS[][GLYPH_HEIGHT] = {
#include "font_glyphs.inc"
};
static_assert(sizeof GLYPHS / sizeof GLYPHS[0] == 0x7F - 0x20);

}  // namespace

const uint8_t* glyph(char c)
{
    // The unsigned cast keeps bytes from 0x80 up from becoming negative; they, control codes and
    // 0x7F fall back to '?', so the index stays within 0 to 94.
    const auto code = static_cast<unsigned char>(c);
    return GLYPHS[(code >= 0x20 && code < 0x7F ? code : '?') - 0x20];
}

// The blank last column counts too: "AB" at scale 2 is 2 * 6 * 2 = 24.
int textWidth(std::string_view text, int scale) { return static_cast<int>(text.size()) * CELL_WIDTH * scale; }

void drawText(Picture& picture, int x, int y, std::string_view text, int scale, const uint8_t colour[3])
{
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* rows = glyph(text[i]);
        const int cellX = x + static_cast<int>(i) * CELL_WIDTH * scale;
        for (int gy = 0; gy < GLYPH_HEIGHT; ++gy) {
            for (int gx = 0; gx < GLYPH_WIDTH; ++gx) {
                if (!((rows[gy] >> (GLYPH_WIDTH - 1 - gx)) & 1)) continue;
                for (int sy = 0; sy < scale; ++sy) {
                    const int py = y + gy * scale + sy;
                    if (py < 0 || py >= picture.height) continue;
                    for (int sx = 0; sx < scale; ++sx) {
                        const int px = cellX + gx * scale + sx;
                        if (px < 0 || px >= picture.width) continue;
                        uint8_t* out = picture.pixel(px, py);
                        out[0] = colour[0];
                        out[1] = colour[1];
                        out[2] = colour[2];
                    }
                }
            }
        }
    }
}

}  // namespace kivo::gpu
