// The per-pixel pipeline of every drawing primitive: mask check, texel fetch
// (4-bit and 8-bit CLUT, 15-bit direct, texture window), raw or modulated
// texturing, semi-transparency, dithering and the mask bit on write.
// Everything here is inline: the rasteriser instantiates it per primitive
// kind so that inner loops carry no decisions they do not need.
#pragma once

#include <algorithm>
#include <cstdint>

#include "draw_state.h"
#include "vram.h"

namespace kivo::gpu {

enum class TexMode { None, Clut4, Clut8, Direct };

constexpr TexMode texModeOfDepth(uint32_t depth)
{
    return depth == 0 ? TexMode::Clut4 : depth == 1 ? TexMode::Clut8 : TexMode::Direct;
}

// Offsets added to 8-bit channels before the cut to 5 bits, by (y & 3, x & 3).
constexpr int8_t DITHER[4][4] = {
    {-4, +0, -3, +1},
    {+2, -2, +3, -1},
    {-3, +1, -4, +0},
    {+3, -1, +2, -2},
};

// The dithered 5-bit value of every 8-bit channel at every matrix position:
// clamp(c + offset, 0, 255) >> 3.
struct DitherTable {
    uint8_t value[4][4][256];
};
constexpr DitherTable DITHER_TABLE = [] {
    DitherTable t{};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 256; ++c) t.value[y][x][c] = static_cast<uint8_t>(std::clamp(c + DITHER[y][x], 0, 255) >> 3);
    return t;
}();

// What one primitive's pixels share.
struct PixelSetup {
    uint16_t* vram = nullptr;
    uint32_t pageX = 0, pageY = 0;
    const uint16_t* palette = nullptr;   // 256 entries (CLUT textures only)
    uint8_t andU = 0xFF, orU = 0, andV = 0xFF, orV = 0;
    uint32_t semiMode = 0;
    uint16_t setMask = 0, checkMask = 0;

    PixelSetup(Vram& memory, const DrawState& state, const uint16_t* clut = nullptr)
        : vram(memory.data()),
          pageX(state.pageX()),
          pageY(state.pageY()),
          palette(clut),
          andU(state.windowAndU()),
          orU(state.windowOrU()),
          andV(state.windowAndV()),
          orV(state.windowOrV()),
          semiMode(state.semiMode()),
          setMask(state.setMask()),
          checkMask(state.checkMask())
    {
    }
};

template <TexMode tex>
inline uint16_t fetchTexel(const PixelSetup& s, uint32_t u, uint32_t v)
{
    u = (u & s.andU) | s.orU;
    v = (v & s.andV) | s.orV;
    const uint16_t* row = s.vram + (s.pageY + v) * VRAM_WIDTH;   // pageY + v <= 511
    if constexpr (tex == TexMode::Clut4) {
        const uint16_t hw = row[(s.pageX + (u >> 2)) & (VRAM_WIDTH - 1)];
        return s.palette[(hw >> ((u & 3) * 4)) & 0xF];
    } else if constexpr (tex == TexMode::Clut8) {
        const uint16_t hw = row[(s.pageX + (u >> 1)) & (VRAM_WIDTH - 1)];
        return s.palette[(hw >> ((u & 1) * 8)) & 0xFF];
    } else {
        return row[(s.pageX + u) & (VRAM_WIDTH - 1)];
    }
}

// Modulation of a 5-bit texel channel by an 8-bit colour, on the 8-bit
// scale: min(255, (t * c) >> 4), so 0x80 leaves the texel as it is.
struct ModulationTable {
    uint8_t value[256][32];   // [colour][texel]
};
constexpr ModulationTable MODULATION_TABLE = [] {
    ModulationTable t{};
    for (int c = 0; c < 256; ++c)
        for (int texel = 0; texel < 32; ++texel) t.value[c][texel] = static_cast<uint8_t>(std::min(255, (texel * c) >> 4));
    return t;
}();

// One channel of the four semi-transparency modes, on 8-bit values.
inline int blendChannel(int back, int front, uint32_t mode)
{
    switch (mode) {
    case 0: return (back + front) >> 1;
    case 1: return std::min(255, back + front);
    case 2: return std::max(0, back - front);
    default: return std::min(255, back + (front >> 2));
    }
}

// Draws one pixel of a row (dst points into VRAM at (x, y), which the
// caller has clipped to the drawing area). r, g, b are 8-bit colours (the
// modulation colour when textured), u, v texture coordinates before the
// window; dither is the row of the dither table for y & 3.
template <TexMode tex, bool raw, bool semi, bool dither, bool check = true>
inline void shadePixel(const PixelSetup& s, uint16_t& dst, int x, const uint8_t (*ditherRow)[256], int r, int g, int b,
                       uint32_t u, uint32_t v)
{
    if constexpr (check) {
        if (dst & s.checkMask) return;
    }
    int fr, fg, fb;
    bool blend = semi;
    uint16_t mask = s.setMask;
    if constexpr (tex != TexMode::None) {
        const uint16_t texel = fetchTexel<tex>(s, u, v);
        if (texel == 0) return;
        const int tr = texel & 0x1F, tg = (texel >> 5) & 0x1F, tb = (texel >> 10) & 0x1F;
        if constexpr (raw) {
            fr = tr << 3;
            fg = tg << 3;
            fb = tb << 3;
        } else {
            fr = MODULATION_TABLE.value[r][tr];
            fg = MODULATION_TABLE.value[g][tg];
            fb = MODULATION_TABLE.value[b][tb];
        }
        if constexpr (semi) blend = (texel & MASK_BIT) != 0;
        mask |= texel & MASK_BIT;
    } else {
        fr = r;
        fg = g;
        fb = b;
    }
    if (blend) {
        fr = blendChannel((dst & 0x1F) << 3, fr, s.semiMode);
        fg = blendChannel(((dst >> 5) & 0x1F) << 3, fg, s.semiMode);
        fb = blendChannel(((dst >> 10) & 0x1F) << 3, fb, s.semiMode);
    }
    if constexpr (dither) {
        const uint8_t* cut = ditherRow[x & 3];
        dst = static_cast<uint16_t>(cut[fr] | cut[fg] << 5 | cut[fb] << 10 | mask);
    } else {
        dst = static_cast<uint16_t>(pack555(fr, fg, fb) | mask);
    }
}

// The dither table row of a VRAM line.
inline const uint8_t (*ditherRow(int y))[256] { return DITHER_TABLE.value[y & 3]; }

}  // namespace kivo::gpu
