/*
 * Moves a voice's level through its ADSR phases. Each tick unpacks the active phase's rate from
 * the registers, applies it to the level and counter, and checks whether the level reached starts
 * the next phase. Attack and decay end by themselves; sustain and release last until another call
 * changes the phase.
 */
#include "envelope.h"

#include "rate.h"

namespace spu {

namespace {

Rate phaseRate(uint8_t phase, uint16_t adsr1, uint16_t adsr2)
{
    Rate r{};
    switch (phase) {
    case ENVELOPE_ATTACK:
        r.shift = (adsr1 >> 10) & 31;
        r.stepField = (adsr1 >> 8) & 3;
        r.exponential = adsr1 >> 15;
        // The seven bits of shift and step together, all ones, freeze the level.
        r.frozen = ((adsr1 >> 8) & 0x7F) == 0x7F;
        break;
    case ENVELOPE_DECAY:
        r.shift = (adsr1 >> 4) & 15;
        r.decreasing = 1;
        r.exponential = 1;
        break;
    case ENVELOPE_SUSTAIN:
        r.shift = (adsr2 >> 8) & 31;
        r.stepField = (adsr2 >> 6) & 3;
        r.decreasing = (adsr2 >> 14) & 1;
        r.exponential = adsr2 >> 15;
        r.frozen = ((adsr2 >> 6) & 0x7F) == 0x7F;
        break;
    default:
        r.shift = adsr2 & 31;
        r.decreasing = 1;
        r.exponential = (adsr2 >> 5) & 1;
        r.frozen = r.shift == 31;
        break;
    }
    return r;
}

void enterPhase(Envelope& envelope, uint8_t phase)
{
    envelope.phase = phase;
    // The new phase starts its timing from zero, without a remainder from the last one.
    envelope.counter = 0;
}

}  // namespace

void envelopeKeyOn(Envelope& envelope)
{
    envelope.level = 0;
    enterPhase(envelope, ENVELOPE_ATTACK);
}

void envelopeKeyOff(Envelope& envelope)
{
    // A repeated key off must not reset the counter of a release under way.
    if (envelope.phase != ENVELOPE_RELEASE) enterPhase(envelope, ENVELOPE_RELEASE);
}

void envelopeSilence(Envelope& envelope)
{
    envelope.level = 0;
    enterPhase(envelope, ENVELOPE_RELEASE);
}

void envelopeTick(Envelope& envelope, uint16_t adsr1, uint16_t adsr2)
{
    if (!rateTick(phaseRate(envelope.phase, adsr1, adsr2), envelope.level, envelope.counter)) return;
    if (envelope.phase == ENVELOPE_ATTACK && envelope.level >= 0x7FFF) {
        enterPhase(envelope, ENVELOPE_DECAY);
    } else if (envelope.phase == ENVELOPE_DECAY && envelope.level <= ((adsr1 & 0x0F) + 1) * 0x800) {
        // The target is the low four bits of adsr1 plus one, times 0x800: 3 gives 0x2000, while 15
        // gives 0x8000, above any level, so decay ends at the first check.
        enterPhase(envelope, ENVELOPE_SUSTAIN);
    }
}

}  // namespace spu
