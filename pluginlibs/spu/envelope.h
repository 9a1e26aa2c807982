// The ADSR envelope of a voice: attack, decay, sustain and release phases
// driven by the voice's ADSR1/ADSR2 registers.
#pragma once

#include <cstdint>

namespace spu {

constexpr uint8_t ENVELOPE_ATTACK = 0;
constexpr uint8_t ENVELOPE_DECAY = 1;
constexpr uint8_t ENVELOPE_SUSTAIN = 2;
constexpr uint8_t ENVELOPE_RELEASE = 3;

struct Envelope {
    int16_t level;    // ENVX, 0..0x7FFF
    uint8_t phase;    // ENVELOPE_*; any other value acts as release
    uint8_t reserved;
    uint32_t counter;
};

void envelopeKeyOn(Envelope& envelope);
// Key off: release from the current level (a voice in release is unaffected).
void envelopeKeyOff(Envelope& envelope);
// Release at level 0 (loop end without repeat, SPU disabled).
void envelopeSilence(Envelope& envelope);
// One tick of the active phase.
void envelopeTick(Envelope& envelope, uint16_t adsr1, uint16_t adsr2);

}  // namespace spu
