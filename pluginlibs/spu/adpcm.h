// Sound RAM's 4-bit ADPCM: 16-byte blocks of 28 samples.
#pragma once

#include <cstdint>

namespace spu {

constexpr uint32_t ADPCM_BLOCK_BYTES = 16;
constexpr uint32_t ADPCM_BLOCK_SAMPLES = 28;

// Flags in byte 1 of a block.
constexpr uint8_t ADPCM_LOOP_END = 0x01;
constexpr uint8_t ADPCM_LOOP_REPEAT = 0x02;
constexpr uint8_t ADPCM_LOOP_START = 0x04;

// The two newest decoded samples, carried from block to block.
struct AdpcmHistory {
    int16_t prev1;
    int16_t prev2;
};

// Decodes one block into 28 samples. Every byte value is accepted: reserved
// shifts act as 9, undocumented filters as 0.
void adpcmDecodeBlock(const uint8_t block[ADPCM_BLOCK_BYTES], AdpcmHistory& history,
                      int16_t out[ADPCM_BLOCK_SAMPLES]);

}  // namespace spu
