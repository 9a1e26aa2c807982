#include "reverb.h"

#include <array>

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

    uint32_t address(int32_t offset) const
    {
        const int64_t rel = (static_cast<int64_t>(current) - base + offset) % size;
        return base + static_cast<uint32_t>(rel < 0 ? rel + size : rel);
    }
    int32_t read(int32_t offset) const
    {
        const uint32_t a = address(offset);
        irqTouch(irq, a);
        return static_cast<int16_t>(ramRead(ram, a));
    }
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

// One step of one side, with the hardware's order of sound RAM accesses.
int32_t reverbStep(const WorkArea& m, const uint16_t* regs, const Side& side, int32_t input)
{
    auto vol = [&](ReverbRegister r) { return static_cast<int32_t>(static_cast<int16_t>(regs[r])); };
    auto off = [&](ReverbRegister r) { return static_cast<int32_t>(regs[r]) * 8; };

    const int32_t in = mul15(vol(side.vIn), input);
    const int32_t sameSource = m.read(off(side.dSame));
    const int32_t samePrevious = m.read(off(side.mSame) - 2);
    const int32_t diffSource = m.read(off(side.dDiff));
    m.write(off(side.mSame),
            reflection(sat16(in + mul15(sameSource, vol(R_VWALL))), samePrevious, vol(R_VIIR)));
    const int32_t diffPrevious = m.read(off(side.mDiff) - 2);
    const int32_t comb1 = m.read(off(side.mComb1));
    m.write(off(side.mDiff),
            reflection(sat16(in + mul15(diffSource, vol(R_VWALL))), diffPrevious, vol(R_VIIR)));
    const int32_t comb2 = m.read(off(side.mComb2));
    const int32_t comb3 = m.read(off(side.mComb3));
    const int32_t comb4 = m.read(off(side.mComb4));
    const int32_t apf1 = m.read(off(side.mApf1) - off(R_DAPF1));
    const int32_t apf2 = m.read(off(side.mApf2) - off(R_DAPF2));

    const int32_t comb = sat16(mul15(vol(R_VCOMB1), comb1) + mul15(vol(R_VCOMB2), comb2) +
                               mul15(vol(R_VCOMB3), comb3) + mul15(vol(R_VCOMB4), comb4));
    const int32_t u1 = sat16(comb - mul15(vol(R_VAPF1), apf1));
    const int32_t y1 = sat16(mul15(vol(R_VAPF1), u1) + apf1);
    const int32_t u2 = sat16(y1 - mul15(vol(R_VAPF2), apf2));
    const int32_t y2 = sat16(mul15(vol(R_VAPF2), u2) + apf2);
    m.write(off(side.mApf1), u1);
    m.write(off(side.mApf2), u2);
    return y2;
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
    const bool right = reverb.ticks++ & 1;
    if (!right) {
        const int32_t in = sat16(filter(reverb.inLeft, pos) >> 15);
        reverb.outLeft[pos] = static_cast<int16_t>(reverbStep(area, params.regs, LEFT, in));
        reverb.outRight[pos] = 0;
    } else {
        const int32_t in = sat16(filter(reverb.inRight, pos) >> 15);
        reverb.outRight[pos] = static_cast<int16_t>(reverbStep(area, params.regs, RIGHT, in));
        reverb.outLeft[pos] = 0;
        const uint32_t next = (reverb.current + 2) & (SOUND_RAM_MASK & ~1u);
        reverb.current = next < base ? base : next;
    }
    // Zero-stuffed back to 44100 Hz: each phase of the filter has half its gain.
    wetLeft = mul15(sat16(filter(reverb.outLeft, pos) >> 14), params.volumeLeft);
    wetRight = mul15(sat16(filter(reverb.outRight, pos) >> 14), params.volumeRight);
}

}  // namespace spu
