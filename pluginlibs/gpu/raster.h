// The rasteriser: triangles (quads are two of them), lines and rectangles,
// drawn into VRAM through the per-pixel pipeline and clipped to the drawing
// area. Vertices arrive with the drawing offset applied.
#pragma once

#include <cstdint>

#include "draw_state.h"
#include "vram.h"

namespace kivo::gpu {

struct Vertex {
    int x = 0, y = 0;         // VRAM coordinates, signed 11-bit
    int r = 0, g = 0, b = 0;  // 8-bit colour
    int u = 0, v = 0;         // texture coordinate
};

// How a primitive's pixels are produced.
struct Shading {
    bool textured = false;
    bool raw = false;       // texel used unchanged (textured only)
    bool semi = false;      // semi-transparent
    bool gouraud = false;   // colours interpolated
    bool dither = false;    // the caller applies the per-primitive rule
    uint32_t clut = 0;      // CLUT attribute (textured only)
    // The palette of a 4-bit or 8-bit texture (the CLUT cache's); null:
    // read from VRAM when the primitive starts.
    const uint16_t* palette = nullptr;
};

// Largest spans a triangle edge or a line may have and still be drawn.
constexpr int MAX_SPAN_X = 1023;
constexpr int MAX_SPAN_Y = 511;

constexpr bool withinSpan(int xa, int ya, int xb, int yb)
{
    const int dx = xa > xb ? xa - xb : xb - xa;
    const int dy = ya > yb ? ya - yb : yb - ya;
    return dx <= MAX_SPAN_X && dy <= MAX_SPAN_Y;
}

// How primitives reach their pixels: by spans, where that gives the same
// pixels (see span.h), sixteen pixels at a time where the CPU has AVX2
// (span_wide.h); or for comparisons, triangles by spans of eight pixels
// whatever the CPU has (rectangles then go pixel by pixel), or every
// primitive pixel by pixel.
enum class RasterPath { Spans, NarrowSpans, Pixels };

// Each returns the pixels it covered inside the drawing area (what the
// console spends its time on), drawn or skipped by the mask or a texel.

// Top-left fill rule; nothing is drawn for a degenerate triangle or one
// whose edges exceed the span limits.
int drawTriangle(Vram& vram, const DrawState& state, const Shading& shading, const Vertex& a, const Vertex& b,
                 const Vertex& c, RasterPath path = RasterPath::Spans);

// Both end points drawn; gouraud lines interpolate the colours of a and b.
int drawLine(Vram& vram, const DrawState& state, const Shading& shading, const Vertex& a, const Vertex& b);

// Top-left corner at (x, y) with the offset applied; width and height
// already masked by the command. u, v (texture) start at the corner.
struct Rectangle {
    int x = 0, y = 0, width = 0, height = 0;
    int r = 0, g = 0, b = 0;
    uint32_t u = 0, v = 0;
};
int drawRectangle(Vram& vram, const DrawState& state, const Shading& shading, const Rectangle& rect,
                  RasterPath path = RasterPath::Spans);

}  // namespace kivo::gpu
