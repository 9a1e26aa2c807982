// Builds ADPCM sample data for the SPU tests.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace spu_test {

using Block = std::array<uint8_t, 16>;

// A block with header byte 0 (shift | filter << 4), the flags and 28 nibbles.
inline Block adpcmBlock(uint8_t header, uint8_t flags, const std::array<uint8_t, 28>& nibbles)
{
    Block b{};
    b[0] = header;
    b[1] = flags;
    for (int i = 0; i < 28; ++i) b[2 + i / 2] |= static_cast<uint8_t>((nibbles[i] & 0xF) << ((i & 1) * 4));
    return b;
}

// A block whose 14 data bytes all hold the same value.
inline Block adpcmFill(uint8_t header, uint8_t flags, uint8_t data)
{
    Block b{};
    b[0] = header;
    b[1] = flags;
    for (int i = 2; i < 16; ++i) b[i] = data;
    return b;
}

// Blocks as the halfwords that a transfer carries, low byte first.
inline std::vector<uint16_t> halfwords(const std::vector<Block>& blocks)
{
    std::vector<uint16_t> h;
    for (const Block& b : blocks)
        for (int i = 0; i < 16; i += 2) h.push_back(static_cast<uint16_t>(b[i] | b[i + 1] << 8));
    return h;
}

}  // namespace spu_test
