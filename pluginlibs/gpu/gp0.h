// GP0: assembles command words and executes each command the moment its
// last word arrives (poly-lines draw each segment as its end vertex comes;
// image data of a CPU-to-VRAM transfer is taken whatever its value).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "clut_cache.h"
#include "draw_state.h"
#include "raster.h"
#include "transfers.h"
#include "vram.h"

namespace kivo::gpu {

// Words of each GP0 command byte, the first included; 0 for poly-lines,
// whose length ends with a terminator word.
constexpr int gp0WordCount(uint32_t command)
{
    const bool gouraud = command & 0x10, textured = command & 0x04;
    switch (command >> 5) {
    case 0: return command == 0x02 ? 3 : 1;
    case 1: {
        const int n = (command & 0x08) ? 4 : 3;
        return 1 + n + (textured ? n : 0) + (gouraud ? n - 1 : 0);
    }
    case 2: return (command & 0x08) ? 0 : 3 + (gouraud ? 1 : 0);
    case 3: return 2 + (textured ? 1 : 0) + (((command >> 3) & 3) == 0 ? 1 : 0);
    case 4: return 4;
    default: return (command >> 5) == 7 ? 1 : 3;
    }
}

constexpr int MAX_COMMAND_WORDS = 12;

// A poly-line ends with a word of this pattern in the first slot of a
// vertex (from the third vertex on).
constexpr bool isPolyLineTerminator(uint32_t word) { return (word & 0xF000F000) == 0x50005000; }

// What save states need to continue a half-received command.
struct Gp0Progress {
    std::array<uint32_t, MAX_COMMAND_WORDS> words{};
    uint32_t count = 0;            // words collected of the current command
    bool polyLine = false;         // inside a poly-line after its first segment
    uint32_t polyLineColour = 0;   // gouraud: colour word of the vertex coming
    bool polyLineHasColour = false;
    uint32_t lastVertex = 0;       // raw vertex word of the segment start
    uint32_t lastColour = 0;
};

class Gp0 {
public:
    explicit Gp0(Vram& vram) : vram_(vram) {}

    void write(uint32_t word);
    // The same for count words in a row.
    void writeBlock(const uint32_t* words, size_t count);
    // GP1(01h): the half-received command and both transfers end.
    void abandon();
    // GP1(00h): abandon, and the drawing environment back to 0.
    void reset();

    const DrawState& drawState() const { return draw_; }
    DrawState& drawState() { return draw_; }
    // No command half-received, no image data awaited.
    bool idle() const { return progress_.count == 0 && !progress_.polyLine && !upload_.active(); }
    // GPU clocks of the work done since the last call.
    uint64_t takeClocks()
    {
        const uint64_t clocks = clocks_;
        clocks_ = 0;
        return clocks;
    }
    bool downloading() const { return download_.active(); }
    uint32_t readDownload() { return download_.read(); }
    bool interruptRequested() const { return irq_; }
    // GP1(09h): whether E1 bit 11 (texture disable) may be set at all.
    void allowTextureDisable(bool allowed) { textureDisable_ = allowed ? 0x800 : 0; }
    void acknowledgeInterrupt() { irq_ = false; }

    // Save states.
    const Gp0Progress& progress() const { return progress_; }
    const Upload& upload() const { return upload_; }
    const Download& download() const { return download_; }
    const ClutCache& clutCache() const { return clutCache_; }
    ClutCache& clutCache() { return clutCache_; }
    void restore(const Gp0Progress& progress, bool irq, const TransferRect& upload, uint32_t uploadPosition,
                 const TransferRect& download, uint32_t downloadPosition);

private:
    void execute();
    void polygon();
    void line();
    void polyLineWord(uint32_t word);
    void rectangle();
    void environment(uint32_t word);
    Vertex vertex(uint32_t position, uint32_t colour) const;
    // The CLUT cache's palette for a textured primitive about to be drawn.
    void takePalette(Shading& shading);
    Shading lineShading(uint32_t command) const;
    void chargeDrawing(uint32_t setup, int pixels, const Shading& shading);

    Vram& vram_;
    DrawState draw_;
    Upload upload_;
    Download download_;
    Gp0Progress progress_;
    ClutCache clutCache_;
    bool irq_ = false;
    uint32_t textureDisable_ = 0;   // 0x800 when GP1(09h) allows E1 bit 11
    uint64_t clocks_ = 0;
};

}  // namespace kivo::gpu
