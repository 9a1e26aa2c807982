// The SPU's private 512 KB of sound RAM. Every access wraps inside it, so no
// address a guest can produce reaches outside the buffer.
#pragma once

#include <array>
#include <cstdint>

namespace spu {

constexpr uint32_t SOUND_RAM_BYTES = 0x80000;
constexpr uint32_t SOUND_RAM_MASK = SOUND_RAM_BYTES - 1;

struct SoundRam {
    std::array<uint16_t, SOUND_RAM_BYTES / 2> halfwords;
};

inline uint16_t ramRead(const SoundRam& ram, uint32_t byteAddress)
{
    return ram.halfwords[(byteAddress & SOUND_RAM_MASK) >> 1];
}

inline void ramWrite(SoundRam& ram, uint32_t byteAddress, uint16_t value)
{
    ram.halfwords[(byteAddress & SOUND_RAM_MASK) >> 1] = value;
}

// The 16 bytes of the block that holds byteAddress (blocks are 16-byte aligned).
inline void ramReadBlock(const SoundRam& ram, uint32_t byteAddress, uint8_t out[16])
{
    const uint32_t first = (byteAddress & SOUND_RAM_MASK & ~0xFu) >> 1;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint16_t h = ram.halfwords[first + i];
        out[2 * i] = static_cast<uint8_t>(h);
        out[2 * i + 1] = static_cast<uint8_t>(h >> 8);
    }
}

}  // namespace spu
