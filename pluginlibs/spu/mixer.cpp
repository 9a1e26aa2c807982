#include "mixer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "quiet_voices.h"
#include "spu_math.h"

namespace spu {

namespace {

// Keys are only pending at the first tick of a run, which then ticks every
// voice; a quiet voice is silent already, so silencing it again changes nothing.
void applyKeys(SpuState& s, uint32_t ticked)
{
    if (!(reg(s, REG_SPUCNT) & CNT_ENABLE)) {
        for (uint32_t bits = ticked; bits; bits &= bits - 1) envelopeSilence(s.voices[std::countr_zero(bits)].envelope);
        s.pendingKeyOn = 0;
        s.pendingKeyOff = 0;
        return;
    }
    // Key off first, so that both in one tick start the voice.
    const uint32_t off = s.pendingKeyOff & VOICE_MASK;
    const uint32_t on = s.pendingKeyOn & VOICE_MASK;
    s.pendingKeyOff = 0;
    s.pendingKeyOn = 0;
    for (uint32_t bits = off | on; bits; bits &= bits - 1) {
        const uint32_t v = static_cast<uint32_t>(std::countr_zero(bits));
        if (off >> v & 1) envelopeKeyOff(s.voices[v].envelope);
        if (on >> v & 1) voiceKeyOn(s.voices[v], voiceReg(s, v, VOICE_SSA));
    }
    s.endx &= ~on;
}

struct Sums {
    int32_t dryLeft = 0, dryRight = 0, reverbLeft = 0, reverbRight = 0;
};

struct VoiceMasks {
    uint32_t noise, reverb, modulation;
    int32_t noiseLevel;
};

// One voice's part of a tick; returns its output after the envelope.
int32_t tickVoice(SpuState& s, uint32_t n, const VoiceMasks& m, int32_t previousOut, Sums& sums)
{
    Voice& v = s.voices[n];
    const uint16_t volumeLeft = voiceReg(s, n, VOICE_VOLL);
    const uint16_t volumeRight = voiceReg(s, n, VOICE_VOLR);
    // A fixed volume written since the last tick is heard in this one.
    volumeLatch(v.left, volumeLeft);
    volumeLatch(v.right, volumeRight);
    voiceFetch(v, s.ram, s.irq);
    // A silent voice still walks its blocks (end flags, IRQ), but what it
    // would sound is not needed.
    const bool silent = v.envelope.level == 0;
    const int32_t sample = silent ? 0 : (m.noise >> n & 1) ? m.noiseLevel : voiceSample(v);
    const int32_t out = mul15(sample, v.envelope.level);
    v.out = static_cast<int16_t>(out);
    const int32_t l = mul15(out, v.left.current);
    const int32_t r = mul15(out, v.right.current);
    sums.dryLeft += l;
    sums.dryRight += r;
    if (m.reverb >> n & 1) {
        sums.reverbLeft += l;
        sums.reverbRight += r;
    }
    const uint32_t step = voicePitchStep(voiceReg(s, n, VOICE_PITCH), m.modulation >> n & 1, previousOut);
    if (voiceAdvance(v, step)) s.endx |= 1u << n;
    // Released to 0 it stays there until the next key on.
    if (!(silent && v.envelope.phase == ENVELOPE_RELEASE))
        envelopeTick(v.envelope, voiceReg(s, n, VOICE_ADSR1), voiceReg(s, n, VOICE_ADSR2));
    volumeStep(v.left, volumeLeft);
    volumeStep(v.right, volumeRight);
    return out;
}

// The voices in `ticked`; the others are quiet and give 0.
Sums runVoices(SpuState& s, uint32_t ticked)
{
    Sums sums;
    if (!ticked) return sums;
    const VoiceMasks m{voiceMask(s, REG_NON0), voiceMask(s, REG_EON0), voiceMask(s, REG_PMON0) & ~1u,
                       static_cast<int16_t>(s.noise.level)};
    int32_t previousOut = 0;
    for (uint32_t bits = ticked; bits; bits &= bits - 1) {
        const uint32_t n = static_cast<uint32_t>(std::countr_zero(bits));
        if (n == 0 || !(ticked >> (n - 1) & 1)) previousOut = 0;
        previousOut = tickVoice(s, n, m, previousOut, sums);
    }
    return sums;
}

// What a tick reads of the registers besides the voices'; no register
// changes within a run, so a run reads them once.
struct TickRegisters {
    uint16_t cnt;
    bool captureIrqs;
    int16_t cdLeft, cdRight;
    ReverbParams reverb;
    uint16_t mainLeft, mainRight;
};

TickRegisters tickRegisters(const SpuState& s)
{
    const uint16_t cnt = reg(s, REG_SPUCNT);
    return {cnt,
            (reg(s, REG_RAMCTL) & 0x000C) != 0,
            static_cast<int16_t>(reg(s, REG_AVOLL)),
            static_cast<int16_t>(reg(s, REG_AVOLR)),
            {&s.regs[(REG_REVERB - REG_FIRST) / 2], static_cast<uint32_t>(reg(s, REG_ESA)) << 3,
             (cnt & CNT_REVERB) != 0, static_cast<int16_t>(reg(s, REG_EVOLL)), static_cast<int16_t>(reg(s, REG_EVOLR))},
            reg(s, REG_MVOLL),
            reg(s, REG_MVOLR)};
}

void capture(SpuState& s, StereoFrame cd, bool irqs)
{
    const uint32_t offset = (s.captureIndex & (CAPTURE_SAMPLES - 1)) * 2;
    const uint16_t values[4] = {static_cast<uint16_t>(cd.left), static_cast<uint16_t>(cd.right),
                                static_cast<uint16_t>(s.voices[1].out), static_cast<uint16_t>(s.voices[3].out)};
    for (uint32_t b = 0; b < 4; ++b) {
        const uint32_t a = b * CAPTURE_BYTES + offset;
        ramWrite(s.ram, a, values[b]);
        if (irqs) irqTouch(s.irq, a);
    }
    s.captureIndex = (s.captureIndex + 1) & (CAPTURE_SAMPLES - 1);
}

// The capture buffers over `ticks` ticks with nothing in them.
void captureSilence(SpuState& s, uint32_t ticks)
{
    const uint32_t n = ticks < CAPTURE_SAMPLES ? ticks : CAPTURE_SAMPLES;
    const uint32_t first = s.captureIndex & (CAPTURE_SAMPLES - 1);
    const uint32_t beforeWrap = n < CAPTURE_SAMPLES - first ? n : CAPTURE_SAMPLES - first;
    for (uint32_t b = 0; b < 4; ++b) {
        uint16_t* buffer = &s.ram.halfwords[b * CAPTURE_BYTES / 2];
        std::fill(buffer + first, buffer + first + beforeWrap, 0);
        std::fill(buffer, buffer + (n - beforeWrap), 0);
    }
    s.captureIndex = (s.captureIndex + ticks) & (CAPTURE_SAMPLES - 1);
}

// How many of the frames from the start are silent, four at a time.
uint32_t silencePulled(const StereoFrame* frames, uint32_t count)
{
    static_assert(sizeof(StereoFrame) == 4);
    uint32_t n = 0;
    for (; n + 4 <= count; n += 4) {
        uint64_t pairs[2];
        std::memcpy(pairs, frames + n, sizeof pairs);
        if (pairs[0] | pairs[1]) break;
    }
    while (n < count && frames[n].left == 0 && frames[n].right == 0) ++n;
    return n;
}

// Ticks with every voice quiet, no CD input (none queued, silence pulled)
// and a silent reverb give silence and capture it, and only the clocks
// move: those run at once. Returns how many of the first `count` ticks
// were run so (0 when the first is not silent).
uint32_t silentTicks(SpuState& s, const TickRegisters& r, const StereoFrame* cdda, StereoFrame* out, uint32_t count)
{
    // Capture must not pass the interrupt; the reverb checks its own accesses.
    if (s.cd.count != 0 || (r.captureIrqs && irqWaitsIn(s.irq, 0, 4 * CAPTURE_BYTES))) return 0;
    const uint32_t n = silencePulled(cdda, count);
    if (n == 0 || !reverbSilentRun(s.reverb, s.ram, s.irq, r.reverb, n)) return 0;
    noiseRun(s.noise, r.cnt, n);
    captureSilence(s, n);
    volumeRun(s.mainLeft, r.mainLeft, n);
    volumeRun(s.mainRight, r.mainRight, n);
    std::fill(out, out + n, StereoFrame{});
    return n;
}

// One tick in which the voices outside `ticked` are quiet. Within a run no
// keys are pending after its first tick, so with every voice quiet there
// are none to take and none to silence.
[[gnu::always_inline]] inline StereoFrame tickWith(SpuState& s, const TickRegisters& r, StereoFrame cdda,
                                                   uint32_t ticked)
{
    if (ticked) applyKeys(s, ticked);
    noiseTick(s.noise, r.cnt);
    Sums sums = runVoices(s, ticked);
    if (!(r.cnt & CNT_UNMUTE)) sums = {};

    StereoFrame cd;
    cdInputPop(s.cd, cd.left, cd.right);
    cd.left = static_cast<int16_t>(sat16(cd.left + cdda.left));
    cd.right = static_cast<int16_t>(sat16(cd.right + cdda.right));
    capture(s, cd, r.captureIrqs);
    const int32_t cdLeft = mul15(cd.left, r.cdLeft);
    const int32_t cdRight = mul15(cd.right, r.cdRight);
    if (r.cnt & CNT_CD) {
        sums.dryLeft += cdLeft;
        sums.dryRight += cdRight;
    }
    if (r.cnt & CNT_CD_REVERB) {
        sums.reverbLeft += cdLeft;
        sums.reverbRight += cdRight;
    }

    int32_t wetLeft = 0;
    int32_t wetRight = 0;
    reverbTick(s.reverb, s.ram, s.irq, r.reverb, sat16(sums.reverbLeft), sat16(sums.reverbRight), wetLeft, wetRight);

    volumeTick(s.mainLeft, r.mainLeft);
    volumeTick(s.mainRight, r.mainRight);
    return {static_cast<int16_t>(sat16(mul15(sat16(sums.dryLeft + wetLeft), s.mainLeft.current))),
            static_cast<int16_t>(sat16(mul15(sat16(sums.dryRight + wetRight), s.mainRight.current)))};
}

// The ticks [tick, count) of a run that ticks the voices in `ticked`
// (none when allQuiet, which the compiler then leaves out).
template <bool allQuiet>
uint32_t runTicks(SpuState& s, QuietVoices& quiet, const StereoFrame* cdda, StereoFrame* out, uint32_t tick,
                  uint32_t count, uint32_t ticked)
{
    const TickRegisters r = tickRegisters(s);
    uint32_t trySilence = tick;
    while (tick < count) {
        if (tick == quiet.next()) quiet.run(s, tick);
        // A voice's fetch that raised the interrupt ends the run with its tick.
        if (allQuiet && tick >= trySilence && !s.irq.raised) {
            const uint32_t end = quiet.next() < count ? quiet.next() : count;
            const uint32_t n = silentTicks(s, r, cdda + tick, out + tick, end - tick);
            tick += n;
            if (n > 0) continue;
            // Input in the filters and echo in the rings are gone after a
            // filter's length of silence; until then a new look is wasted.
            trySilence = tick + REVERB_HISTORY;
        }
        out[tick] = tickWith(s, r, cdda[tick], allQuiet ? 0 : ticked);
        ++tick;
        if (s.irq.raised) break;
    }
    return tick;
}

}  // namespace

StereoFrame spuTick(SpuState& s, StereoFrame cdda)
{
    return tickWith(s, tickRegisters(s), cdda, VOICE_MASK);
}

uint32_t spuRun(SpuState& s, const StereoFrame* cdda, StereoFrame* out, uint32_t count)
{
    if (count == 0) return 0;
    uint32_t tick = 0;
    if (s.pendingKeyOn || s.pendingKeyOff) {
        out[0] = spuTick(s, cdda[0]);
        if (s.irq.raised || count == 1) return 1;
        tick = 1;
    }
    QuietVoices quiet;
    quiet.start(s, tick);
    const uint32_t ticked = VOICE_MASK & ~quiet.mask();
    tick = ticked ? runTicks<false>(s, quiet, cdda, out, tick, count, ticked)
                  : runTicks<true>(s, quiet, cdda, out, tick, count, 0);
    quiet.finish(s, tick);
    return tick;
}

uint32_t spuTicksDue(SpuState& s, uint32_t units)
{
    const uint64_t total = static_cast<uint64_t>(s.cycleRemainder) + units;
    s.cycleRemainder = static_cast<uint32_t>(total % ASYNC_UNITS_PER_TICK);
    return static_cast<uint32_t>(total / ASYNC_UNITS_PER_TICK);
}

}  // namespace spu
