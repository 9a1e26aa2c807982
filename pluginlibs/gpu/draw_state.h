// The drawing environment set by GP0(E1h)-GP0(E6h) (and, for the texture
// page, by textured polygons). Raw command values are kept so that GPUSTAT,
// GP1(10h) and save states can reproduce them exactly.
#pragma once

#include <cstdint>

#include "vram.h"

namespace kivo::gpu {

struct DrawState {
    uint32_t drawMode = 0;        // E1 bits 0-13
    uint32_t textureWindow = 0;   // E2 bits 0-19
    uint32_t areaTopLeft = 0;     // E3 bits 0-19
    uint32_t areaBottomRight = 0; // E4 bits 0-19
    uint32_t offset = 0;          // E5 bits 0-21
    uint32_t maskBits = 0;        // E6 bits 0-1

    void setDrawMode(uint32_t word) { drawMode = word & 0x3FFF; }
    // Bits 0-8 and 11 of a textured polygon's page attribute.
    void setTexturePage(uint32_t attribute)
    {
        drawMode = (drawMode & ~0x9FFu) | (attribute & 0x9FF);
    }

    uint32_t pageX() const { return (drawMode & 0xF) * 64; }
    uint32_t pageY() const { return ((drawMode >> 4) & 1) * 256; }
    uint32_t semiMode() const { return (drawMode >> 5) & 3; }
    // 0 4-bit CLUT, 1 8-bit CLUT, 2 15-bit direct (3 behaves as 2).
    uint32_t textureDepth() const { return (drawMode >> 7) & 3; }
    bool dither() const { return (drawMode >> 9) & 1; }
    bool flipX() const { return (drawMode >> 12) & 1; }
    bool flipY() const { return (drawMode >> 13) & 1; }

    int areaLeft() const { return static_cast<int>(areaTopLeft & 0x3FF); }
    int areaTop() const { return static_cast<int>((areaTopLeft >> 10) & 0x1FF); }
    int areaRight() const { return static_cast<int>(areaBottomRight & 0x3FF); }
    int areaBottom() const { return static_cast<int>((areaBottomRight >> 10) & 0x1FF); }

    int offsetX() const { return signExtend11(offset); }
    int offsetY() const { return signExtend11(offset >> 11); }

    uint16_t setMask() const { return (maskBits & 1) ? MASK_BIT : 0; }
    uint16_t checkMask() const { return (maskBits & 2) ? MASK_BIT : 0; }

    // Texture window as an AND and an OR applied to 8-bit coordinates.
    uint8_t windowAndU() const { return static_cast<uint8_t>(~((textureWindow & 0x1F) << 3)); }
    uint8_t windowAndV() const { return static_cast<uint8_t>(~(((textureWindow >> 5) & 0x1F) << 3)); }
    uint8_t windowOrU() const
    {
        return static_cast<uint8_t>((((textureWindow >> 10) & (textureWindow)) & 0x1F) << 3);
    }
    uint8_t windowOrV() const
    {
        return static_cast<uint8_t>((((textureWindow >> 15) & (textureWindow >> 5)) & 0x1F) << 3);
    }
};

}  // namespace kivo::gpu
