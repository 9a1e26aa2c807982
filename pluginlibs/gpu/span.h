// Spans of one row shaded eight pixels at a time: the per-pixel pipeline of
// pixel.h (mask check, modulation, semi-transparency, dithering, mask bit)
// on SSE2 lanes, for primitives whose texels have all been read before the
// span is written (their texture page and CLUT lie outside what they
// draw). Where SSE2 is missing there are no span shaders, and the
// rasteriser keeps to the pixel-by-pixel pipeline.
#pragma once

#include <cstdint>

#include "draw_state.h"
#include "vram.h"

namespace kivo::gpu {

#if defined(__SSE2__)
constexpr bool SPAN_SHADERS = true;
#else
constexpr bool SPAN_SHADERS = false;
#endif

// Longest span a primitive has (a triangle at most 1024 columns), a multiple of eight.
constexpr int MAX_SPAN = 1024;

// What every span of one primitive shares.
struct SpanSetup {
    const uint16_t* vramEnd = nullptr;   // groups of eight stay below it
    uint32_t semiMode = 0;
    uint16_t setMask = 0, checkMask = 0;

    SpanSetup(const Vram& vram, const DrawState& state)
        : vramEnd(vram.data() + VRAM_PIXELS),
          semiMode(state.semiMode()),
          setMask(state.setMask()),
          checkMask(state.checkMask())
    {
    }
};

// The colour of a span: flat 8-bit channels, or for gouraud shading the
// 32.32 values at its first pixel and their steps to the right.
struct SpanColours {
    int r = 0, g = 0, b = 0;
    int64_t startR = 0, startG = 0, startB = 0;
    int64_t stepR = 0, stepG = 0, stepB = 0;
};

// Shades count pixels from dst (at column x of VRAM line y). texels holds
// the count texels of a textured primitive (0 for transparent ones) and
// whatever values up to the next multiple of eight.
using SpanShader = void (*)(const SpanSetup& setup, uint16_t* dst, const uint16_t* texels, int count, int x, int y,
                            const SpanColours& colours);

// The shader of one kind of primitive; null without SSE2. raw and dither
// have the meaning of Shading; a raw texture ignores the colour.
SpanShader spanShader(bool textured, bool raw, bool semi, bool dither, bool gouraud);

}  // namespace kivo::gpu
