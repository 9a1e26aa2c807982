/*
 * Decodes ADPCM blocks: each nibble is scaled by the block's shift and added to a prediction from
 * the two previous samples. The history is read at the start and written back at the end, so the
 * blocks of a voice must be decoded in playing order.
 */
#include "adpcm.h"

#include "spu_math.h"
#include "tables.h"

namespace spu {

void adpcmDecodeBlock(const uint8_t block[ADPCM_BLOCK_BYTES], AdpcmHistory& history,
                      int16_t out[ADPCM_BLOCK_SAMPLES])
{
    uint32_t shift = block[0] & 0x0F;
    if (shift > 12) shift = 9;
    uint32_t filter = (block[0] >> 4) & 0x07;
    if (filter >= ADPCM_F0.size()) filter = 0;
    const int32_t f0 = ADPCM_F0[filter];
    const int32_t f1 = ADPCM_F1[filter];

    int32_t p1 = history.prev1;
    int32_t p2 = history.prev2;
    for (uint32_t i = 0; i < ADPCM_BLOCK_SAMPLES; ++i) {
        const uint32_t nibble = (block[2 + i / 2] >> ((i & 1) * 4)) & 0x0F;
        // The nibble goes to the top of 16 bits so that the cast gives it its sign: 0xF becomes
        // 0xF000, which is -4096, and a shift of 12 makes it -1.
        const int32_t raw = static_cast<int16_t>(nibble << 12) >> shift;
        const int32_t s = sat16(raw + ((p1 * f0 + p2 * f1 + 32) >> 6));
        p2 = p1;
        p1 = s;
        out[i] = static_cast<int16_t>(s);
    }
    history.prev1 = static_cast<int16_t>(p1);
    history.prev2 = static_cast<int16_t>(p2);
}

}  // namespace spu
