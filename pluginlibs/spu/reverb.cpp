#include "reverb.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "spu_math.h"
#include "tables.h"

namespace spu {

namespace {

constexpr uint32_t RING_MASK = REVERB_HISTORY - 1;

// Sound RAM seen through the work area: offsets wrap inside it, and every
// access is one the IRQ address can catch.
struct WorkArea {
    SoundRam& ram;
    IrqState& irq;
    uint32_t base;
    uint32_t size;
    uint32_t current;
    bool writes;

    // The position stays inside the area and offsets are below its largest
    // size, so one correction nearly always brings an offset inside; only a
    // small area (or a restored position outside it) needs the division.
    uint32_t address(int32_t offset) const
    {
        const int64_t rel = static_cast<int64_t>(current) - base + offset;
        const int64_t n = size;
        if (rel >= 0 && rel < n) return base + static_cast<uint32_t>(rel);
        if (rel < 0 && rel >= -n) return base + static_cast<uint32_t>(rel + n);
        if (rel >= n && rel < 2 * n) return base + static_cast<uint32_t>(rel - n);
        const int64_t wrapped = rel % n;
        return base + static_cast<uint32_t>(wrapped < 0 ? wrapped + n : wrapped);
    }
    int32_t read(int32_t offset) const
    {
        const uint32_t a = address(offset);
        irqTouch(irq, a);
        return static_cast<int16_t>(ramRead(ram, a));
    }
    // A read no IRQ can see.
    int32_t peek(int32_t offset) const { return static_cast<int16_t>(ramRead(ram, address(offset))); }
    void write(int32_t offset, int32_t value) const
    {
        const uint32_t a = address(offset);
        irqTouch(irq, a);
        if (writes) ramWrite(ram, a, static_cast<uint16_t>(sat16(value)));
    }
};

// Which registers one side uses; the right side swaps left and right.
struct Side {
    ReverbRegister vIn, mSame, dSame, mDiff, dDiff, mComb1, mComb2, mComb3, mComb4, mApf1, mApf2;
};
constexpr Side LEFT = {R_VLIN, R_MLSAME, R_DLSAME, R_MLDIFF, R_DRDIFF, R_MLCOMB1, R_MLCOMB2,
                       R_MLCOMB3, R_MLCOMB4, R_MLAPF1, R_MLAPF2};
constexpr Side RIGHT = {R_VRIN, R_MRSAME, R_DRSAME, R_MRDIFF, R_DLDIFF, R_MRCOMB1, R_MRCOMB2,
                        R_MRCOMB3, R_MRCOMB4, R_MRAPF1, R_MRAPF2};

// One reflection: the written value follows the input by the factor vIIR.
int32_t reflection(int32_t input, int32_t previous, int32_t vIir)
{
    const int32_t value = mul15(sat16(input - previous), vIir) + previous;
    return vIir == -0x8000 ? -value : value;
}

// The all-pass stages after the combs: what they write back, and the output.
struct AllPass {
    int32_t u1, u2, y2;
};
AllPass allPass(const uint16_t* regs, int32_t comb, int32_t apf1, int32_t apf2)
{
    const int32_t vApf1 = static_cast<int16_t>(regs[R_VAPF1]), vApf2 = static_cast<int16_t>(regs[R_VAPF2]);
    const int32_t u1 = sat16(comb - mul15(vApf1, apf1));
    const int32_t y1 = sat16(mul15(vApf1, u1) + apf1);
    const int32_t u2 = sat16(y1 - mul15(vApf2, apf2));
    return {u1, u2, sat16(mul15(vApf2, u2) + apf2)};
}

// The filter's non-zero taps (every odd one but the centre is zero).
struct Tap {
    uint32_t delay;
    int32_t weight;
};
constexpr auto TAPS = [] {
    std::array<Tap, 21> taps{};
    uint32_t n = 0;
    for (uint32_t k = 0; k < REVERB_FIR.size(); ++k)
        if (REVERB_FIR[k] != 0) taps[n++] = {k, REVERB_FIR[k]};
    return taps;
}();
static_assert(TAPS[20].delay == 38, "21 non-zero taps");

// The 39-tap filter over a ring whose newest sample is at pos.
int32_t filter(const int16_t* ring, uint32_t pos)
{
    int32_t sum = 0;
    for (const Tap& t : TAPS) sum += t.weight * ring[(pos - t.delay) & RING_MASK];
    return sum;
}

int32_t vol(const uint16_t* regs, ReverbRegister r) { return static_cast<int32_t>(static_cast<int16_t>(regs[r])); }
int32_t off(const uint16_t* regs, ReverbRegister r) { return static_cast<int32_t>(regs[r]) * 8; }

int32_t combs(const uint16_t* regs, int32_t comb1, int32_t comb2, int32_t comb3, int32_t comb4)
{
    return sat16(mul15(vol(regs, R_VCOMB1), comb1) + mul15(vol(regs, R_VCOMB2), comb2) +
                 mul15(vol(regs, R_VCOMB3), comb3) + mul15(vol(regs, R_VCOMB4), comb4));
}

// One step of one side, with the hardware's order of sound RAM accesses;
// the input is filtered from the ring only when its volume lets it in.
[[gnu::noinline]] int32_t reverbStep(const WorkArea& m, const uint16_t* regs, const Side& side, const int16_t* inRing, uint32_t pos)
{
    const int32_t vIn = vol(regs, side.vIn);
    const int32_t in = vIn == 0 ? 0 : mul15(vIn, sat16(filter(inRing, pos) >> 15));
    const int32_t sameSource = m.read(off(regs, side.dSame));
    const int32_t samePrevious = m.read(off(regs, side.mSame) - 2);
    const int32_t diffSource = m.read(off(regs, side.dDiff));
    m.write(off(regs, side.mSame),
            reflection(sat16(in + mul15(sameSource, vol(regs, R_VWALL))), samePrevious, vol(regs, R_VIIR)));
    const int32_t diffPrevious = m.read(off(regs, side.mDiff) - 2);
    const int32_t comb1 = m.read(off(regs, side.mComb1));
    m.write(off(regs, side.mDiff),
            reflection(sat16(in + mul15(diffSource, vol(regs, R_VWALL))), diffPrevious, vol(regs, R_VIIR)));
    const int32_t comb2 = m.read(off(regs, side.mComb2));
    const int32_t comb3 = m.read(off(regs, side.mComb3));
    const int32_t comb4 = m.read(off(regs, side.mComb4));
    const int32_t apf1 = m.read(off(regs, side.mApf1) - off(regs, R_DAPF1));
    const int32_t apf2 = m.read(off(regs, side.mApf2) - off(regs, R_DAPF2));
    const AllPass p = allPass(regs, combs(regs, comb1, comb2, comb3, comb4), apf1, apf2);
    m.write(off(regs, side.mApf1), p.u1);
    m.write(off(regs, side.mApf2), p.u2);
    return p.y2;
}

// The same step when nothing it writes lands and no IRQ can see its
// accesses: only the reads that make the output are left, and sound RAM
// cannot change under them. A comb at volume 0 adds nothing, so it is not
// read; with vAPF2 at 0 the output is the second all-pass tap as it stands.
int32_t reverbOutputOnly(const WorkArea& m, const uint16_t* regs, const Side& side)
{
    if (vol(regs, R_VAPF2) == 0) return m.peek(off(regs, side.mApf2) - off(regs, R_DAPF2));
    auto comb = [&](ReverbRegister volume, ReverbRegister address) {
        return vol(regs, volume) == 0 ? 0 : m.peek(off(regs, address));
    };
    const int32_t c = combs(regs, comb(R_VCOMB1, side.mComb1), comb(R_VCOMB2, side.mComb2),
                            comb(R_VCOMB3, side.mComb3), comb(R_VCOMB4, side.mComb4));
    return allPass(regs, c, m.peek(off(regs, side.mApf1) - off(regs, R_DAPF1)),
                   m.peek(off(regs, side.mApf2) - off(regs, R_DAPF2)))
        .y2;
}

// The filtered engine output at a volume; silence needs no filtering.
int32_t wet(const int16_t* ring, uint32_t pos, int16_t volume)
{
    return volume == 0 ? 0 : mul15(sat16(filter(ring, pos) >> 14), volume);
}

bool ringSilent(const int16_t* ring)
{
    int32_t any = 0;
    for (uint32_t i = 0; i < REVERB_HISTORY; ++i) any |= ring[i];
    return any == 0;
}

// Whether `count` halfwords from index `first` of the work area (`size`
// halfwords from `base`) are all zero, wrapping at its end.
bool areaSilent(const SoundRam& ram, uint32_t base, uint32_t size, uint32_t first, uint32_t count)
{
    const uint16_t* area = &ram.halfwords[base];
    const uint32_t beforeWrap = std::min(count, size - first);
    uint32_t any = 0;
    for (uint32_t i = 0; i < beforeWrap; ++i) any |= area[first + i];
    for (uint32_t i = 0; i < count - beforeWrap; ++i) any |= area[i];
    return any == 0;
}

// Every offset a step of either side reaches (reverbStep's accesses), in halfwords.
constexpr uint32_t STEP_OFFSETS = 14;
void stepOffsets(const uint16_t* regs, const Side& side, int32_t* out)
{
    const int32_t offsets[STEP_OFFSETS] = {
        off(regs, side.dSame),  off(regs, side.mSame) - 2, off(regs, side.dDiff),  off(regs, side.mSame),
        off(regs, side.mDiff) - 2, off(regs, side.mComb1), off(regs, side.mDiff),  off(regs, side.mComb2),
        off(regs, side.mComb3), off(regs, side.mComb4),
        off(regs, side.mApf1) - off(regs, R_DAPF1), off(regs, side.mApf2) - off(regs, R_DAPF2),
        off(regs, side.mApf1),  off(regs, side.mApf2)};
    for (uint32_t i = 0; i < STEP_OFFSETS; ++i) out[i] = offsets[i] / 2;
}

}  // namespace

void reverbSetBase(ReverbState& reverb, uint32_t base) { reverb.current = base & SOUND_RAM_MASK & ~1u; }

void reverbTick(ReverbState& reverb, SoundRam& ram, IrqState& irq, const ReverbParams& params,
                int32_t inLeft, int32_t inRight, int32_t& wetLeft, int32_t& wetRight)
{
    const uint32_t base = params.base & SOUND_RAM_MASK & ~1u;
    const uint32_t pos = ++reverb.inPos & RING_MASK;
    reverb.inLeft[pos] = static_cast<int16_t>(sat16(inLeft));
    reverb.inRight[pos] = static_cast<int16_t>(sat16(inRight));

    const WorkArea area{ram, irq, base, SOUND_RAM_BYTES - base, reverb.current, params.writes};
    const bool seen = params.writes || (irq.armed && !irq.flag);
    const bool right = reverb.ticks++ & 1;
    const Side& side = right ? RIGHT : LEFT;
    const int16_t* inRing = right ? reverb.inRight : reverb.inLeft;
    const int16_t y = static_cast<int16_t>(seen ? reverbStep(area, params.regs, side, inRing, pos)
                                                : reverbOutputOnly(area, params.regs, side));
    if (!right) {
        reverb.outLeft[pos] = y;
        reverb.outRight[pos] = 0;
    } else {
        reverb.outRight[pos] = y;
        reverb.outLeft[pos] = 0;
        const uint32_t next = (reverb.current + 2) & (SOUND_RAM_MASK & ~1u);
        reverb.current = next < base ? base : next;
    }
    // Zero-stuffed back to 44100 Hz: each phase of the filter has half its gain.
    wetLeft = wet(reverb.outLeft, pos, params.volumeLeft);
    wetRight = wet(reverb.outRight, pos, params.volumeRight);
}

bool reverbSilentRun(ReverbState& reverb, const SoundRam& ram, const IrqState& irq, const ReverbParams& params,
                     uint32_t ticks)
{
    const uint32_t base = params.base & SOUND_RAM_MASK & ~1u;
    if (ticks == 0) return true;
    if (irqWaitsIn(irq, base, SOUND_RAM_BYTES)) return false;
    const uint16_t* regs = params.regs;
    if ((vol(regs, R_VLIN) != 0 && !ringSilent(reverb.inLeft)) || (vol(regs, R_VRIN) != 0 && !ringSilent(reverb.inRight)))
        return false;
    if ((params.volumeLeft != 0 && !ringSilent(reverb.outLeft)) || (params.volumeRight != 0 && !ringSilent(reverb.outRight)))
        return false;
    // A position restored outside the area or odd is left to the ticks, which bring it inside.
    if (reverb.current < base || reverb.current > SOUND_RAM_MASK || (reverb.current & 1)) return false;

    // The positions the steps stand at: the current one and one more per right step.
    const uint32_t rightSteps = (ticks + (reverb.ticks & 1)) / 2;
    const uint32_t positions = rightSteps + 1;
    const uint32_t size = (SOUND_RAM_BYTES - base) / 2;
    const uint32_t at = (reverb.current - base) / 2;
    // Each offset reaches `positions` halfwords in a row. Rows close
    // together (the usual layout) are checked as one stretch; rows far
    // apart one by one.
    int32_t offsets[2 * STEP_OFFSETS];
    stepOffsets(regs, LEFT, offsets);
    stepOffsets(regs, RIGHT, offsets + STEP_OFFSETS);
    const auto [lowest, highest] = std::minmax_element(std::begin(offsets), std::end(offsets));
    const int64_t spread = static_cast<int64_t>(*highest) - *lowest + positions;
    auto rowSilent = [&](int32_t offset, int64_t length) {
        const int64_t wrapped = (static_cast<int64_t>(at) + offset) % size;
        const uint32_t first = static_cast<uint32_t>(wrapped < 0 ? wrapped + size : wrapped);
        return areaSilent(ram, base / 2, size, first, static_cast<uint32_t>(std::min<int64_t>(length, size)));
    };
    if (spread <= static_cast<int64_t>(positions) * 2 * STEP_OFFSETS) {
        if (!rowSilent(*lowest, spread)) return false;
    } else {
        for (const int32_t offset : offsets)
            if (!rowSilent(offset, positions)) return false;
    }

    // Each tick puts silence into the rings (the engine's output is zero on both sides).
    if (ticks >= REVERB_HISTORY) {
        for (int16_t* ring : {reverb.inLeft, reverb.inRight, reverb.outLeft, reverb.outRight})
            std::fill(ring, ring + REVERB_HISTORY, 0);
    } else {
        for (uint32_t k = 1; k <= ticks; ++k) {
            const uint32_t pos = (reverb.inPos + k) & RING_MASK;
            reverb.inLeft[pos] = reverb.inRight[pos] = reverb.outLeft[pos] = reverb.outRight[pos] = 0;
        }
    }
    reverb.inPos += ticks;
    reverb.ticks += ticks;
    // The position moves two bytes a right step and wraps to the base.
    reverb.current = base + static_cast<uint32_t>((static_cast<uint64_t>(at) + rightSteps) % size) * 2;
    return true;
}

}  // namespace spu
