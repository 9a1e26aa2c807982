#include "raster.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "clut_cache.h"
#include "pixel.h"
#include "span.h"
#include "sprite.h"
#include "texels.h"

namespace kivo::gpu {
namespace {

// Untextured gouraud triangles narrower than this go pixel by pixel.
constexpr int MIN_UNTEXTURED_SPAN = 16;

// Integer divisions rounding towards minus and plus infinity (b > 0).
constexpr int64_t floorDiv(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }
constexpr int64_t ceilDiv(int64_t a, int64_t b) { return a / b + (a % b > 0 ? 1 : 0); }

// Runs f with compile-time constants for the runtime choices.
template <typename F>
void withTexMode(TexMode mode, F&& f)
{
    switch (mode) {
    case TexMode::None: f(std::integral_constant<TexMode, TexMode::None>{}); break;
    case TexMode::Clut4: f(std::integral_constant<TexMode, TexMode::Clut4>{}); break;
    case TexMode::Clut8: f(std::integral_constant<TexMode, TexMode::Clut8>{}); break;
    case TexMode::Direct: f(std::integral_constant<TexMode, TexMode::Direct>{}); break;
    }
}

template <typename F>
void withBool(bool value, F&& f)
{
    if (value) {
        f(std::true_type{});
    } else {
        f(std::false_type{});
    }
}

TexMode texModeOf(const DrawState& state, const Shading& shading)
{
    return shading.textured ? texModeOfDepth(state.textureDepth()) : TexMode::None;
}

// The palette a primitive uses: the one it was given, or its CLUT as VRAM
// holds it now (copied into own).
const uint16_t* paletteOf(const Vram& vram, const Shading& shading, TexMode mode, uint16_t* own)
{
    if (shading.palette || (mode != TexMode::Clut4 && mode != TexMode::Clut8)) return shading.palette;
    readPalette(vram, shading.clut, mode, own);
    return own;
}

// ---------------------------------------------------------------------------
// Triangles

// An attribute interpolated across a triangle as the console does it: the
// steps along x and y carry 12 fraction bits, cut towards zero from the
// exact gradients, and the value at the top vertex is the vertex's own plus
// half a unit, so pixels get the nearest value rather than the one below.
// Over at most 1023 + 511 steps the cut steps lose less than 0.375, so
// values stay within the vertices' range. Kept in 32.32 fixed point (the
// 12-bit fractions scaled up exactly) for the raster loops.
struct Attribute {
    int64_t base = 0, stepX = 0, stepY = 0;

    // The value dx columns and dy rows from the corner.
    int64_t at(int64_t dx, int64_t dy) const { return base + dy * stepY + dx * stepX; }
};

constexpr int ATTRIBUTE_FRACTION_BITS = 12;
constexpr int64_t FRACTION_TO_32 = int64_t{1} << (32 - ATTRIBUTE_FRACTION_BITS);

struct Edge {
    int x, y;    // start point
    int dx, dy;  // towards the end point
};

// One edge's bound on the columns of successive rows, walked exactly: an
// edge going up (dy < 0) gives the first column inside, x >= x0 +
// ceil(-dx (y - y0) / -dy); one going down the first column past the
// inside, x < x0 + ceil(dx (y - y0) / dy). The quotient and remainder move
// by whole rows, so no division is needed after the first row. Spans are
// at most 1023 columns by 511 rows, so every value fits 32 bits.
struct EdgeBound {
    bool lower = true;
    int x0 = INT32_MIN / 2;
    int q = 0, rem = 0, den = 1, qa = 0, ra = 0;   // as left, a bound that never binds

