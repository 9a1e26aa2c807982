// The display side of GP1: where the picture comes from in VRAM, its
// timing ranges and mode, and the DMA direction. Raw register values are
// kept for GPUSTAT and save states.
#pragma once

#include <cstdint>

namespace kivo::gpu {

struct DisplayState {
    uint32_t start = 0;                         // GP1(05h) bits 0-18
    uint32_t horizontalRange = 0x200 | 0xC00 << 12;   // GP1(06h) bits 0-23
    uint32_t verticalRange = 0x010 | 0x100 << 10;     // GP1(07h) bits 0-19
    uint32_t mode = 0;                          // GP1(08h) bits 0-7
    bool disabled = true;                       // GP1(03h) bit 0
    uint32_t dmaDirection = 0;                  // GP1(04h) bits 0-1

    uint32_t startX() const { return start & 0x3FF; }
    uint32_t startY() const { return (start >> 10) & 0x1FF; }
    int x1() const { return static_cast<int>(horizontalRange & 0xFFF); }
    int x2() const { return static_cast<int>((horizontalRange >> 12) & 0xFFF); }
    int y1() const { return static_cast<int>(verticalRange & 0x3FF); }
    int y2() const { return static_cast<int>((verticalRange >> 10) & 0x3FF); }

    // Nominal width of the mode: bit 6 selects 368, else bits 0-1.
    int width() const
    {
        constexpr int widths[4] = {256, 320, 512, 640};
        return (mode & 0x40) ? 368 : widths[mode & 3];
    }
    bool pal() const { return mode & 0x08; }
    bool colour24() const { return mode & 0x10; }
    bool interlace() const { return mode & 0x20; }
    // 480-line output needs both the height bit and the interlace bit.
    bool lines480() const { return (mode & 0x24) == 0x24; }
    // Frames per second of the video standard.
    int refreshRate() const { return pal() ? 50 : 60; }
};

}  // namespace kivo::gpu
