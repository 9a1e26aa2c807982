// Palettes of 4-bit and 8-bit textures. The console keeps the last CLUT it
// read in a cache and reads VRAM again only when a primitive names another
// CLUT (or the other depth), or after GP0(01h), GP1(01h) or GP1(00h): a
// palette changed in VRAM in between is not seen by the primitives after.
#pragma once

#include <array>
#include <cstdint>

#include "pixel.h"
#include "vram.h"

namespace kivo::gpu {

constexpr uint32_t clutEntries(TexMode tex) { return tex == TexMode::Clut4 ? 16 : 256; }

// The entries of the CLUT at attribute (x / 16 in bits 0-5, line in bits
// 6-14) for tex, wrapped at the right edge of VRAM; the rest zero.
inline void readPalette(const Vram& vram, uint32_t attribute, TexMode tex, uint16_t* out)
{
    const uint16_t* line = vram.line((attribute >> 6) & 0x1FF);
    const uint32_t x = (attribute & 0x3F) * 16, count = clutEntries(tex);
    for (uint32_t i = 0; i < count; ++i) out[i] = line[(x + i) & (VRAM_WIDTH - 1)];
    for (uint32_t i = count; i < 256; ++i) out[i] = 0;
}

class ClutCache {
public:
    // The palette a primitive with this CLUT attribute and depth uses.
    const uint16_t* palette(const Vram& vram, uint32_t attribute, TexMode tex)
    {
        attribute &= 0x7FFF;
        if (!valid_ || attribute != attribute_ || tex != tex_) {
            readPalette(vram, attribute, tex, entries_.data());
            valid_ = true;
            attribute_ = attribute;
            tex_ = tex;
        }
        return entries_.data();
    }
    void clear() { valid_ = false; }

    // Save states.
    bool valid() const { return valid_; }
    uint32_t attribute() const { return attribute_; }
    TexMode depth() const { return tex_; }
    const std::array<uint16_t, 256>& entries() const { return entries_; }
    // Anything but a 4-bit or 8-bit palette leaves the cache empty.
    void restore(bool valid, uint32_t attribute, TexMode tex, const std::array<uint16_t, 256>& entries)
    {
        valid_ = valid && (tex == TexMode::Clut4 || tex == TexMode::Clut8);
        attribute_ = attribute & 0x7FFF;
        tex_ = tex;
        entries_ = entries;
    }

private:
    bool valid_ = false;
    uint32_t attribute_ = 0;
    TexMode tex_ = TexMode::None;
    std::array<uint16_t, 256> entries_{};
};

}  // namespace kivo::gpu
