// One of the 24 voices: block fetching and loop flags, the pitch counter,
// the four-point interpolation, its envelope and its two volumes.
#pragma once

#include <cstdint>

#include "adpcm.h"
#include "envelope.h"
#include "irq.h"
#include "sound_ram.h"
#include "volume.h"

namespace spu {

constexpr uint32_t VOICE_COUNT = 24;
// The pitch counter's length of one block: 28 samples in 4.12 fixed point.
constexpr uint32_t PITCH_BLOCK = ADPCM_BLOCK_SAMPLES << 12;

struct Voice {
    uint32_t blockAddress;   // byte address of the current block
    uint32_t repeatAddress;  // LSAX * 8
    uint32_t counter;        // pitch counter: sample index in bits 12+, phase in 4-11
    // [0..2] the last three samples of the previous block, [3..30] the current block.
    int16_t samples[3 + ADPCM_BLOCK_SAMPLES];
    AdpcmHistory history;
    uint8_t flags;           // the current block's loop flags
    uint8_t needBlock;       // the next tick starts by fetching blockAddress
    uint16_t reserved;
    Envelope envelope;
    VolumeState left;
    VolumeState right;
    int16_t out;             // the last output after the envelope (capture, pitch modulation)
    uint16_t reserved2;
};

// Key on: restart at the start address, attack from 0 (LSAX is kept).
void voiceKeyOn(Voice& voice, uint16_t startAddress);
// Fetches and decodes the block at blockAddress (loop start, IRQ).
void voiceFetchBlock(Voice& voice, const SoundRam& ram, IrqState& irq);
// The same when a block is due, as it is after a block ended or a key on.
inline void voiceFetch(Voice& voice, const SoundRam& ram, IrqState& irq)
{
    if (voice.needBlock) voiceFetchBlock(voice, ram, irq);
}
// The interpolated ADPCM sample at the current position.
int32_t voiceSample(const Voice& voice);
// The step of one tick: PITCH, modulated by the previous voice's output when
// modulation is on, clamped to four samples per tick.
inline uint32_t voicePitchStep(uint16_t pitch, bool modulated, int32_t previousOut)
{
    uint32_t step = pitch;
    if (modulated) {
        // The multiplier takes PITCH as signed: values from 0x8000 on are garbled.
        const int32_t factor = previousOut + 0x8000;
        step = static_cast<uint32_t>((static_cast<int16_t>(pitch) * factor) >> 15) & 0xFFFF;
    }
    return step > 0x3FFF ? 0x4000 : step;
}
// Moves on from a block whose samples the counter has passed; returns true
// when it was a loop-end block.
bool voiceEndBlock(Voice& voice);
// Advances the pitch counter; returns true when a loop-end block finished
// (the voice's ENDX bit is then to be set).
inline bool voiceAdvance(Voice& voice, uint32_t step)
{
    voice.counter += step;
    return voice.counter >= PITCH_BLOCK && voiceEndBlock(voice);
}

}  // namespace spu