    void start(const Edge& e, int y)
    {
        lower = e.dy < 0;
        const int64_t slope = lower ? -e.dx : e.dx;
        const int64_t d = lower ? -e.dy : e.dy;
        const int64_t num = slope * (y - e.y);
        const int64_t quotient = ceilDiv(num, d);
        const int64_t step = floorDiv(slope, d);
        q = static_cast<int>(quotient);
        rem = static_cast<int>(quotient * d - num);   // 0 <= rem < den
        den = static_cast<int>(d);
        qa = static_cast<int>(step);
        ra = static_cast<int>(slope - step * d);   // 0 <= ra < den
        x0 = e.x;
    }
    int bound() const { return x0 + q; }
    // The row's limits narrowed by this edge.
    void limit(int& left, int& right) const
    {
        const int b = bound();
        left = lower ? std::max(left, b) : left;
        right = lower ? right : std::min(right, b);
    }
    void nextRow()
    {
        q += qa;
        rem -= ra;
        if (rem < 0) {
            ++q;
            rem += den;
        }
    }
};

struct Triangle {
    const Vertex* v[3];
    int64_t area;                  // twice the area, positive
    int minX, minY, maxY;          // bounding box (maxY exclusive)
    int rowBegin, rowEnd;          // rows after clipping
    int clipLeft, clipRight;       // columns after clipping (right exclusive)
    Edge edges[3];

    int top;                       // index in v of the vertex the attributes start from

