// The sound processor's building blocks against the hardware's rules and the
// reference values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "adpcm.h"
#include "adpcm_builder.h"
#include "envelope.h"
#include "mixer.h"
#include "noise.h"
#include "registers.h"
#include "spu_state.h"
#include "tables.h"
#include "transfer.h"
#include "voice.h"
#include "volume.h"

using namespace spu;
using spu_test::adpcmBlock;
using spu_test::adpcmFill;
using spu_test::Block;

namespace {

// ---------------------------------------------------------------------------
// ADPCM

struct DecodeCase {
    const char* what;
    Block block;
    // The two earlier samples the filter predicts from, prev1 (the latest) first. They stand for
    // the block that played before this one.
    AdpcmHistory history;
    // Expected leading samples. The list may be shorter than 28, since only the entries given here
    // are compared.
    std::vector<int16_t> first;
};

TEST(Adpcm, DecodesReferenceBlocks)
{
    // Nibbles are signed 4-bit values in the top of a halfword, so 7 becomes 0x7000 and 8 becomes
    // -0x8000.
    std::array<uint8_t, 28> ramp{};
    for (int i = 0; i < 28; ++i) ramp[i] = static_cast<uint8_t>((i % 8) + 1);   // 1..8 repeating
    // Worked by hand. Filter 1, shift 4: nibble 1 gives 0x1000 >> 4 = 256, plus 4096 * 60 / 64 =
    // 3840, so 4096 again for four samples; zero nibbles then decay it to 3840, 3600 and so on.
    // Filter 2: (1000 * 115 - 500 * 52 + 32) >> 6 = 1391, where dropping the rounding 32 would
    // give 1390. Filter 3: (-3 * 98 + 3 * 55 + 32) >> 6 = -2, plus nibble -1, is -3, which holds
    // only if the shift rounds down.
    const std::vector<DecodeCase> cases = {
        {"nibble order and the sign of nibble 8", adpcmBlock(0x00, 0, ramp), {0, 0},
         {0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000, 0x7000, -0x8000}},
        {"filter 1, shift 4, history update", [] {
             Block b = adpcmFill(0x14, 0, 0);
             b[2] = b[3] = 0x11;
             return b;
         }(), {0x1000, 0}, {4096, 4096, 4096, 4096, 3840, 3600, 3375, 3164}},
        {"filter 4 with both history terms", adpcmFill(0x4C, 0, 0x77), {0x7000, 0x7000},
         {27783, 26088, 23691, 20710, 17275, 13522}},
        {"shift 13 acts as 9", adpcmFill(0x2D, 0, 0x88), {100, -200}, {278, 354, 346, 270, 140, -32}},
        {"shift 9 itself", adpcmFill(0x29, 0, 0x88), {100, -200}, {278, 354, 346, 270, 140, -32}},
        {"arithmetic shift rounding", adpcmFill(0x3C, 0, 0xFF), {-3, -3}, {-3, -3, -3, -3, -3, -3}},
        {"filter 2 prediction", adpcmFill(0x20, 0, 0x00), {1000, 500}, {1391, 1687}},
        {"undocumented filter 5 acts as 0", adpcmFill(0x50, 0, 0x11), {1000, 500}, {4096, 4096}},
        {"saturation keeps the clamped value as history", adpcmFill(0x10, 0, 0x77), {0x7000, 0},
         {32767, 32767}},
    };
    for (const DecodeCase& c : cases) {
        // The decoder updates the history in place, so it gets a copy and the case table stays
        // const.
        AdpcmHistory h = c.history;
        int16_t out[28];
        adpcmDecodeBlock(c.block.data(), h, out);
        for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(out[i], c.first[i]) << c.what << ", sample " << i;
        // The history must end as the last two output samples. In the saturation case this is what
        // catches an unclamped sum being carried on.
        EXPECT_EQ(h.prev1, out[27]) << c.what;
        EXPECT_EQ(h.prev2, out[26]) << c.what;
    }
}

TEST(Adpcm, EveryShiftScalesTheNibble)
{
    for (uint8_t shift = 0; shift <= 15; ++shift) {
        // Shift 12 is the last that scales normally: 0x7000 >> 12 leaves 7. From 13 on the result
        // is that of shift 9, so 7 gives 0x7000 >> 9 = 56.
        const int effective = shift > 12 ? 9 : shift;
        // Largest, most negative and smallest positive nibble. The header has filter 0, so the
        // earlier samples add nothing to the outputs.
        std::array<uint8_t, 28> n{};
        n[0] = 7;
        n[1] = 8;   // -8
        n[2] = 1;
        AdpcmHistory h{};
        int16_t out[28];
        adpcmDecodeBlock(adpcmBlock(shift, 0, n).data(), h, out);
        EXPECT_EQ(out[0], 0x7000 >> effective) << "shift " << int(shift);
        EXPECT_EQ(out[1], -0x8000 >> effective) << "shift " << int(shift);
        EXPECT_EQ(out[2], 0x1000 >> effective) << "shift " << int(shift);
    }
}

// ---------------------------------------------------------------------------
// Interpolation and pitch

int32_t interpolateAt(int16_t oldest, int16_t older, int16_t old, int16_t newest, uint32_t phase)
{
    Voice v{};
    v.samples[0] = oldest;
    v.samples[1] = older;
    v.samples[2] = old;
    v.samples[3] = newest;
    // A whole sample is 0x1000 counter units, so an 8-bit phase sits in bits 4-11: phase 0x80
    // becomes 0x800, half way between two samples.
    v.counter = phase << 4;
    return voiceSample(v);
}

TEST(Interpolation, TableIsTheHardwareTable)
{
    const auto& g = INTERPOLATION_TABLE;
    for (int i = 0; i < 0x10; ++i) EXPECT_EQ(g[i], -1);
    EXPECT_EQ(g[0x100], 0x1307);
    EXPECT_EQ(g[0x1FF], 0x59B3);
    for (int i = 0; i < 0x100; ++i) {
        // The four weights used together at phase i. They add up to about 0x7F80 rather than
        // 0x8000, so a constant input comes out slightly quieter at every phase.
        const int sum = g[i] + g[0xFF - i] + g[0x100 + i] + g[0x1FF - i];
        EXPECT_TRUE(sum >= 0x7F7F && sum <= 0x7F81) << "phase " << i << " sums to " << sum;
    }
}

TEST(Interpolation, ReferenceValues)
{
    struct Case {
        int16_t s;
        int32_t at0, at80, atFF;
    };
    // With four equal samples only the sum of the weights matters. 0x4000 * 0x7F80 / 0x8000 would
    // be 16320; the result is 16318 because each of the four products is rounded down on its own.
    for (const Case c : {Case{0x4000, 16318, 16319, 16318}, Case{-0x8000, -32640, -32639, -32640},
                         Case{0x7FFF, 32637, 32635, 32637}}) {
        EXPECT_EQ(interpolateAt(c.s, c.s, c.s, c.s, 0x00), c.at0) << c.s;
        EXPECT_EQ(interpolateAt(c.s, c.s, c.s, c.s, 0x80), c.at80) << c.s;
        EXPECT_EQ(interpolateAt(c.s, c.s, c.s, c.s, 0xFF), c.atFF) << c.s;
    }
    // A single non-zero sample shows which weight it meets: 0x1000 * g[0x1FF] >> 15 = 0x1000 *
    // 0x59B3 >> 15 = 2870. With g[0x100] it would be 608.
    EXPECT_EQ(interpolateAt(0, 0x1000, 0, 0, 0), 2870) << "operand order";
}

int ticksPerBlock(uint16_t pitch)
{
    // The voice starts at counter 0 with no block wanted, so the result is the number of steps
    // that use up 28 samples.
    Voice v{};
    for (int t = 1; t <= 100000; ++t) {
        voiceAdvance(v, voicePitchStep(pitch, false, 0));
        if (v.needBlock) return t;
    }
    // Reached when the voice does not move at all, as with pitch 0.
    return -1;
}

TEST(Pitch, TicksPerBlock)
{
    // A block is 28 * 0x1000 counter units. Pitch 0x0800 needs 56 ticks for it and 0x4000 needs 7,
    // which is the fastest possible.
    EXPECT_EQ(ticksPerBlock(0x1000), 28);
    EXPECT_EQ(ticksPerBlock(0x0800), 56);
    EXPECT_EQ(ticksPerBlock(0x4000), 7);
    EXPECT_EQ(ticksPerBlock(0x6000), 7) << "steps above 0x3FFF are clamped to 0x4000";
    EXPECT_EQ(ticksPerBlock(0x0000), -1);
}

TEST(Pitch, Modulation)
{
    // The step is pitch * (modulator + 0x8000) >> 15, so a modulator of 0 leaves the pitch alone
    // and -0x8000 stops it. For 0x4000: 0x1000 * 0xC000 >> 15 = 0x1800.
    EXPECT_EQ(voicePitchStep(0x1000, true, 0), 0x1000u);
    EXPECT_EQ(voicePitchStep(0x1000, true, -0x8000), 0u);
    EXPECT_EQ(voicePitchStep(0x1000, true, 0x4000), 0x1800u);
    EXPECT_EQ(voicePitchStep(0x1000, true, 0x7FFF), 0x1FFFu);
    // The product is 0x3000 * 0xC000 >> 15 = 0x4800. Clamping the pitch before multiplying would
    // let that through.
    EXPECT_EQ(voicePitchStep(0x3000, true, 0x4000), 0x4000u) << "clamped after the multiplication";
    // As a signed value the pitch is -0x8000. Times one it stays negative, the 16-bit mask turns
    // it into 0x8000, and the clamp brings that to 0x4000.
    EXPECT_EQ(voicePitchStep(0x8000, true, 0), 0x4000u) << "PITCH taken as signed, then masked";
    EXPECT_EQ(voicePitchStep(0xF000, true, 0x7FFF), 0x4000u);
}

// ---------------------------------------------------------------------------
// Envelope

struct EnvelopeCase {
    const char* what;
    // Phase to start in. It is set directly, so a case need not run through the phases before it.
    uint8_t phase;
    int16_t start;
    uint16_t adsr1, adsr2;
    bool falling;     // count until the level is at or below target, else at or above
    int32_t target;
    // Expected number of ticks, counting the one on which the target is reached.
    int ticks;
};

int envelopeTicks(const EnvelopeCase& c)
{
    Envelope e{};
    e.level = c.start;
    e.phase = c.phase;
    // The bound ends a case whose level never arrives; it then fails with -1 instead of hanging.
    for (int t = 1; t <= 2'000'000; ++t) {
        envelopeTick(e, c.adsr1, c.adsr2);
        if (c.falling ? e.level <= c.target : e.level >= c.target) return t;
    }
    return -1;
}

// ADSR1: attack mode 15, shift 14-10, step 9-8, decay shift 7-4, sustain level 3-0.
constexpr uint16_t attack(bool exp, int shift, int step) { return (exp ? 0x8000 : 0) | shift << 10 | step << 8; }
// ADSR2: release mode 5, shift 4-0.
constexpr uint16_t release(bool exp, int shift) { return (exp ? 0x20 : 0) | shift; }

TEST(Envelope, PhasesReachTheirLevelsOnTime)
{
    // Linear attack at shift 11 adds 7 per tick, and 7 * 4681 = 32767; shift 12 steps every second
    // tick, so 9362. Exponential attack at shift 11 takes 3511 ticks to pass 0x6000, then 1170
    // steps at a quarter of the speed: 3511 + 4680 = 8191. Exponential decreases at shift 0 halve
    // the level and round down: 32767, 16383, 8191 and so on to 0 after 15 ticks. Decay ends at
    // (sustain level + 1) * 0x800, so SL 7 means 0x4000.
    const std::vector<EnvelopeCase> cases = {
        {"attack linear shift 0 step 0", ENVELOPE_ATTACK, 0, attack(false, 0, 0), 0, false, 0x7FFF, 3},
        {"attack linear shift 0 step 3", ENVELOPE_ATTACK, 0, attack(false, 0, 3), 0, false, 0x7FFF, 4},
        {"attack linear shift 5", ENVELOPE_ATTACK, 0, attack(false, 5, 0), 0, false, 0x7FFF, 74},
        {"attack linear shift 11", ENVELOPE_ATTACK, 0, attack(false, 11, 0), 0, false, 0x7FFF, 4681},
        {"attack linear shift 12", ENVELOPE_ATTACK, 0, attack(false, 12, 0), 0, false, 0x7FFF, 9362},
        {"attack exponential shift 0", ENVELOPE_ATTACK, 0, attack(true, 0, 0), 0, false, 0x7FFF, 4},
        {"attack exponential shift 11", ENVELOPE_ATTACK, 0, attack(true, 11, 0), 0, false, 0x7FFF, 8191},
        {"release linear shift 0", ENVELOPE_RELEASE, 0x7FFF, 0, release(false, 0), true, 0, 2},
        {"release linear shift 11", ENVELOPE_RELEASE, 0x7FFF, 0, release(false, 11), true, 0, 4096},
        {"release exponential shift 0", ENVELOPE_RELEASE, 0x7FFF, 0, release(true, 0), true, 0, 15},
        {"release exponential shift 11", ENVELOPE_RELEASE, 0x7FFF, 0, release(true, 11), true, 0, 11132},
        {"decay shift 0 to SL 0", ENVELOPE_DECAY, 0x7FFF, 0x0000, 0, true, 0x800, 4},
        {"decay shift 5 to SL 7", ENVELOPE_DECAY, 0x7FFF, 0x0057, 0, true, 0x4000, 44},
        // Sustain: ADSR2 mode 15, direction 14, shift 12-8, step 7-6.
        {"sustain linear increase shift 0", ENVELOPE_SUSTAIN, 0, 0, 0x0000, false, 0x7FFF, 3},
        {"sustain linear decrease shift 11 step 0 (-8)", ENVELOPE_SUSTAIN, 0x7FFF, 0, 0x4B00, true, 0, 4096},
        {"sustain exponential decrease shift 0", ENVELOPE_SUSTAIN, 0x7FFF, 0, 0xC000, true, 0, 15},
    };
    for (const EnvelopeCase& c : cases) EXPECT_EQ(envelopeTicks(c), c.ticks) << c.what;
}

TEST(Envelope, SustainLevel15EndsDecayAfterOneStep)
{
    // Sustain level 15 puts the target at 0x8000, above any level, yet the phase must not change
    // until the first decay step is due. The starting level of 0x7FFF would otherwise leave decay
    // at once.
    Envelope e{0x7FFF, ENVELOPE_DECAY, 0, 0};
    envelopeTick(e, 0x00FF, 0);   // decay shift 15: one step every 16 ticks
    int ticks = 1;
    // The limit of 100 keeps the loop finite if decay does not end.
    while (e.phase == ENVELOPE_DECAY && ticks < 100) {
        envelopeTick(e, 0x00FF, 0);
        ++ticks;
    }
    EXPECT_EQ(e.phase, ENVELOPE_SUSTAIN);
    EXPECT_EQ(ticks, 16);
    EXPECT_LT(e.level, 0x7FFF);
}

TEST(Envelope, FrozenRatesNeverMove)
{
    Envelope a{0x1234, ENVELOPE_ATTACK, 0, 0};
    Envelope s{0x1234, ENVELOPE_SUSTAIN, 0, 0};
    Envelope r{0x1234, ENVELOPE_RELEASE, 0, 0};
    // The slowest moving rates take a step every 0x8000 ticks, so 100000 ticks would show about
    // three steps if one of these rates were merely slow.
    for (int t = 0; t < 100000; ++t) {
        envelopeTick(a, attack(false, 31, 3), 0);
        // 0x1FC0 is a linear increase with shift 31 and step 3, that is, all rate bits set.
        envelopeTick(s, 0, 0x1FC0);
        envelopeTick(r, 0, release(false, 31));
    }
    EXPECT_EQ(a.level, 0x1234);
    EXPECT_EQ(s.level, 0x1234);
    EXPECT_EQ(r.level, 0x1234);
}

TEST(Envelope, SlowShiftsAllWait0x8000TicksPerStep)
{
    // Shift 26 gives 1 << (26 - 11) = 0x8000 ticks per step. Without the cap, shift 27 would
    // already need 0x10000.
    for (int shift : {26, 27, 29, 30}) {
        Envelope e{};
        envelopeKeyOn(e);
        int firstStep = 0;
        // Running to twice the expected wait lets a shift that doubles the period report its own
        // number, 0x10000, rather than 0.
        for (int t = 1; t <= 0x10000 && !firstStep; ++t) {
            envelopeTick(e, attack(false, shift, 0), 0);
            if (e.level) firstStep = t;
        }
        EXPECT_EQ(firstStep, 0x8000) << "shift " << shift;
        EXPECT_EQ(e.level, 7) << "shift " << shift;
    }
}

TEST(Envelope, AttackDecaySustainRelease)
{
    // Attack +7 << 11 per tick, decay shift 0 to SL 3 (0x2000), sustain frozen, release linear shift 0.
    Envelope e{};
    envelopeKeyOn(e);
    const uint16_t adsr1 = attack(false, 0, 0) | 0x0003;
    const uint16_t adsr2 = 0x1FC0;
    // 14336, 28672, then clamped to 0x7FFF. The tick that reaches the top also switches the phase
    // to decay.
    for (int t = 0; t < 3; ++t) envelopeTick(e, adsr1, adsr2);
    EXPECT_EQ(e.phase, ENVELOPE_DECAY);
    EXPECT_EQ(e.level, 0x7FFF);
    envelopeTick(e, adsr1, adsr2);
    EXPECT_EQ(e.phase, ENVELOPE_DECAY) << "16383 is still above the sustain level 0x2000";
    // The step is proportional to the level: 16383 loses 8192 and lands on 8191, just under the
    // sustain level of 8192.
    envelopeTick(e, adsr1, adsr2);
    EXPECT_EQ(e.phase, ENVELOPE_SUSTAIN);
    EXPECT_EQ(e.level, 8191);
    envelopeTick(e, adsr1, adsr2);
    EXPECT_EQ(e.level, 8191) << "frozen sustain";
    // The low bits of adsr2 are 0, a linear release of -16384 per tick, so the remaining 8191 is
    // gone in one tick.
    envelopeKeyOff(e);
    envelopeTick(e, adsr1, adsr2);
    EXPECT_EQ(e.phase, ENVELOPE_RELEASE);
    EXPECT_EQ(e.level, 0);
}

// ---------------------------------------------------------------------------
// Volumes and noise

TEST(Volume, FixedModeDecoding)
{
    // Fixed mode doubles the 15-bit register value and reads the result as signed 16 bits. 0x4000
    // therefore becomes 0x8000, the most negative volume, and 0x7FFF becomes 0xFFFE, or -2.
    EXPECT_EQ(volumeFixed(0x3FFF), 0x7FFE);
    EXPECT_EQ(volumeFixed(0x2000), 0x4000);
    EXPECT_EQ(volumeFixed(0x4000), -0x8000);
    EXPECT_EQ(volumeFixed(0x7FFF), -0x0002);
    EXPECT_EQ(volumeFixed(0x0001), 0x0002);
}

TEST(Volume, Sweeps)
{
    // Sweep register: 15 sweep, 14 exponential, 13 decrease, 12 negative phase, 6-2 shift, 1-0 step.
    VolumeState up{0, 0, 0};
    for (int t = 0; t < 3; ++t) volumeTick(up, 0x8000);
    EXPECT_EQ(up.current, 0x7FFF) << "linear increase, shift 0 step +7: three ticks";

    VolumeState inverted{0, 0, 0};
    for (int t = 0; t < 3; ++t) volumeTick(inverted, 0x9000);
    EXPECT_EQ(inverted.current, -0x8000) << "negative phase increase goes towards -0x8000";

    VolumeState snap{0x4000, 0, 0};
    volumeTick(snap, 0xB000);
    EXPECT_EQ(snap.current, 0) << "negative phase decrease of a positive volume snaps to 0";

    VolumeState down{0x7FFF, 0, 0};
    // 0x7FFF goes to 0x3FFF and then to -1, which has to be held at 0 instead of turning into a
    // negative volume.
    volumeTick(down, 0xA000);
    volumeTick(down, 0xA000);
    EXPECT_EQ(down.current, 0) << "linear decrease by 8 << 11 per tick stops at 0";

    VolumeState frozen{0x3000, 0, 0};
    // More than two of the longest step periods of 0x8000 ticks, so a slow rate would be seen to
    // move.
    for (int t = 0; t < 70000; ++t) volumeTick(frozen, 0x907F);
    EXPECT_EQ(frozen.current, 0x3000) << "rate 0x7F keeps a positive volume under a negative-phase sweep";
}

TEST(Volume, ExponentialSweeps)
{
    struct Case {
        const char* what;
        uint16_t reg;
        int16_t start;
        std::vector<int16_t> levels;   // after each tick
    };
    // In the first case 0 + 0x3800 + 0x3800 = 0x7000 is above 0x6000, so the next step is a
    // quarter, 0x0E00, giving 0x7E00, and the one after is clamped. In the second the first tick
    // still shows the starting value, because the step comes only when its two-tick wait is over.
    const std::vector<Case> cases = {
        // +7 << 11 per tick, a quarter of it once above 0x6000.
        {"increase slows down above 0x6000", 0xC000, 0, {0x3800, 0x7000, 0x7E00, 0x7FFF, 0x7FFF}},
        // Shift 10: half the step (7) every second tick above 0x6000.
        {"increase at shift 10 above 0x6000", 0xC028, 0x7000, {0x7000, 0x7007, 0x7007, 0x700E}},
        // Step -8 << 11 scaled by the level: halves each tick.
        {"decrease is proportional", 0xE000, 0x4000, {0x2000, 0x1000, 0x0800, 0x0400}},
        {"decrease of a negative volume with the phase bit", 0xF000, -0x4000, {-0x2000, -0x1000, -0x0800}},
        {"decrease of a negative volume without it stops at 0", 0xE000, -0x4000, {0}},
    };
    for (const Case& c : cases) {
        VolumeState v{c.start, 0, 0};
        for (size_t t = 0; t < c.levels.size(); ++t) {
            volumeTick(v, c.reg);
            EXPECT_EQ(v.current, c.levels[t]) << c.what << ", tick " << t + 1;
        }
    }
}

TEST(Noise, ShiftRegisterSequence)
{
    // Each shift moves the level left and feeds in the inverted XOR of bits 15, 12, 11 and 10.
    // From 0 this brings in ones until bit 10 is set: 0x07FF therefore shifts in a 0 and becomes
    // 0x0FFE.
    const uint16_t expected[16] = {0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F, 0x00FF,
                                   0x01FF, 0x03FF, 0x07FF, 0x0FFE, 0x1FFD, 0x3FFA, 0x7FF4, 0xFFE8};
    Noise fast{};
    Noise half{};
    for (int t = 0; t < 16; ++t) {
        noiseTick(fast, 15 << 10);
        EXPECT_EQ(fast.level, expected[t]) << "tick " << t + 1;
    }
    for (int t = 0; t < 32; ++t) {
        noiseTick(half, 14 << 10);
        // Shift 14 runs at half the speed, but its first shift also falls on tick 1, so ticks 1
        // and 2 both show expected[0].
        EXPECT_EQ(half.level, expected[t / 2]) << "shift 14, tick " << t + 1;
    }
}

// A run of the clock at once against its ticks one by one: every noise
// clock (shift 0..15, step 4..7, so periods from 0x20000 down to below the
// step), runs from 1 tick to past the slowest period, and timers as a
// state record may hold them (mid-period, just before a shift, negative
// and damaged).
TEST(Noise, RunMatchesTickByTick)
{
    const uint32_t runs[] = {1, 2, 3, 7, 64, 735, 40000};
    const int32_t timers[] = {0, 1, 3, 4, 0x1234, 0x1FFFF, 0x20000, -1, -3, -0x8000, -0x30000, 0x7FFFFFFF};
    for (uint32_t clock = 0; clock < 64; ++clock) {
        // The six clock bits are SPUCNT 13-8, the shift in the upper four and the step in the
        // lower two; bit 15 keeps the SPU enabled.
        const uint16_t spucnt = static_cast<uint16_t>(0x8000 | clock << 8);
        for (const int32_t timer : timers) {
            for (const uint32_t ticks : runs) {
                Noise byTicks{timer, 0x5A5A, 0};
                // Both runs must start from the same timer and level, so the copy is taken before
                // either is advanced.
                Noise atOnce = byTicks;
                for (uint32_t t = 0; t < ticks; ++t) noiseTick(byTicks, spucnt);
                noiseRun(atOnce, spucnt, ticks);
                // ASSERT stops at the first mismatch. There are 64 * 12 * 7 = 5376 combinations,
                // and one wrong rule could fail thousands of them.
                ASSERT_EQ(atOnce.timer, byTicks.timer) << "clock " << clock << ", timer " << timer << ", " << ticks << " ticks";
                ASSERT_EQ(atOnce.level, byTicks.level) << "clock " << clock << ", timer " << timer << ", " << ticks << " ticks";
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The whole SPU through its registers

class Spu : public ::testing::Test {
protected:
    // All helpers below act on this one state, so register writes, uploads and ticks in a test
    // build on each other in the order they are called.
    std::unique_ptr<SpuState> s = std::make_unique<SpuState>();

    void SetUp() override
    {
        *s = SpuState{};
        // Bit 15 enables the SPU and bit 14 unmutes it. The main volumes of 0x3FFF decode to
        // 0x7FFE, which is why expected outputs carry that factor.
        write(REG_SPUCNT, 0xC000);
        write(REG_MVOLL, 0x3FFF);
        write(REG_MVOLR, 0x3FFF);
    }
    // Callers pass the low 12 bits of the register address; the OR supplies the I/O base.
    void write(uint32_t r, uint16_t v) { registerWrite(*s, 0x1F801000 | r, v); }
    uint16_t read(uint32_t r) const { return registerRead(*s, 0x1F801000 | r); }
    void writeVoice(uint32_t v, uint32_t offset, uint16_t value) { write(REG_FIRST + 16 * v + offset, value); }
    uint16_t readVoice(uint32_t v, uint32_t offset) const { return read(REG_FIRST + 16 * v + offset); }
    StereoFrame tick(StereoFrame cd = {}) { return spuTick(*s, cd); }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i) tick();
    }
    void upload(uint32_t byteAddress, const std::vector<Block>& blocks)
    {
        // The address is kept in units of 8 bytes, so byteAddress must be a multiple of 8. Writing
        // through the transfer functions directly needs no transfer mode in SPUCNT, but it does
        // pass the IRQ state, so upload before arming an IRQ on the same area.
        transferSetAddress(s->transfer, static_cast<uint16_t>(byteAddress >> 3));
        for (uint16_t h : spu_test::halfwords(blocks)) transferWrite(s->transfer, s->ram, s->irq, h);
    }
    void keyOn(uint32_t voiceMask)
    {
        // The mask is split over two registers, voices 0-15 and the rest. The voices start at the
        // next tick, and only if the SPU is enabled then.
        write(REG_KON0, voiceMask & 0xFFFF);
        write(REG_KON1, voiceMask >> 16);
    }
    // A voice at full fixed volume whose envelope settles at HELD after four
    // ticks: attack +7 << 11 per tick to 0x7FFF, one decay step of -16384
    // (sustain level 15 ends decay at once), then a frozen sustain.
    static constexpr int16_t HELD = 0x7FFF - 16384;
    void setupVoice(uint32_t v, uint32_t address, uint16_t pitch)
    {
        // Start addresses are also in units of 8 bytes: 0x1000 is stored as 0x0200.
        writeVoice(v, VOICE_SSA, static_cast<uint16_t>(address >> 3));
        writeVoice(v, VOICE_PITCH, pitch);
        writeVoice(v, VOICE_VOLL, 0x3FFF);
        writeVoice(v, VOICE_VOLR, 0x3FFF);
        writeVoice(v, VOICE_ADSR1, 0x000F);
        writeVoice(v, VOICE_ADSR2, 0x1FC0);
    }
};

TEST_F(Spu, RegistersReadBack)
{
    // These registers return what was written. Those that behave differently are checked one by
    // one after the loop.
    for (uint32_t r : {0xC00u, 0xC02u, 0xC04u, 0xC06u, 0xC08u, 0xC0Au, 0xD80u, 0xD84u, 0xD88u, 0xD8Cu, 0xD90u,
                       0xD94u, 0xD98u, 0xDA2u, 0xDA4u, 0xDA6u, 0xDACu, 0xDB0u, 0xDB4u, 0xDBCu, 0xDC0u, 0xDFEu}) {
        write(r, 0x1234);
        EXPECT_EQ(read(r), 0x1234) << std::hex << r;
    }
    write(REG_ENDX0, 0xFFFF);
    EXPECT_EQ(read(REG_ENDX0), 0) << "ENDX is read-only";
    write(REG_SPUSTAT, 0xFFFF);
    EXPECT_EQ(read(REG_DATA), 0);
    writeVoice(5, VOICE_LSAX, 0x0201);
    EXPECT_EQ(readVoice(5, VOICE_LSAX), 0x0201);
    writeVoice(5, VOICE_ENVX, 0x2222);
    EXPECT_EQ(readVoice(5, VOICE_ENVX), 0x2222);
    EXPECT_EQ(registerRead(*s, 0x1F801E00), 0) << "outside the routed range";
}

TEST_F(Spu, StatusFollowsControl)
{
    struct Case {
        uint16_t cnt, status;
    };
    // The low six bits repeat SPUCNT. Transfer mode 2 (0x20) adds 0x180 and mode 3 (0x30) adds
    // 0x280, so 0xC03F reads as 0x3F | 0x280 = 0x2BF.
    for (const Case c : {Case{0xC000, 0x0000}, Case{0xC010, 0x0010}, Case{0xC020, 0x01A0}, Case{0xC030, 0x02B0},
                         Case{0xC03F, 0x02BF}}) {
        write(REG_SPUCNT, c.cnt);
        EXPECT_EQ(read(REG_SPUSTAT), c.status) << std::hex << c.cnt;
        EXPECT_EQ(read(REG_SPUSTAT) & 0x0400, 0) << "transfers are never busy";
    }
}

TEST_F(Spu, CaptureHalfAndIndex)
{
    write(REG_RAMCTL, 0x0004);
    int toggles = 0;
    bool half = false;
    // 0x200 ticks are one full pass through the capture buffers: the half flag rises in the middle
    // and falls at the wrap, which makes two changes and leaves the index at 0.
    for (int t = 0; t < 0x200; ++t) {
        tick();
        const bool now = read(REG_SPUSTAT) & 0x0800;
        toggles += now != half;
        half = now;
    }
    EXPECT_EQ(toggles, 2);
    EXPECT_EQ(s->captureIndex, 0u);
}

TEST_F(Spu, LoopFlagsAndEndFlags)
{
    // Block 0 sets the loop start, block 1 ends with repeat: the voice loops on both.
    upload(0x1000, {adpcmFill(0x00, ADPCM_LOOP_START, 0x11), adpcmFill(0x00, ADPCM_LOOP_END | ADPCM_LOOP_REPEAT, 0x22)});
    setupVoice(0, 0x1000, 0x1000);
    keyOn(1);
    // Two blocks at pitch 0x1000 last 2 * 28 = 56 ticks, counted from the tick that takes the key
    // on. This stops one tick short of the end.
    ticks(55);
    EXPECT_EQ(read(REG_ENDX0), 0);
    EXPECT_EQ(readVoice(0, VOICE_LSAX), 0x1000 >> 3) << "loop start sets the repeat address";
    tick();
    EXPECT_EQ(read(REG_ENDX0), 1) << "set when the loop-end block finishes";
    EXPECT_EQ(s->voices[0].blockAddress, 0x1000u);
    EXPECT_EQ(readVoice(0, VOICE_ENVX), HELD) << "repeat keeps the envelope";
    keyOn(1);
    tick();
    EXPECT_EQ(read(REG_ENDX0), 0) << "key on clears ENDX";
}

TEST_F(Spu, LoopEndWithoutRepeatSilencesAndKeepsFetching)
{
    // A silent block that loops on itself, the target of the jump. Its own loop-start flag sets
    // LSAX to 0x2000 again on each pass.
    upload(0x2000, {adpcmFill(0x00, ADPCM_LOOP_START | ADPCM_LOOP_END | ADPCM_LOOP_REPEAT, 0x00)});
    upload(0x1000, {adpcmFill(0x00, 0, 0x33), adpcmFill(0x00, ADPCM_LOOP_END, 0x33)});
    setupVoice(2, 0x1000, 0x1000);
    // Neither block at 0x1000 has the loop-start flag, so this value survives until the end block
    // jumps through it.
    writeVoice(2, VOICE_LSAX, 0x2000 >> 3);
    keyOn(1 << 2);
    ticks(56);
    EXPECT_EQ(read(REG_ENDX0), 1 << 2);
    EXPECT_EQ(readVoice(2, VOICE_ENVX), 0) << "end + mute forces release at level 0";
    EXPECT_EQ(s->voices[2].envelope.phase, ENVELOPE_RELEASE);
    EXPECT_EQ(readVoice(2, VOICE_LSAX), 0x2000 >> 3) << "key on leaves LSAX alone";
    // One more block length. Without the repeat through LSAX the voice would have gone on to
    // 0x2010.
    ticks(28);
    EXPECT_EQ(s->voices[2].blockAddress, 0x2000u) << "the voice keeps fetching its silent loop";
}

TEST_F(Spu, LsaxWrittenDuringTheBlockRedirectsTheJump)
{
    // There is no loop-start flag here, since it would overwrite the LSAX value the test writes
    // before key on.
    upload(0x1000, {adpcmFill(0x00, ADPCM_LOOP_END | ADPCM_LOOP_REPEAT, 0x00)});
    setupVoice(0, 0x1000, 0x1000);
    writeVoice(0, VOICE_LSAX, 0x0200);
    keyOn(1);
    ticks(10);
    EXPECT_EQ(readVoice(0, VOICE_LSAX), 0x0200);
    writeVoice(0, VOICE_LSAX, 0x0300);
    // 10 + 18 = 28 ticks complete the block. The jump must then use 0x0300 << 3 = 0x1800, not the
    // 0x0200 that was in place when the block began.
    ticks(18);
    EXPECT_EQ(s->voices[0].blockAddress, 0x1800u) << "the jump reads LSAX when the block ends";
}

TEST_F(Spu, DisabledSpuIgnoresKeyOn)
{
    upload(0x1000, {adpcmFill(0x00, 7, 0x77)});
    setupVoice(0, 0x1000, 0x1000);
    write(REG_SPUCNT, 0x0000);
    keyOn(1);
    ticks(10);
    EXPECT_EQ(readVoice(0, VOICE_ENVX), 0);
    // Enabling the SPU again must not bring the earlier key on back to life, so the envelope stays
    // at 0 for these ten ticks.
    write(REG_SPUCNT, 0xC000);
    ticks(10);
    EXPECT_EQ(readVoice(0, VOICE_ENVX), 0) << "a key on written while disabled is lost";
}

TEST_F(Spu, KeyOffReleases)
{
    upload(0x1000, {adpcmFill(0x00, 7, 0x77)});
    setupVoice(0, 0x1000, 0x1000);
    writeVoice(0, VOICE_ADSR2, 0x1FC0 | release(false, 0));
    keyOn(1);
    ticks(5);
    EXPECT_EQ(readVoice(0, VOICE_ENVX), HELD);
    // One linear release step of -16384 takes HELD, 16383, below 0, so a single tick is enough to
    // reach silence.
    write(REG_KOFF0, 1);
    EXPECT_EQ(readVoice(0, VOICE_ENVX), HELD) << "applied at the next tick";
    tick();
    EXPECT_EQ(readVoice(0, VOICE_ENVX), 0);
}

// Voice 1's output lands in the capture buffer at 0x800: the decoder,
// interpolation and envelope seen sample by sample.
TEST_F(Spu, VoiceOutputIsDecodedInterpolatedAndScaled)
{
    std::array<uint8_t, 28> n{};
    for (int i = 0; i < 28; ++i) n[i] = static_cast<uint8_t>(i % 16);
    const Block block = adpcmBlock(0x02, ADPCM_LOOP_START | ADPCM_LOOP_END | ADPCM_LOOP_REPEAT, n);
    upload(0x1000, {block});
    setupVoice(1, 0x1000, 0x1000);
    keyOn(1 << 1);
    // This tick carries out the key on, which restarts the envelope. The level can be forced only
    // afterwards, or it would be lost.
    tick();
    writeVoice(1, VOICE_ENVX, 0x7FFF);   // from now on a frozen attack keeps the level
    writeVoice(1, VOICE_ADSR1, 0x7F00);

    // The same block decoded by hand: filter 0, shift 2.
    std::vector<int32_t> decoded = {0, 0, 0};
    // The three leading zeros are the samples before the block, so block sample i sits at
    // decoded[i + 3].
    for (int i = 0; i < 28; ++i) decoded.push_back((static_cast<int16_t>(n[i] << 12)) >> 2);
    const auto& g = INTERPOLATION_TABLE;
    // Ends at 27, where the window reaches decoded[30], the last entry; after that the voice is in
    // the next pass of the block.
    for (int t = 1; t < 28; ++t) {
        tick();
        const int p = t;   // pitch 0x1000: one sample per tick, phase 0
        const int32_t expected = ((g[0xFF] * decoded[p]) >> 15) + ((g[0x1FF] * decoded[p + 1]) >> 15) +
                                 ((g[0x100] * decoded[p + 2]) >> 15) + ((g[0] * decoded[p + 3]) >> 15);
        // The index has already moved past the slot just written. The mask turns index 0 back into
        // slot 0x1FF.
        const uint32_t slot = (s->captureIndex - 1) & 0x1FF;
        EXPECT_EQ(static_cast<int16_t>(ramRead(s->ram, 0x800 + 2 * slot)), (expected * 0x7FFF) >> 15) << "tick " << t;
    }
}

TEST_F(Spu, MixingVolumesAndMute)
{
    // A constant sample: every nibble 4 at shift 0 gives 0x4000 once the history is full.
    upload(0x1000, {adpcmFill(0x00, 7, 0x44)});
    setupVoice(0, 0x1000, 0x1000);
    writeVoice(0, VOICE_VOLL, 0x2000);   // 0x4000 = one half
    writeVoice(0, VOICE_VOLR, 0x6000);   // -0x4000
    keyOn(1);
    // By now the envelope has settled at HELD and all four interpolation samples are the same
    // constant.
    ticks(8);
    const StereoFrame f = tick();
    // 16318 after interpolation, times the envelope, by +-0.5, then the main volume 0x7FFE.
    const int32_t out = (16318 * HELD) >> 15;
    // The shift after each multiplication is part of the result. Here out is 8158, half of it is
    // 4079, and the main volume makes it 4078; on the right, -4079 rounds down and stays -4079.
    EXPECT_EQ(f.left, ((out * 0x4000 >> 15) * 0x7FFE) >> 15);
    EXPECT_EQ(f.right, ((out * -0x4000 >> 15) * 0x7FFE) >> 15);

    write(REG_SPUCNT, 0x8001);   // muted, CD on
    write(REG_AVOLL, 0x8000);
    write(REG_AVOLR, 0x4000);
    // AVOL is used as a plain signed 16-bit factor, not doubled like a fixed voice volume: 0x4000
    // is one half and turns 1000 into 500.
    const StereoFrame m = tick({1000, 1000});
    EXPECT_EQ(m.left, (-1000 * 0x7FFE) >> 15) << "CD inverted by AVOL -0x8000, still heard when muted";
    EXPECT_EQ(m.right, (500 * 0x7FFE) >> 15);
    EXPECT_EQ(static_cast<int16_t>(ramRead(s->ram, 2 * ((s->captureIndex - 1) & 0x1FF))), 1000)
        << "the CD capture holds the input before AVOL";
}

// A fixed voice volume written between ticks is heard in the next tick; a
// sweep starts from the volume of that moment and takes its first step
// after the tick has been mixed.
TEST_F(Spu, VoiceVolumeWritesApplyAtTheNextTick)
{
    upload(0x1000, {adpcmFill(0x00, 7, 0x44)});
    setupVoice(0, 0x1000, 0x1000);
    keyOn(1);
    ticks(8);
    const int32_t out = (16318 * HELD) >> 15;
    // One entry per tick. The sweep starts from the -0x4000 that 0x6000 left behind: it is heard
    // once unchanged, then as -0x0800, 0x3000, 0x6800, and clamped to 0x7FFF. The fixed writes
    // after it replace the swept level at once.
    struct Step {
        int32_t write;   // VOLL before the tick, or -1 for none
        int32_t heard;   // the left volume that tick is mixed with
    };
    // Sweep 0x8000: linear increase, shift 0, step +7 << 11 = 0x3800 every tick.
    const Step steps[] = {{0x1000, 0x2000}, {-1, 0x2000},  {0x6000, -0x4000}, {0x8000, -0x4000},
                          {-1, -0x0800},   {-1, 0x3000},  {-1, 0x6800},     {-1, 0x7FFF},
                          {0x0800, 0x1000}, {0x3FFF, 0x7FFE}};
    int n = 0;
    for (const Step& step : steps) {
        if (step.write >= 0) writeVoice(0, VOICE_VOLL, static_cast<uint16_t>(step.write));
        const StereoFrame f = tick();
        EXPECT_EQ(f.left, ((out * step.heard >> 15) * 0x7FFE) >> 15) << "tick " << n;
        // VOLR stays at 0x3FFF throughout, so the right side must not react to writes or sweeps on
        // the left.
        EXPECT_EQ(f.right, ((out * 0x7FFE >> 15) * 0x7FFE) >> 15) << "tick " << n;
        ++n;
    }
}

TEST_F(Spu, NoiseVoiceAndPitchModulation)
{
    upload(0x1000, {adpcmFill(0x00, 7, 0x00)});
    setupVoice(0, 0x1000, 0x1000);
    setupVoice(1, 0x1000, 0x1000);
    // Noise shift 15 moves the generator on every tick, so after six ticks its level is the sixth
    // value of the sequence, 0x003F, held in capture slot 5.
    write(REG_SPUCNT, 0xC000 | 15 << 10);
    write(REG_NON0, 1 << 1);
    keyOn(3);
    ticks(6);
    EXPECT_EQ(static_cast<int16_t>(ramRead(s->ram, 0x800 + 2 * 5)), (0x003F * HELD) >> 15)
        << "voice 1 plays the noise level";
    // Voice 1 modulated by a silent voice 0 keeps its pitch; by full negative output it stops.
    write(REG_PMON0, 1 << 1);
    // Voice 0 plays only zero nibbles, so its output is 0 and the modulated step stays 0x1000.
    const uint32_t before = s->voices[1].counter;
    tick();
    EXPECT_EQ(s->voices[1].counter, (before + 0x1000) % PITCH_BLOCK);
}

TEST_F(Spu, ManualTransferThroughTheFifo)
{
    write(REG_SPUCNT, 0xC000);
    write(REG_TSA, 0x0200);
    // Eight more than the FIFO holds. The first 32 are kept and the rest are dropped, so 0x1040,
    // just past the 32nd halfword, stays 0.
    for (uint16_t i = 0; i < 40; ++i) write(REG_DATA, static_cast<uint16_t>(0x100 + i));
    EXPECT_EQ(ramRead(s->ram, 0x1000), 0) << "the FIFO waits for manual-write mode";
    // Selecting manual-write mode empties the FIFO into RAM from TSA, 0x0200 << 3 = 0x1000.
    write(REG_SPUCNT, 0xC010);
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(ramRead(s->ram, 0x1000 + 2 * i), 0x100 + i);
    EXPECT_EQ(ramRead(s->ram, 0x1040), 0) << "the FIFO holds 32 halfwords";
    write(REG_DATA, 0xBEEF);
    EXPECT_EQ(ramRead(s->ram, 0x1040), 0xBEEF) << "data written in manual mode goes straight to RAM";
    EXPECT_EQ(read(REG_TSA), 0x0200) << "TSA itself does not advance";
}

TEST_F(Spu, TransfersWrapInsideSoundRam)
{
    // Four halfwords fit before the end of the 512 KB: the fourth goes to 0x7FFFE and the fifth
    // wraps to address 0.
    transferSetAddress(s->transfer, 0xFFFF);   // 0x7FFF8
    for (uint16_t i = 0; i < 8; ++i) transferWrite(s->transfer, s->ram, s->irq, static_cast<uint16_t>(i + 1));
    EXPECT_EQ(ramRead(s->ram, 0x7FFFE), 4);
    EXPECT_EQ(ramRead(s->ram, 0x00000), 5);
    EXPECT_EQ(ramRead(s->ram, 0x00006), 8);
}

TEST_F(Spu, IrqFromVoicesTransfersAndCapture)
{
    upload(0x3000, {adpcmFill(0x00, 7, 0x00)});
    setupVoice(4, 0x3000, 0x1000);
    // The address lies in the second half of the 16-byte block at 0x3000, so comparing only the
    // block's start would miss it.
    write(REG_IRQA, 0x3008 >> 3);
    write(REG_SPUCNT, 0xC040);
    keyOn(1 << 4);
    tick();
    EXPECT_TRUE(s->irq.raised) << "a voice starting the block that holds the IRQ address";
    EXPECT_EQ(read(REG_SPUSTAT) & 0x40, 0x40);
    // Clears the flag from the test without the acknowledge through SPUCNT. The 28-tick loop then
    // passes the address several times and must not raise it again.
    s->irq.raised = 0;
    ticks(100);
    EXPECT_FALSE(s->irq.raised) << "once until acknowledged";
    write(REG_SPUCNT, 0xC000);
    EXPECT_EQ(read(REG_SPUSTAT) & 0x40, 0) << "writing bit 6 = 0 acknowledges";
    ticks(100);
    EXPECT_FALSE(s->irq.raised) << "nothing is recorded while disarmed";
    write(REG_SPUCNT, 0xC040);
    // One full block length, so the looping voice starts its block at least once in this time.
    ticks(28);
    EXPECT_TRUE(s->irq.raised) << "re-armed: the loop hits it again";

    // A transfer halfword at the IRQ address.
    write(REG_SPUCNT, 0xC000);
    write(REG_IRQA, 0x4000 >> 3);
    write(REG_SPUCNT, 0xC040);
    s->irq.raised = 0;
    // Four halfwords before the IRQ address: 0x3FF8 to 0x3FFE stay quiet, and the fifth write, at
    // 0x4000, raises it.
    write(REG_TSA, 0x3FF8 >> 3);
    for (int i = 0; i < 4; ++i) transferWrite(s->transfer, s->ram, s->irq, 0);
    EXPECT_FALSE(s->irq.raised);
    transferWrite(s->transfer, s->ram, s->irq, 0);
    EXPECT_TRUE(s->irq.raised);

    // Capture writes need RAMCTL bit 2 or 3.
    write(REG_SPUCNT, 0xC000);
    // 0x0800 is the start of voice 1's capture buffer. 0x200 ticks write each of its slots once,
    // so the address is certainly passed in both runs.
    write(REG_IRQA, 0x0800 >> 3);
    write(REG_SPUCNT, 0xC040);
    s->irq.raised = 0;
    ticks(0x200);
    EXPECT_FALSE(s->irq.raised);
    write(REG_RAMCTL, 0x0004);
    ticks(0x200);
    EXPECT_TRUE(s->irq.raised);
}

TEST_F(Spu, IrqNeedsTheSpuEnabled)
{
    write(REG_IRQA, 0x1000 >> 3);
    // Bit 6 arms the IRQ while bit 15 leaves the SPU disabled. The transfer then writes exactly to
    // the IRQ address, so only the missing enable bit can keep it quiet.
    write(REG_SPUCNT, 0x0040);
    write(REG_TSA, 0x1000 >> 3);
    transferWrite(s->transfer, s->ram, s->irq, 0);
    EXPECT_FALSE(s->irq.raised);
}

// ---------------------------------------------------------------------------
// XA input

XaDecoder xaSector(int frequency, bool stereo, const std::function<int16_t(int)>& sample)
{
    XaDecoder d{};
    d.frequency = frequency;
    d.bitsPerSample = 4;
    d.stereo = stereo;
    // Counted per channel: the same 4032 values are 2016 stereo frames or 4032 mono ones.
    d.samples = stereo ? 2016 : 4032;
    // The callback gets the index into pcm, not the frame number. In stereo, even indexes are left
    // and odd ones right.
    for (int i = 0; i < 4032; ++i) d.pcm[i] = sample(i);
    return d;
}

TEST(XaInput, ResamplesToTheRightNumberOfFrames)
{
    struct Case {
        int frequency;
        bool stereo;
        uint32_t frames;
    };
    // Frames are samples * 44100 / frequency: 2016 * 7 / 6 = 2352 at 37800 Hz, and 4032 * 7 / 3 =
    // 9408 for mono at 18900 Hz. Other frequencies add nothing to the FIFO.
    for (const Case c : {Case{37800, true, 2352}, Case{37800, false, 4704}, Case{18900, true, 4704},
                         Case{18900, false, 9408}, Case{44100, false, 0}, Case{0, false, 0}}) {
        auto cd = std::make_unique<CdInput>();
        cdInputPushXa(*cd, xaSector(c.frequency, c.stereo, [](int) { return int16_t{0}; }));
        EXPECT_EQ(cd->count, c.frames) << c.frequency << (c.stereo ? " stereo" : " mono");
    }
}

TEST(XaInput, KeepsLevelAndFrequency)
{
    // A 1050 Hz tone at 37800 Hz stereo, left positive and right negative.
    auto cd = std::make_unique<CdInput>();
    const double pi = std::acos(-1.0);
    for (int sector = 0; sector < 4; ++sector) {
        cdInputPushXa(*cd, xaSector(37800, true, [&](int i) {
            // Counts frames across sectors, so the tone runs on without a jump where one sector
            // ends and the next begins.
            const int n = sector * 2016 + i / 2;
            const double v = 12000 * std::sin(2 * pi * 1050 * n / 37800.0);
            return static_cast<int16_t>(i & 1 ? -v : v);
        }));
    }
    std::vector<int16_t> left;
    int16_t l, r;
    int rightPeak = 0;
    while (cd->count) {
        cdInputPop(*cd, l, r);
        left.push_back(l);
        rightPeak = std::min<int>(rightPeak, r);
    }
    ASSERT_EQ(left.size(), 4u * 2352);
    int crossings = 0, peak = 0;
    // The first 100 frames are left out, as the resampler starts from empty history there.
    for (size_t i = 100; i < left.size(); ++i) {
        crossings += (left[i - 1] < 0) != (left[i] < 0);
        peak = std::max<int>(peak, left[i]);
    }
    // 1050 Hz at 44100 Hz: 2100 crossings a second.
    const double seconds = (left.size() - 100) / 44100.0;
    // The 9308 frames last about 0.21 s and hold some 443 crossings. One crossing more or less
    // shifts the rate by about 4.7, so the tolerance allows for roughly five.
    EXPECT_NEAR(crossings / seconds, 2100.0, 25.0);
    // The resampler's gain is about 0x7400 / 0x8000 (-0.9 dB).
    EXPECT_NEAR(peak, 12000 * 0x7400 / 0x8000, 150);
    EXPECT_NEAR(-rightPeak, peak, 150) << "right channel kept apart";
    // The FIFO was drained above, so l has to be overwritten with 0 and not keep the last sample.
    cdInputPop(*cd, l, r);
    EXPECT_EQ(l, 0) << "an empty FIFO gives silence";
}

TEST(XaInput, FullFifoDropsTheOldest)
{
    auto cd = std::make_unique<CdInput>();
    // Eight sectors make 8 * 9408 = 75264 frames, more than the FIFO takes. Each sector has its
    // own constant level, so a popped value tells which sector it came from.
    for (int sector = 0; sector < 8; ++sector)
        cdInputPushXa(*cd, xaSector(18900, false, [&](int) { return static_cast<int16_t>(sector * 1000); }));
    EXPECT_EQ(cd->count, CD_FIFO_FRAMES);
    int16_t l, r;
    // Leaves ten frames, so the next pop comes from close to the end of the last sector pushed,
    // expected at 7000 * 0x7400 / 0x8000 = 6343.
    for (uint32_t i = 0; i < CD_FIFO_FRAMES - 10; ++i) cdInputPop(*cd, l, r);
    cdInputPop(*cd, l, r);
    EXPECT_NEAR(l, 7000 * 0x7400 / 0x8000, 100) << "the newest sector survives";
}

}  // namespace
