/*
 * Collects GP0 words into commands and runs them against VRAM and the drawing environment. An
 * active upload claims each incoming word first, then an open poly-line, and only otherwise is the
 * word stored in progress_.words. Once WORD_COUNTS says a command is complete, execute picks a
 * handler, which reads its parameters from that array, so the count is cleared only afterwards.
 * Drawing handlers turn words into vertices and a Shading, and the work adds to clocks_ until
 * takeClocks collects it.
 */
#include "gp0.h"

#include <algorithm>

#include "timing.h"

namespace kivo::gpu {
namespace {

constexpr auto WORD_COUNTS = [] {
    std::array<uint8_t, 256> counts{};
    for (uint32_t c = 0; c < 256; ++c) counts[c] = static_cast<uint8_t>(gp0WordCount(c));
    return counts;
}();

// 0x3C is the longest command: 1 command word, 4 positions, 4 texture coordinates and 3 further
// colours make 12, exactly the size of progress_.words.
static_assert(WORD_COUNTS[0x02] == 3 && WORD_COUNTS[0x3C] == 12 && WORD_COUNTS[0x48] == 0 && WORD_COUNTS[0x64] == 4);

int rawX(uint32_t word) { return signExtend11(word); }
int rawY(uint32_t word) { return signExtend11(word >> 16); }

// Measures the coordinates as sent, before vertex adds the offset and wraps them, so the drawing
// offset has no say in which primitives are dropped.
bool rawWithinSpan(uint32_t a, uint32_t b) { return withinSpan(rawX(a), rawY(a), rawX(b), rawY(b)); }

void setColour(Vertex& v, uint32_t colour)
{
    v.r = static_cast<int>(colour & 0xFF);
    v.g = static_cast<int>((colour >> 8) & 0xFF);
    v.b = static_cast<int>((colour >> 16) & 0xFF);
}

}  // namespace

void Gp0::write(uint32_t word)
{
    if (upload_.active()) {
        upload_.write(vram_, draw_, word);
        clocks_ += UPLOAD_CLOCKS_PER_WORD;
        return;
    }
    if (progress_.polyLine) {
        polyLineWord(word);
        return;
    }
    Gp0Progress& p = progress_;
    // The index stays inside the array because a command runs, and count returns to 0, as soon as
    // its length of at most 12 is reached.
    p.words[p.count++] = word;
    const uint32_t command = p.words[0] >> 24;
    const uint32_t needed = WORD_COUNTS[command];
    if (needed == 0) {
        // Poly-line: the first segment needs colour, vertex[, colour], vertex.
        const bool gouraud = command & 0x10;
        // line sets polyLine here; count then stays at 3 or 4 until the terminator clears
        // progress_.
        if (p.count == (gouraud ? 4u : 3u)) line();
        return;
    }
    if (p.count < needed) return;
    execute();
    p.count = 0;
}

void Gp0::writeBlock(const uint32_t* words, size_t count)
{
    while (count > 0) {
        // A command that arrives whole is executed from here, without
        // taking its words one at a time.
        const uint32_t needed = WORD_COUNTS[words[0] >> 24];
        // Tested anew for each command, since the one before may have changed the state: after an
        // upload command the following words are image data and must go through write. Poly-lines
        // have a count of 0 and go that way too.
        if (needed != 0 && needed <= count && progress_.count == 0 && !progress_.polyLine && !upload_.active()) {
            std::copy_n(words, needed, progress_.words.begin());
            progress_.count = needed;
            execute();
            progress_.count = 0;
            words += needed;
            count -= needed;
        } else {
            write(*words++);
            --count;
        }
    }
}

void Gp0::abandon()
{
    // The drawing environment and a pending interrupt survive this; reset clears them as well.
    progress_ = {};
    clutCache_.clear();
    upload_.cancel();
    download_.cancel();
}

void Gp0::reset()
{
    abandon();
    draw_ = {};
    irq_ = false;
}

void Gp0::restore(const Gp0Progress& progress, bool irq, const TransferRect& upload, uint32_t uploadPosition,
                  const TransferRect& download, uint32_t downloadPosition)
{
    progress_ = progress;
    const uint32_t command = progress_.words[0] >> 24;
    const uint32_t needed = WORD_COUNTS[command];
    // Only a state this decoder could have been in is taken.
    const uint32_t firstSegment = (command & 0x10) ? 4 : 3;
    if (needed != 0 || !progress_.polyLine) {
        progress_.polyLine = false;
        // A count at or past the command's length would never occur while collecting, and write
        // would store beyond the array if it were large enough. For 0x64, which needs 4 words,
        // counts 0 to 3 are kept and 4 or more become 0.
        if (progress_.count >= (needed == 0 ? firstSegment : needed)) progress_.count = 0;
    }
    irq_ = irq;
    upload_.restore(upload, uploadPosition);
    download_.restore(vram_, download, downloadPosition);
}

Vertex Gp0::vertex(uint32_t position, uint32_t colour) const
{
    Vertex v;
    // The sum wraps to 11 signed bits: x 1000 with offset 100 gives 1100, which becomes -948.
    v.x = signExtend11(static_cast<uint32_t>(rawX(position) + draw_.offsetX()));
    v.y = signExtend11(static_cast<uint32_t>(rawY(position) + draw_.offsetY()));
    setColour(v, colour);
    return v;
}

void Gp0::takePalette(Shading& shading)
{
    // The depth comes from the current drawing state, so a polygon must set its texture page
    // before calling this. Palettes come through the cache and may be older than what VRAM holds
    // now.
    const TexMode tex = texModeOfDepth(draw_.textureDepth());
    if (shading.textured && (tex == TexMode::Clut4 || tex == TexMode::Clut8))
        shading.palette = clutCache_.palette(vram_, shading.clut, tex);
}

void Gp0::chargeDrawing(uint32_t setup, int pixels, const Shading& shading)
{
    // Blending and the mask check both need the pixel already in VRAM, which changes the cost per
    // pixel.
    const bool readsDestination = shading.semi || draw_.checkMask();
    clocks_ += setup + uint64_t(pixels) * drawClocksPerPixel(shading.textured, readsDestination);
}

void Gp0::execute()
{
    const uint32_t* w = progress_.words.data();
    const uint32_t command = w[0] >> 24;
    switch (command >> 5) {
    case 0:
        if (command == 0x02) {
            quickFill(vram_, w[0], w[1], w[2]);
            // The width is charged in steps of 16 pixels: 17 counts as 32, while 0 stays 0.
            clocks_ += fillClocks(((w[2] & 0x3FF) + 0xF) & ~0xFu, (w[2] >> 16) & 0x1FF);
        } else if (command == 0x01) {
            // Dropping the cached palette makes the next paletted primitive fetch it from VRAM
            // again.
            clutCache_.clear();
        } else if (command == 0x1F) {
            irq_ = true;
        }
        break;
    case 1: polygon(); break;
    case 2: line(); break;
    case 3: rectangle(); break;
    case 4:
        copyRect(vram_, draw_, w[1], w[2], w[3]);
        // Only the size matters for the cost, so the position is given as 0.
        clocks_ += copyClocks(TransferRect::fromWords(0, w[3]).pixels());
        break;
    case 5: upload_.begin(TransferRect::fromWords(w[1], w[2])); break;
    case 6: {
        const TransferRect rect = TransferRect::fromWords(w[1], w[2]);
        download_.begin(vram_, rect);
        clocks_ += uint64_t(rect.pixels()) * DOWNLOAD_CLOCKS_PER_PIXEL;
        break;
    }
    default: environment(w[0]); break;
    }
}

void Gp0::polygon()
{
    const uint32_t* w = progress_.words.data();
    const uint32_t command = w[0] >> 24;
    const bool gouraud = command & 0x10, quad = command & 0x08, textured = command & 0x04;
    const int n = quad ? 4 : 3;
    Vertex v[4];
    uint32_t position[4];
    uint32_t texcoord[4] = {};
    int i = 1;
    for (int k = 0; k < n; ++k) {
        // The first vertex takes its colour from the command word. A gouraud textured triangle
        // therefore reads position, texcoord, then twice colour, position, texcoord: 9 words with
        // the command.
        const uint32_t colour = (k > 0 && gouraud) ? w[i++] : w[0];
        position[k] = w[i++];
        if (textured) texcoord[k] = w[i++];
        v[k] = vertex(position[k], colour);
        v[k].u = static_cast<int>(texcoord[k] & 0xFF);
        v[k].v = static_cast<int>((texcoord[k] >> 8) & 0xFF);
    }
    Shading shading;
    shading.textured = textured;
    shading.raw = textured && (command & 0x01);
    shading.semi = command & 0x02;
    shading.gouraud = gouraud;
    shading.clut = texcoord[0] >> 16;
    // The upper half of the second texcoord word holds the page, that of the first the palette.
    // Bit 11 passes only if GP1(09h) allowed it. The page stays in draw_, so later rectangles use
    // it too.
    if (textured) draw_.setTexturePage((texcoord[1] >> 16) & (~0x800u | textureDisable_));
    takePalette(shading);
    shading.dither = draw_.dither() && (textured ? !shading.raw : gouraud);
    // A quad is drawn as triangles 0-1-2 and 1-2-3. Each is checked by itself, so an oversized one
    // is skipped, at no cost, while the other may still be drawn.
    for (int first = 0; first + 3 <= n; ++first) {
        const uint32_t a = position[first], b = position[first + 1], c = position[first + 2];
        if (!rawWithinSpan(a, b) || !rawWithinSpan(b, c) || !rawWithinSpan(a, c)) continue;
        chargeDrawing(TRIANGLE_SETUP_CLOCKS, drawTriangle(vram_, draw_, shading, v[first], v[first + 1], v[first + 2]),
                      shading);
    }
}

Shading Gp0::lineShading(uint32_t command) const
{
    Shading shading;
    shading.semi = command & 0x02;
    shading.gouraud = command & 0x10;
    shading.dither = draw_.dither();
    return shading;
}

// A single line, or the first segment of a poly-line (which then goes on).
void Gp0::line()
{
    Gp0Progress& p = progress_;
    const uint32_t command = p.words[0] >> 24;
    const Shading shading = lineShading(command);
    const uint32_t start = p.words[1];
    const uint32_t endColour = shading.gouraud ? p.words[2] : p.words[0];
    const uint32_t end = shading.gouraud ? p.words[3] : p.words[2];
    if (rawWithinSpan(start, end))
        chargeDrawing(LINE_SETUP_CLOCKS,
                      drawLine(vram_, draw_, shading, vertex(start, p.words[0]), vertex(end, endColour)), shading);
    // Done even if the first segment was too long to draw, since the next one starts from its end.
    if (command & 0x08) {
        p.polyLine = true;
        p.polyLineHasColour = false;
        p.lastVertex = end;
        p.lastColour = endColour;
    }
}

void Gp0::polyLineWord(uint32_t word)
{
    Gp0Progress& p = progress_;
    const uint32_t command = p.words[0] >> 24;
    const Shading shading = lineShading(command);
    const bool vertexStart = !shading.gouraud || !p.polyLineHasColour;
    if (vertexStart && isPolyLineTerminator(word)) {
        progress_ = {};
        return;
    }
    if (shading.gouraud && !p.polyLineHasColour) {
        p.polyLineColour = word;
        p.polyLineHasColour = true;
        return;
    }
    const uint32_t colour = shading.gouraud ? p.polyLineColour : p.words[0];
    if (rawWithinSpan(p.lastVertex, word))
        chargeDrawing(LINE_SETUP_CLOCKS,
                      drawLine(vram_, draw_, shading, vertex(p.lastVertex, p.lastColour), vertex(word, colour)),
                      shading);
    p.lastVertex = word;
    p.lastColour = colour;
    p.polyLineHasColour = false;
}

void Gp0::rectangle()
{
    const uint32_t* w = progress_.words.data();
    const uint32_t command = w[0] >> 24;
    const bool textured = command & 0x04;
    int i = 1;
    const uint32_t position = w[i++];
    const uint32_t texcoord = textured ? w[i++] : 0;
    Rectangle rect;
    // Bits 3 and 4 choose the size. For 0 it is in the last word, where i now points: w[3] for the
    // textured 0x64, w[2] for the plain 0x60.
    switch ((command >> 3) & 3) {
    case 0:
        rect.width = static_cast<int>(w[i] & 0x3FF);
        rect.height = static_cast<int>((w[i] >> 16) & 0x1FF);
        break;
    case 1: rect.width = rect.height = 1; break;
    case 2: rect.width = rect.height = 8; break;
    default: rect.width = rect.height = 16; break;
    }
    const Vertex corner = vertex(position, w[0]);
    rect.x = corner.x;
    rect.y = corner.y;
    rect.r = corner.r;
    rect.g = corner.g;
    rect.b = corner.b;
    rect.u = texcoord & 0xFF;
    rect.v = (texcoord >> 8) & 0xFF;
    Shading shading;
    shading.textured = textured;
    shading.raw = textured && (command & 0x01);
    shading.semi = command & 0x02;
    shading.clut = texcoord >> 16;
    // Rectangles carry a palette position but no texture page, so the depth is the one last set by
    // E1 or a textured polygon.
    takePalette(shading);
    chargeDrawing(RECTANGLE_SETUP_CLOCKS, drawRectangle(vram_, draw_, shading, rect), shading);
}

void Gp0::environment(uint32_t word)
{
    switch (word >> 24) {
    case 0xE1: draw_.setDrawMode(word & (~0x800u | textureDisable_)); break;
    case 0xE2: draw_.textureWindow = word & 0xFFFFF; break;
    case 0xE3: draw_.areaTopLeft = word & 0xFFFFF; break;
    case 0xE4: draw_.areaBottomRight = word & 0xFFFFF; break;
    case 0xE5: draw_.offset = word & 0x3FFFFF; break;
    case 0xE6: draw_.maskBits = word & 3; break;
    default: break;
    }
}

}  // namespace kivo::gpu