    Attribute attribute(int a0, int a1, int a2) const
    {
        const Vertex &p0 = *v[0], &p1 = *v[1], &p2 = *v[2];
        const int64_t nx = int64_t{a1 - a0} * (p2.y - p0.y) - int64_t{a2 - a0} * (p1.y - p0.y);
        const int64_t ny = int64_t{a2 - a0} * (p1.x - p0.x) - int64_t{a1 - a0} * (p2.x - p0.x);
        const int64_t stepX = nx * (int64_t{1} << ATTRIBUTE_FRACTION_BITS) / area;
        const int64_t stepY = ny * (int64_t{1} << ATTRIBUTE_FRACTION_BITS) / area;
        const int values[3] = {a0, a1, a2};
        const Vertex& start = *v[top];
        const int64_t corner = int64_t{values[top]} * (int64_t{1} << ATTRIBUTE_FRACTION_BITS) +
                               (int64_t{1} << (ATTRIBUTE_FRACTION_BITS - 1)) + int64_t{minX - start.x} * stepX +
                               int64_t{minY - start.y} * stepY;
        return {corner * FRACTION_TO_32, stepX * FRACTION_TO_32, stepY * FRACTION_TO_32};
    }
};

// Walks the rows of a triangle, calling row(y, left, right) for each
// non-empty span [left, right) after clipping; the pixels it covers.
template <typename Row>
int walkRows(const Triangle& t, Row&& row)
{
    int pixels = 0;
    // Three locals rather than an array, so that they live in registers;
    // a horizontal edge only limits the rows, and keeps a bound that never binds.
    EdgeBound b0, b1, b2;
    if (t.edges[0].dy != 0) b0.start(t.edges[0], t.rowBegin);
    if (t.edges[1].dy != 0) b1.start(t.edges[1], t.rowBegin);
    if (t.edges[2].dy != 0) b2.start(t.edges[2], t.rowBegin);
    for (int y = t.rowBegin; y < t.rowEnd; ++y) {
        int left = t.clipLeft, right = t.clipRight;
        b0.limit(left, right);
        b1.limit(left, right);
        b2.limit(left, right);
        b0.nextRow();
        b1.nextRow();
        b2.nextRow();
        if (left < right) {
            row(y, left, right);
            pixels += right - left;
        }
    }
    return pixels;
}

// Interpolated colours stay within the vertices' range (see Attribute);
// the mask only keeps table lookups in bounds whatever the input.
inline int channel(int64_t value) { return static_cast<int>(value >> 32) & 0xFF; }

// The setup is taken by value: a local copy cannot be aliased by the
// pixel stores, so its fields stay in registers.
template <TexMode tex, bool raw, bool semi, bool dither, bool gouraud, bool check>
int fillTriangle(const PixelSetup s, const Triangle& t)
{
    const Vertex &p0 = *t.v[0], &p1 = *t.v[1], &p2 = *t.v[2];
    Attribute ar, ag, ab, au, av;
    if constexpr (gouraud) {
        ar = t.attribute(p0.r, p1.r, p2.r);
        ag = t.attribute(p0.g, p1.g, p2.g);
        ab = t.attribute(p0.b, p1.b, p2.b);
    }
    if constexpr (tex != TexMode::None) {
        au = t.attribute(p0.u, p1.u, p2.u);
        av = t.attribute(p0.v, p1.v, p2.v);
    }
    const int flatR = p0.r, flatG = p0.g, flatB = p0.b;
    return walkRows(t, [&](int y, int left, int right) {
        const int64_t dy = y - t.minY, dx = left - t.minX;
        int64_t r = 0, g = 0, b = 0, u = 0, v = 0;
        if constexpr (gouraud) {
            r = ar.at(dx, dy);
            g = ag.at(dx, dy);
            b = ab.at(dx, dy);
        }
        if constexpr (tex != TexMode::None) {
            u = au.at(dx, dy);
            v = av.at(dx, dy);
        }
        uint16_t* line = s.vram + y * VRAM_WIDTH;
        const auto cut = ditherRow(y);
        for (int x = left; x < right; ++x) {
            if constexpr (gouraud) {
                shadePixel<tex, raw, semi, dither, check>(s, line[x], x, cut, channel(r), channel(g), channel(b),
                                                   static_cast<uint32_t>(u >> 32) & 0xFF,
                                                   static_cast<uint32_t>(v >> 32) & 0xFF);
                r += ar.stepX;
                g += ag.stepX;
                b += ab.stepX;
            } else {
                shadePixel<tex, raw, semi, dither, check>(s, line[x], x, cut, flatR, flatG, flatB,
                                                   static_cast<uint32_t>(u >> 32) & 0xFF,
                                                   static_cast<uint32_t>(v >> 32) & 0xFF);
            }
            if constexpr (tex != TexMode::None) {
                u += au.stepX;
                v += av.stepX;
            }
        }
    });
}

// The same pixels a span at a time: a row's texels first, then the row
// through its span shader. Only for triangles that cannot draw over their
// own texture page or CLUT, so reading a row's texels early changes nothing.
// gouraud is false for a raw texture, which takes no colour from the
// vertices; rowsFlat for gouraud colours that do not change along the
// rows, which are then flat on each of them. colour holds the colours'
// attributes for either.
#if defined(__SSE2__)
template <TexMode tex, bool plain, bool raw, bool semi, bool dither, bool gouraud>
int fillTriangleSpans(const PixelSetup& s, const SpanSetup span, const Triangle& t, const Attribute (&colour)[3],
                      bool rowsFlat)
{
    constexpr bool textured = tex != TexMode::None;
    const Vertex &p0 = *t.v[0], &p1 = *t.v[1], &p2 = *t.v[2];
    const Attribute &ar = colour[0], &ag = colour[1], &ab = colour[2];
    Attribute au, av;
    SpanColours colours;
    colours.r = p0.r;
    colours.g = p0.g;
    colours.b = p0.b;
    if constexpr (gouraud) {
        colours.stepR = LaneSteps(ar.stepX);
        colours.stepG = LaneSteps(ag.stepX);
        colours.stepB = LaneSteps(ab.stepX);
    }
    if constexpr (textured) {
        au = t.attribute(p0.u, p1.u, p2.u);
        av = t.attribute(p0.v, p1.v, p2.v);
    }
    const TexelSource<textured ? tex : TexMode::Direct, plain> source(s, au.stepX, av.stepX);
    alignas(16) uint16_t texels[MAX_SPAN];
    return walkRows(t, [&](int y, int left, int right) {
        const int64_t dy = y - t.minY, dx = left - t.minX;
        if (gouraud || rowsFlat) {
            colours.startR = ar.at(dx, dy);
            colours.startG = ag.at(dx, dy);
            colours.startB = ab.at(dx, dy);
            if (rowsFlat) {
                colours.r = channel(colours.startR);
                colours.g = channel(colours.startG);
                colours.b = channel(colours.startB);
            }
        }
        const int count = right - left;
        if constexpr (textured) {
            source.row(texels, count, au.at(dx, dy), av.at(dx, dy));
        }
        shadeSpan<textured, raw, semi, dither, gouraud>(span, s.vram + y * VRAM_WIDTH + left,
                                                         textured ? texels : nullptr, count, left, y, colours);
    });
}
#endif

// ---------------------------------------------------------------------------
// Lines

// Step i of n of a gouraud line's channel from c0 to c1: the exact value
// rounded down, as across polygons, whichever way the colour runs.
int ramp(int c0, int c1, int i, int n) { return c0 + static_cast<int>(floorDiv(int64_t{c1 - c0} * i, n)); }

template <bool semi, bool dither>
int plotLine(const PixelSetup s, const DrawState& state, bool gouraud, const Vertex& a, const Vertex& b)
{
    const int left = state.areaLeft(), right = state.areaRight();
    const int top = state.areaTop(), bottom = state.areaBottom();
    auto plot = [&](int x, int y, int r, int g, int bl) {
        if (x < left || x > right || y < top || y > bottom) return;
        shadePixel<TexMode::None, false, semi, dither>(s, s.vram[y * VRAM_WIDTH + x], x, ditherRow(y), r, g, bl, 0, 0);
    };
    const int dx = b.x - a.x, dy = b.y - a.y;
    const int n = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    if (n == 0) {
        plot(a.x, a.y, a.r, a.g, a.b);
        return 1;
    }
    for (int i = 0; i <= n; ++i) {
        // Half-up rounding of the minor axis: floor((2*d*i + n) / (2n)).
        const int x = a.x + static_cast<int>(floorDiv(int64_t{2} * dx * i + n, int64_t{2} * n));
        const int y = a.y + static_cast<int>(floorDiv(int64_t{2} * dy * i + n, int64_t{2} * n));
        if (gouraud) {
            plot(x, y, ramp(a.r, b.r, i, n), ramp(a.g, b.g, i, n), ramp(a.b, b.b, i, n));
        } else {
            plot(x, y, a.r, a.g, a.b);
        }
    }
    return n + 1;
}

// ---------------------------------------------------------------------------
// Rectangles

// What a rectangle covers after clipping (bounds inclusive), and its
// texture coordinates, which step by one (or minus one when flipped). The
// console reads texels in pairs from an even u; flipped, each pair goes out
// last texel first, so a row starts at the odd texel of U's pair.
struct RectangleArea {
    int left, right, top, bottom;
    int du, dv;
    uint32_t firstU;

