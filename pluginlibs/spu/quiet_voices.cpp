#include "quiet_voices.h"

#include <bit>

namespace spu {

void QuietVoices::start(SpuState& s, uint32_t tick)
{
    // Locals, which the writes to the voices below cannot be taken to change.
    uint32_t quiet = 0, moving = 0;
    const uint32_t modulation = voiceMask(s, REG_PMON0) & ~1u;
    for (uint32_t n = 0; n < VOICE_COUNT; ++n) {
        Voice& v = s.voices[n];
        if (v.envelope.level != 0 || v.envelope.phase != ENVELOPE_RELEASE) continue;
        const uint16_t left = voiceReg(s, n, VOICE_VOLL), right = voiceReg(s, n, VOICE_VOLR);
        if ((left | right) & 0x8000) continue;   // a sweep moves
        if (v.counter >= PITCH_BLOCK) continue;  // only from a damaged state record; its tick ends the block
        const bool modulated = modulation >> n & 1;
        if (modulated && !(quiet >> (n - 1) & 1)) continue;
        quiet |= 1u << n;
        v.out = 0;   // what it gives from now on (it may still have sounded in the last tick)
        // The fixed volumes its first tick would latch (already latched after a whole tick).
        volumeLatch(v.left, left);
        volumeLatch(v.right, right);
        // A quiet voice before it gives 0, which modulates by exactly 1.0.
        step_[n] = voicePitchStep(voiceReg(s, n, VOICE_PITCH), modulated, 0);
        // One at pitch 0 with its block fetched stands still for the whole run.
        if (step_[n] == 0 && !v.needBlock) continue;
        moving |= 1u << n;
        synced_[n] = tick;
        schedule(s, n);
    }
    mask_ = quiet;
    moving_ = moving;
    updateNext(s);
}

// After any tick the counter is below PITCH_BLOCK, so the block ends on
// the step that reaches it.
void QuietVoices::schedule(const SpuState& s, uint32_t n)
{
    const uint32_t step = step_[n];
    const uint32_t left = PITCH_BLOCK - s.voices[n].counter;
    due_[n] = step == 0 ? NEVER : synced_[n] + (left + step - 1) / step - 1;
}

uint32_t QuietVoices::eventOf(const SpuState& s, uint32_t n) const
{
    return s.voices[n].needBlock ? synced_[n] : due_[n];
}

void QuietVoices::updateNext(const SpuState& s)
{
    next_ = NEVER;
    for (uint32_t bits = moving_; bits; bits &= bits - 1) {
        const uint32_t event = eventOf(s, static_cast<uint32_t>(std::countr_zero(bits)));
        if (event < next_) next_ = event;
    }
}

void QuietVoices::run(SpuState& s, uint32_t tick)
{
    for (uint32_t bits = moving_; bits; bits &= bits - 1) {
        const uint32_t n = static_cast<uint32_t>(std::countr_zero(bits));
        if (eventOf(s, n) != tick) continue;
        Voice& v = s.voices[n];
        voiceFetch(v, s.ram, s.irq);
        if (due_[n] != tick) continue;
        v.counter += (tick - synced_[n]) * step_[n];
        if (voiceAdvance(v, step_[n])) s.endx |= 1u << n;
        synced_[n] = tick + 1;
        schedule(s, n);
    }
    updateNext(s);
}

void QuietVoices::finish(SpuState& s, uint32_t end)
{
    for (uint32_t bits = moving_; bits; bits &= bits - 1) {
        const uint32_t n = static_cast<uint32_t>(std::countr_zero(bits));
        s.voices[n].counter += (end - synced_[n]) * step_[n];
        synced_[n] = end;
    }
}

}  // namespace spu
