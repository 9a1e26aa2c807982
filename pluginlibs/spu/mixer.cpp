#include "mixer.h"

#include "spu_math.h"

namespace spu {

namespace {

void applyKeys(SpuState& s)
{
    if (!(reg(s, REG_SPUCNT) & CNT_ENABLE)) {
        for (Voice& v : s.voices) envelopeSilence(v.envelope);
        s.pendingKeyOn = 0;
        s.pendingKeyOff = 0;
        return;
    }
    // Key off first, so that both in one tick start the voice.
    const uint32_t off = s.pendingKeyOff & VOICE_MASK;
    const uint32_t on = s.pendingKeyOn & VOICE_MASK;
    s.pendingKeyOff = 0;
    s.pendingKeyOn = 0;
    for (uint32_t v = 0; v < VOICE_COUNT; ++v) {
        if (off >> v & 1) envelopeKeyOff(s.voices[v].envelope);
        if (on >> v & 1) voiceKeyOn(s.voices[v], voiceReg(s, v, VOICE_SSA));
    }
    s.endx &= ~on;
}

struct Sums {
    int32_t dryLeft = 0, dryRight = 0, reverbLeft = 0, reverbRight = 0;
};

Sums runVoices(SpuState& s)
{
    Sums sums;
    const uint32_t noiseMask = voiceMask(s, REG_NON0);
    const uint32_t reverbMask = voiceMask(s, REG_EON0);
    const uint32_t modulationMask = voiceMask(s, REG_PMON0) & ~1u;
    const int32_t noise = static_cast<int16_t>(s.noise.level);
    int32_t previousOut = 0;
    for (uint32_t n = 0; n < VOICE_COUNT; ++n) {
        Voice& v = s.voices[n];
        voiceFetch(v, s.ram, s.irq);
        // A silent voice still walks its blocks (end flags, IRQ), but what it
        // would sound is not needed.
        const bool silent = v.envelope.level == 0;
        const int32_t sample = silent ? 0 : (noiseMask >> n & 1) ? noise : voiceSample(v);
        const int32_t out = mul15(sample, v.envelope.level);
        v.out = static_cast<int16_t>(out);
        const int32_t l = mul15(out, v.left.current);
        const int32_t r = mul15(out, v.right.current);
        sums.dryLeft += l;
        sums.dryRight += r;
        if (reverbMask >> n & 1) {
            sums.reverbLeft += l;
            sums.reverbRight += r;
        }
        const uint32_t step = voicePitchStep(voiceReg(s, n, VOICE_PITCH), modulationMask >> n & 1, previousOut);
        if (voiceAdvance(v, step)) s.endx |= 1u << n;
        // Released to 0 it stays there until the next key on.
        if (!(silent && v.envelope.phase == ENVELOPE_RELEASE))
            envelopeTick(v.envelope, voiceReg(s, n, VOICE_ADSR1), voiceReg(s, n, VOICE_ADSR2));
        volumeTick(v.left, voiceReg(s, n, VOICE_VOLL));
        volumeTick(v.right, voiceReg(s, n, VOICE_VOLR));
        previousOut = out;
    }
    return sums;
}

void capture(SpuState& s, StereoFrame cd)
{
    const uint32_t offset = (s.captureIndex & (CAPTURE_SAMPLES - 1)) * 2;
    const uint16_t values[4] = {static_cast<uint16_t>(cd.left), static_cast<uint16_t>(cd.right),
                                static_cast<uint16_t>(s.voices[1].out), static_cast<uint16_t>(s.voices[3].out)};
    const bool irqs = reg(s, REG_RAMCTL) & 0x000C;
    for (uint32_t b = 0; b < 4; ++b) {
        const uint32_t a = b * 0x400 + offset;
        ramWrite(s.ram, a, values[b]);
        if (irqs) irqTouch(s.irq, a);
    }
    s.captureIndex = (s.captureIndex + 1) & (CAPTURE_SAMPLES - 1);
}

}  // namespace

StereoFrame spuTick(SpuState& s, StereoFrame cdda)
{
    applyKeys(s);
    const uint16_t cnt = reg(s, REG_SPUCNT);
    noiseTick(s.noise, cnt);
    Sums sums = runVoices(s);
    if (!(cnt & CNT_UNMUTE)) sums = {};

    StereoFrame cd;
    cdInputPop(s.cd, cd.left, cd.right);
    cd.left = static_cast<int16_t>(sat16(cd.left + cdda.left));
    cd.right = static_cast<int16_t>(sat16(cd.right + cdda.right));
    capture(s, cd);
    const int32_t cdLeft = mul15(cd.left, static_cast<int16_t>(reg(s, REG_AVOLL)));
    const int32_t cdRight = mul15(cd.right, static_cast<int16_t>(reg(s, REG_AVOLR)));
    if (cnt & CNT_CD) {
        sums.dryLeft += cdLeft;
        sums.dryRight += cdRight;
    }
    if (cnt & CNT_CD_REVERB) {
        sums.reverbLeft += cdLeft;
        sums.reverbRight += cdRight;
    }

    const ReverbParams params{&s.regs[(REG_REVERB - REG_FIRST) / 2], static_cast<uint32_t>(reg(s, REG_ESA)) << 3,
                              (cnt & CNT_REVERB) != 0, static_cast<int16_t>(reg(s, REG_EVOLL)),
                              static_cast<int16_t>(reg(s, REG_EVOLR))};
    int32_t wetLeft = 0;
    int32_t wetRight = 0;
    reverbTick(s.reverb, s.ram, s.irq, params, sat16(sums.reverbLeft), sat16(sums.reverbRight), wetLeft, wetRight);

    volumeTick(s.mainLeft, reg(s, REG_MVOLL));
    volumeTick(s.mainRight, reg(s, REG_MVOLR));
    return {static_cast<int16_t>(sat16(mul15(sat16(sums.dryLeft + wetLeft), s.mainLeft.current))),
            static_cast<int16_t>(sat16(mul15(sat16(sums.dryRight + wetRight), s.mainRight.current)))};
}

uint32_t spuTicksDue(SpuState& s, uint32_t units)
{
    const uint64_t total = static_cast<uint64_t>(s.cycleRemainder) + units;
    s.cycleRemainder = static_cast<uint32_t>(total % ASYNC_UNITS_PER_TICK);
    return static_cast<uint32_t>(total / ASYNC_UNITS_PER_TICK);
}

}  // namespace spu