    RectangleArea(const DrawState& state, const Rectangle& rect)
        : left(std::max(rect.x, state.areaLeft())),
          right(std::min(rect.x + rect.width - 1, state.areaRight())),
          top(std::max(rect.y, state.areaTop())),
          bottom(std::min(rect.y + rect.height - 1, state.areaBottom())),
          du(state.flipX() ? -1 : 1),
          dv(state.flipY() ? -1 : 1),
          firstU(state.flipX() ? rect.u | 1 : rect.u)
    {
    }
    bool empty() const { return left > right || top > bottom; }
    // The coordinates at the left end of row y.
    uint32_t u(const Rectangle& rect) const
    {
        return static_cast<uint32_t>(static_cast<int>(firstU) + du * (left - rect.x)) & 0xFF;
    }
    uint32_t v(const Rectangle& rect, int y) const
    {
        return static_cast<uint32_t>(static_cast<int>(rect.v) + dv * (y - rect.y)) & 0xFF;
    }
    uint32_t nextU(uint32_t u) const { return (u + static_cast<uint32_t>(du)) & 0xFF; }
};

template <TexMode tex, bool raw, bool semi>
void fillRectangle(const PixelSetup s, const RectangleArea& area, const Rectangle& rect)
{
    for (int y = area.top; y <= area.bottom; ++y) {
        const uint32_t v = area.v(rect, y);
        uint32_t u = area.u(rect);
        uint16_t* line = s.vram + y * VRAM_WIDTH;
        for (int x = area.left; x <= area.right; ++x) {
            shadePixel<tex, raw, semi, false>(s, line[x], x, nullptr, rect.r, rect.g, rect.b, u, v);
            u = area.nextU(u);
        }
    }
}

// Rectangles a row at a time through the span shader, under the same
// condition as triangles.
#if defined(__SSE2__)
SpanColours flatColours(const Rectangle& rect)
{
    SpanColours colours;
    colours.r = rect.r;
    colours.g = rect.g;
    colours.b = rect.b;
    return colours;
}

template <TexMode tex, bool plain, bool raw, bool semi>
void fillRectangleSpans(const PixelSetup& s, const SpanSetup span, const RectangleArea& area, const Rectangle& rect)
{
    constexpr bool textured = tex != TexMode::None;
    const SpanColours colours = flatColours(rect);
    const TexelSource<textured ? tex : TexMode::Direct, plain> source(s);
    alignas(16) uint16_t texels[MAX_SPAN];
    const int count = area.right - area.left + 1;
    for (int y = area.top; y <= area.bottom; ++y) {
        if constexpr (textured) {
            const uint32_t v = area.v(rect, y);
            uint32_t u = area.u(rect);
            for (int i = 0; i < count; ++i) {
                texels[i] = source.at(u, v);
                u = area.nextU(u);
            }
            std::fill(texels + count, texels + ((count + 7) & ~7), uint16_t{0});
        }
        shadeSpan<textured, raw, semi, false, false>(span, s.vram + y * VRAM_WIDTH + area.left,
                                                     textured ? texels : nullptr, count, area.left, y, colours);
    }
}

// The same for a plain 4-bit page, its rows' texels eight at a time by
// byte shuffles; groups that wrap at the page's u 255 or 0, or whose load
// would pass the end of VRAM, are read texel by texel. Taken by value and
// kept in locals, which the pixel stores cannot alias.
template <bool raw, bool semi>
[[gnu::target("ssse3")]] void fillClut4Rectangle(const PixelSetup s, const SpanSetup span, const RectangleArea area,
                                                 const Rectangle rect)
{
    const SpanColours colours = flatColours(rect);
    const TexelSource<TexMode::Clut4, true> source(s);
    const Clut4Shuffle shuffle(s.palette);
    const auto* page = reinterpret_cast<const uint8_t*>(s.vram + s.pageY * VRAM_WIDTH) + s.pageX * 2;
    const auto* end = reinterpret_cast<const uint8_t*>(s.vram + VRAM_PIXELS);
    const bool flipped = area.du < 0;
    const uint32_t du = static_cast<uint32_t>(area.du), dv = static_cast<uint32_t>(area.dv), firstU = area.u(rect);
    alignas(16) uint16_t texels[MAX_SPAN];
    const int count = area.right - area.left + 1;
    uint16_t* dst = s.vram + area.top * VRAM_WIDTH + area.left;
    uint32_t v = area.v(rect, area.top);
    for (int y = area.top; y <= area.bottom; ++y, dst += VRAM_WIDTH, v = (v + dv) & 0xFF) {
        const uint8_t* line = page + v * (VRAM_WIDTH * 2);
        uint32_t u = firstU;
        for (int i = 0; i < count; i += 8) {
            const int n = std::min(8, count - i);
            if (Clut4Shuffle::fits(line, end, u, n, flipped)) {
                shuffle.group(line, u, flipped, texels + i);
            } else {
                for (int k = 0; k < 8; ++k)
                    texels[i + k] = k < n ? source.at((u + du * static_cast<uint32_t>(k)) & 0xFF, v) : 0;
            }
            u = (u + du * 8) & 0xFF;
        }
        shadeSpan<true, raw, semi, false, false>(span, dst, texels, count, area.left, y, colours);
    }
}

// An untextured rectangle blended by mode 0, (B + F) / 2. Undithered, its
// 5-bit channels come out as (8b + f) >> 4, which is (b + (f >> 3)) >> 1
// (f's low three bits cannot carry past the halving): the average of two
// 15-bit pixels channel by channel, (x & y) + (((x ^ y) & 0x7BDE) >> 1),
// taken on the packed pixels.
void fillAveragedRectangle(const PixelSetup s, const RectangleArea area, const Rectangle rect)
{
    const uint16_t front = pack555(static_cast<uint32_t>(rect.r), static_cast<uint32_t>(rect.g),
                                   static_cast<uint32_t>(rect.b));
    const uint16_t setMask = s.setMask, checkMask = s.checkMask;
    auto blend = [&](uint16_t back) {
        if (back & checkMask) return back;
        return static_cast<uint16_t>(((back & front) + (((back ^ front) & 0x7BDE) >> 1)) | setMask);
    };
    const __m128i fronts = _mm_set1_epi16(static_cast<int16_t>(front));
    const __m128i low = _mm_set1_epi16(0x7BDE);
    const __m128i sets = _mm_set1_epi16(static_cast<int16_t>(setMask));
    const __m128i checks = _mm_set1_epi16(static_cast<int16_t>(checkMask));
    const int count = area.right - area.left + 1;
    uint16_t* dst = s.vram + area.top * VRAM_WIDTH + area.left;
    for (int y = area.top; y <= area.bottom; ++y, dst += VRAM_WIDTH) {
        int i = 0;
        for (; i + 8 <= count; i += 8) {
            auto* at = reinterpret_cast<__m128i*>(dst + i);
            const __m128i back = _mm_loadu_si128(at);
            const __m128i average =
                _mm_add_epi16(_mm_and_si128(back, fronts),
                              _mm_srli_epi16(_mm_and_si128(_mm_xor_si128(back, fronts), low), 1));
            const __m128i keep = _mm_srai_epi16(_mm_and_si128(back, checks), 15);
            _mm_storeu_si128(at, span_detail::select(keep, back, _mm_or_si128(average, sets)));
        }
        for (; i < count; ++i) dst[i] = blend(dst[i]);
    }
}
#endif

// The span fillers with compile-time texture modes and page kinds.
template <typename F>
void withPage(const PixelSetup& s, TexMode mode, F&& f)
{
    withTexMode(mode, [&](auto tex) {
        if constexpr (tex.value == TexMode::None) {
            f(tex, std::false_type{});
        } else {
            withBool(plainPage(s, mode), [&](auto plain) { f(tex, plain); });
        }
    });
}

}  // namespace

int drawTriangle(Vram& vram, const DrawState& state, const Shading& shading, const Vertex& a, const Vertex& b,
                 const Vertex& c, RasterPath path)
{
    if (!withinSpan(a.x, a.y, b.x, b.y) || !withinSpan(b.x, b.y, c.x, c.y) || !withinSpan(a.x, a.y, c.x, c.y))
        return 0;
    Triangle t;
    t.area = int64_t{b.x - a.x} * (c.y - a.y) - int64_t{b.y - a.y} * (c.x - a.x);
    if (t.area == 0) return 0;
    t.v[0] = &a;
    t.v[1] = &b;
    t.v[2] = &c;
    if (t.area < 0) {
        std::swap(t.v[1], t.v[2]);
        t.area = -t.area;
    }
    t.top = 0;
    for (int i = 1; i < 3; ++i)
        if (t.v[i]->y < t.v[t.top]->y || (t.v[i]->y == t.v[t.top]->y && t.v[i]->x < t.v[t.top]->x)) t.top = i;
    t.minX = std::min({a.x, b.x, c.x});
    t.minY = std::min({a.y, b.y, c.y});
    t.maxY = std::max({a.y, b.y, c.y});
    t.rowBegin = std::max(t.minY, state.areaTop());
    t.rowEnd = std::min(t.maxY, state.areaBottom() + 1);
    t.clipLeft = std::max(t.minX, state.areaLeft());
    t.clipRight = std::min(std::max({a.x, b.x, c.x}), state.areaRight() + 1);
    if (t.rowBegin >= t.rowEnd || t.clipLeft >= t.clipRight) return 0;
    for (int i = 0; i < 3; ++i) {
        const Vertex &p = *t.v[i], &q = *t.v[(i + 1) % 3];
        t.edges[i] = {p.x, p.y, q.x - p.x, q.y - p.y};
    }
    const TexMode mode = texModeOf(state, shading);
    uint16_t own[256];
    const PixelSetup setup(vram, state, paletteOf(vram, shading, mode, own));
    // An opaque untextured triangle goes pixel by pixel when its colour is
    // flat (a plain fill) or its rows are short (over before a group of
    // eight pays for its setup).
    const bool plainFill = mode == TexMode::None && !shading.semi &&
                           (!shading.gouraud || t.clipRight - t.clipLeft < MIN_UNTEXTURED_SPAN);
    if (SPAN_SHADERS && path == RasterPath::Spans && !plainFill &&
        !drawsOverItsTexture(setup, mode, t.clipLeft, t.clipRight, t.rowBegin, t.rowEnd)) {
        int pixels = 0;
#if defined(__SSE2__)
        const bool raw = mode != TexMode::None && shading.raw;
        Attribute colour[3];
        bool rowsFlat = false;
        if (shading.gouraud && !raw) {
            const Vertex &p0 = *t.v[0], &p1 = *t.v[1], &p2 = *t.v[2];
            colour[0] = t.attribute(p0.r, p1.r, p2.r);
            colour[1] = t.attribute(p0.g, p1.g, p2.g);
            colour[2] = t.attribute(p0.b, p1.b, p2.b);
            rowsFlat = colour[0].stepX == 0 && colour[1].stepX == 0 && colour[2].stepX == 0;
        }
        const bool gouraud = shading.gouraud && !raw && !rowsFlat;
        withPage(setup, mode, [&](auto tex, auto plain) {
            withBool(raw, [&](auto rawTexels) {
                withBool(shading.semi, [&](auto semi) {
                    withBool(shading.dither, [&](auto dither) {
                        withBool(gouraud, [&](auto interpolated) {
                            if constexpr (!(rawTexels.value && (interpolated.value || tex.value == TexMode::None))) {
                                pixels = fillTriangleSpans<tex.value, plain.value, rawTexels.value, semi.value,
                                                           dither.value, interpolated.value>(
                                    setup, SpanSetup(vram, state), t, colour, rowsFlat);
                            }
                        });
                    });
                });
            });
        });
#endif
        return pixels;
    }
    int pixels = 0;
    withTexMode(mode, [&](auto tex) {
        withBool(shading.raw, [&](auto raw) {
            withBool(shading.semi, [&](auto semi) {
                withBool(shading.dither, [&](auto dither) {
                    withBool(shading.gouraud, [&](auto gouraud) {
                        withBool(setup.checkMask != 0, [&](auto check) {
                            pixels = fillTriangle<tex.value, raw.value, semi.value, dither.value, gouraud.value,
                                                  check.value>(setup, t);
                        });
                    });
                });
            });
        });
    });
    return pixels;
}

int drawLine(Vram& vram, const DrawState& state, const Shading& shading, const Vertex& a, const Vertex& b)
{
    if (!withinSpan(a.x, a.y, b.x, b.y)) return 0;
    const PixelSetup setup(vram, state);
    int pixels = 0;
    withBool(shading.semi, [&](auto semi) {
        withBool(shading.dither, [&](auto dither) {
            pixels = plotLine<semi.value, dither.value>(setup, state, shading.gouraud, a, b);
        });
    });
    return pixels;
}

int drawRectangle(Vram& vram, const DrawState& state, const Shading& shading, const Rectangle& rect, RasterPath path)
{
    if (rect.width <= 0 || rect.height <= 0) return 0;
    const TexMode mode = texModeOf(state, shading);
    uint16_t own[256];
    const PixelSetup setup(vram, state, paletteOf(vram, shading, mode, own));
    const RectangleArea area(state, rect);
    if (area.empty()) return 0;
    const int pixels = (area.right - area.left + 1) * (area.bottom - area.top + 1);
    if (SPAN_SHADERS && path == RasterPath::Spans &&
        !drawsOverItsTexture(setup, mode, area.left, area.right + 1, area.top, area.bottom + 1)) {
#if defined(__SSE2__)
        if (mode == TexMode::None && shading.semi && state.semiMode() == 0) {
            fillAveragedRectangle(setup, area, rect);
            return pixels;
        }
        withPage(setup, mode, [&](auto tex, auto plain) {
            withBool(mode != TexMode::None && shading.raw, [&](auto raw) {
                withBool(shading.semi, [&](auto semi) {
                    if constexpr (tex.value == TexMode::Clut4 && plain.value) {
                        if (hasByteShuffles()) {
                            fillClut4Rectangle<raw.value, semi.value>(setup, SpanSetup(vram, state), area, rect);
                            return;
                        }
                    }
                    if constexpr (!(raw.value && tex.value == TexMode::None)) {
                        fillRectangleSpans<tex.value, plain.value, raw.value, semi.value>(
                            setup, SpanSetup(vram, state), area, rect);
                    }
                });
            });
        });
#endif
        return pixels;
    }
    withTexMode(mode, [&](auto tex) {
        withBool(shading.raw, [&](auto raw) {
            withBool(shading.semi, [&](auto semi) {
                fillRectangle<tex.value, raw.value, semi.value>(setup, area, rect);
            });
        });
    });
    return pixels;
}

}  // namespace kivo::gpu
