// What the console's GPU spends on its work, in CPU cycles: commands and
// transfers keep it busy for this long after they arrive, and GPUSTAT's
// ready bits and the GPU DMA completion follow. The GPU runs on the video
// clock, 11/7 of the CPU clock; the figures per pixel are its clocks.
#pragma once

#include <cstdint>

namespace kivo::gpu {

// GPU clocks (as 7ths of a CPU cycle) to CPU cycles, rounded up.
constexpr uint64_t gpuClocksToCycles(uint64_t clocks) { return (clocks * 7 + 10) / 11; }

// A pixel is one clock; a texel read, and a read of the destination for
// blending or the mask check, one more each.
constexpr uint32_t drawClocksPerPixel(bool textured, bool readsDestination)
{
    return 1 + (textured ? 1 : 0) + (readsDestination ? 1 : 0);
}

constexpr uint32_t TRIANGLE_SETUP_CLOCKS = 32;
constexpr uint32_t LINE_SETUP_CLOCKS = 16;
constexpr uint32_t RECTANGLE_SETUP_CLOCKS = 16;
// The quick fill writes two pixels a clock, one row after the other.
constexpr uint32_t FILL_ROW_CLOCKS = 16;
constexpr uint32_t fillClocks(uint32_t width, uint32_t height) { return height * (FILL_ROW_CLOCKS + width / 2); }
// A copy reads and writes each halfword.
constexpr uint32_t copyClocks(uint32_t pixels) { return 2 * pixels; }
// Image data: a 2048-word upload by DMA takes about 3600 cycles on the
// console (1.8 per word), a VRAM read moves about 60 MB/s (2.3 per word).
constexpr uint32_t UPLOAD_CLOCKS_PER_WORD = 3;
constexpr uint32_t DOWNLOAD_CLOCKS_PER_PIXEL = 2;

// A linked list is drawn in slices of at most this much GPU time, so that
// the host goes on between slices (and a stop request ends a run promptly).
constexpr uint32_t LIST_SLICE_CYCLES = 20000;

}  // namespace kivo::gpu
