// The reverb unit: work area addressing, disabled writes and the echo
// pattern of an impulse, against hand-derived timing and a floating-point
// model of the algorithm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "mixer.h"
#include "registers.h"
#include "reverb.h"
#include "spu_state.h"
#include "tables.h"

using namespace spu;

namespace {

// Drives the reverb unit with chosen registers and sound RAM and compares what it plays and writes
// with values worked out by hand, with a floating-point model and with its own shortcut for
// silence. The fixture's tests share one SpuState, send CD input through whole SPU ticks and
// listen to the reverb alone; they write ESA before ticking, since that write also places the
// position. FloatReverb repeats the algorithm without rounding and must be ticked in step with the
// SPU. The last test leaves the fixture aside and calls reverbSilentRun and reverbTick directly on
// two copies of a state.
class Reverb : public ::testing::Test {
protected:
    std::unique_ptr<SpuState> s = std::make_unique<SpuState>();

    void SetUp() override { *s = SpuState{}; }
    void write(uint32_t r, uint16_t v) { registerWrite(*s, 0x1F801000 | r, v); }
    // Reverb registers are halfwords in a row, so the enum value is an index and the address moves
    // by 2 for each.
    void writeReverb(ReverbRegister r, uint16_t v) { write(REG_REVERB + 2 * r, v); }
    StereoFrame tick(StereoFrame cd = {}) { return spuTick(*s, cd); }
    // Only the reverb is heard: CD input to the reverb, not to the dry mix.
    void wetOnly()
    {
        // CNT_CD is left out, which keeps the CD input from the dry mix while CNT_CD_REVERB still
        // feeds it to the reverb.
        write(REG_SPUCNT, 0xC000 | CNT_REVERB | CNT_CD_REVERB);
        // A fixed main volume takes effect doubled: 0x3FFF acts as 0x7FFE / 0x8000, the factor the
        // expected values below use.
        write(REG_MVOLL, 0x3FFF);
        write(REG_MVOLR, 0x3FFF);
        write(REG_EVOLL, 0x7FFF);
        write(REG_EVOLR, 0x7FFF);
        write(REG_AVOLL, 0x7FFF);
        write(REG_AVOLR, 0x7FFF);
    }
};

TEST_F(Reverb, WorkAreaAddressing)
{
    wetOnly();
    write(REG_ESA, 0xF000);
    EXPECT_EQ(s->reverb.current, 0x78000u) << "writing ESA moves the position to the base";

    // vIIR = 0 copies the previous halfword (mLSAME - 2), which wraps to the top of RAM.
    writeReverb(R_MLAPF1, 0x100);
    // mLSAME stays 0, so the first left step writes at the base itself. The other write offsets
    // are moved away because they are written later in the same step and would overwrite the
    // halfword under test.
    writeReverb(R_MLAPF2, 0x200);
    writeReverb(R_MLDIFF, 0x300);
    writeReverb(R_MRSAME, 0x400);
    ramWrite(s->ram, 0x7FFFE, 0x1234);
    tick();
    EXPECT_EQ(ramRead(s->ram, 0x78000), 0x1234);

    // After 0x3800 left/right pairs the position is 0x7F000, and mLSAME 0x300 lands at 0x78800.
    *s = SpuState{};
    wetOnly();
    write(REG_ESA, 0xF000);
    // 0x300 units are 0x1800 bytes. From 0x7F000 that is 0x80800, past the end of sound RAM, and
    // taking off the area's size of 0x8000 gives 0x78800.
    writeReverb(R_MLSAME, 0x300);
    writeReverb(R_MLAPF1, 0x100);
    writeReverb(R_MLAPF2, 0x200);
    writeReverb(R_MLDIFF, 0x400);
    writeReverb(R_MRSAME, 0x500);
    writeReverb(R_MRDIFF, 0x600);
    writeReverb(R_MRAPF1, 0x700);
    writeReverb(R_MRAPF2, 0x800);
    // The position moves 2 bytes for each left/right pair: 0x3800 pairs move it 0x7000. The even
    // count also makes the next tick a left step, the one that uses mLSAME.
    for (int t = 0; t < 2 * 0x3800; ++t) tick();
    EXPECT_EQ(s->reverb.current, 0x7F000u);
    // Planted only now, since the steps so far have been writing over the area as they moved
    // along.
    ramWrite(s->ram, 0x787FE, 0x5678);
    tick();
    EXPECT_EQ(ramRead(s->ram, 0x78800), 0x5678) << "offsets wrap inside the work area";

    // The single tick above was a left step, so this loop starts on a right one. Its 0x7FF right
    // steps move the position 0xFFE bytes, to the last halfword.
    for (int t = 0; t < 2 * 0x07FF; ++t) tick();
    EXPECT_EQ(s->reverb.current, 0x7FFFEu);
    tick();
    tick();
    EXPECT_EQ(s->reverb.current, 0x78000u) << "the position falls back to the base after 0x7FFFE";
}

TEST_F(Reverb, DisabledWritesLeaveTheAreaButStillPlayIt)
{
    wetOnly();
    write(REG_SPUCNT, 0xC000 | CNT_CD_REVERB);   // reverb writes off
    write(REG_ESA, 0xE000);
    // Full input and reflection volumes make sure the loud CD input would show in the area if a
    // write got through.
    writeReverb(R_VLIN, 0x7FFF);
    writeReverb(R_VRIN, 0x7FFF);
    writeReverb(R_VIIR, 0x7FFF);
    writeReverb(R_MLSAME, 0x10);
    writeReverb(R_MLAPF2, 0x40);
    writeReverb(R_DAPF2, 0x20);
    // One value everywhere makes the output independent of the position and of the exact tap, so
    // it settles to a constant once the filters have filled.
    for (uint32_t a = 0x70000; a < 0x80000; a += 2) ramWrite(s->ram, a, 0x1000);
    std::vector<StereoFrame> out;
    for (int t = 0; t < 4000; ++t) out.push_back(tick({0x4000, 0x4000}));
    bool unchanged = true;
    for (uint32_t a = 0x70000; a < 0x80000; a += 2) unchanged &= ramRead(s->ram, a) == 0x1000;
    EXPECT_TRUE(unchanged);
    // With vAPF2 = 0 the output is the halfword at mLAPF2 - dAPF2, through the filters and volumes.
    const int32_t expected = (((((0x1000 * 0x7FFF) >> 15) * 0x7FFE) >> 15));
    EXPECT_NEAR(out.back().left, expected, 8);
    EXPECT_NEAR(out.back().right, expected, 8);
}

// One delay line through the first comb tap and both all-pass delays
// (all-pass gains 0): an impulse comes out 38 ticks of filter delay plus two
// ticks per reverb step of the line later, symmetric around that tick.
TEST_F(Reverb, ImpulseThroughADelayLine)
{
    wetOnly();
    write(REG_ESA, 0xE000);   // a 64 KB area
    writeReverb(R_VLIN, 0x7FFF);
    // Close to 1, vIIR lets the new input replace the previous halfword almost wholly, so the
    // impulse enters the line without being smeared over later steps.
    writeReverb(R_VIIR, 0x7FFF);
    writeReverb(R_VCOMB1, 0x7FFF);
    writeReverb(R_MLSAME, 0x100);
    writeReverb(R_MLCOMB1, 0x0F0);   // 0x10 units: 64 steps
    writeReverb(R_MLDIFF, 0x400);
    writeReverb(R_MLAPF1, 0x200);
    writeReverb(R_MLAPF2, 0x300);
    writeReverb(R_DAPF1, 0x10);      // 64 steps
    writeReverb(R_DAPF2, 0x10);      // 64 steps
    writeReverb(R_MRSAME, 0x600);
    writeReverb(R_MRDIFF, 0x700);
    writeReverb(R_MRAPF1, 0x800);
    writeReverb(R_MRAPF2, 0x900);
    constexpr int32_t A = 0x4000;
    std::vector<StereoFrame> out;
    out.push_back(tick({A, 0}));
    // 600 ticks move the position 300 halfwords. The nearest left line is written 1024 halfwords
    // ahead, so the right side's taps at the position itself never reach it and the right output
    // stays silent.
    for (int t = 1; t < 600; ++t) out.push_back(tick());

    // Three delays of 64 steps make 192 steps, or 384 ticks. With 19 ticks for each of the two
    // filters, the peak falls on tick 422.
    const int centre = 38 + 2 * 192;
    int peak = 0;
    for (int t = 0; t < 600; ++t) {
        if (std::abs(out[t].left) > std::abs(out[peak].left)) peak = t;
        EXPECT_LE(std::abs(out[t].right), 1) << "the left input stays on the left, tick " << t;
        if (t < centre - 39 || t > centre + 39) {
            EXPECT_LE(std::abs(out[t].left), 1) << "tick " << t;
        }
    }
    EXPECT_EQ(peak, centre);
    for (int j = 1; j <= 38; ++j) EXPECT_NEAR(out[centre - j].left, out[centre + j].left, 3) << "offset " << j;

    // Peak: both half-band filters in a row give 2 * sum of the even taps squared.
    double even = 0;
    // Left steps fall on even ticks only, so at the centre just the even taps meet a sample. There
    // tap k of one filter meets tap 38 - k of the other, equal by symmetry, which gives squares.
    // The factor 2 below makes up for the ticks without a left sample.
    for (size_t k = 0; k < REVERB_FIR.size(); k += 2) even += double(REVERB_FIR[k]) * REVERB_FIR[k];
    const double gain = std::pow(0x7FFF / 32768.0, 5) * (0x7FFE / 32768.0);   // AVOL, vLIN, vIIR, vCOMB1, EVOL; MVOL
    EXPECT_NEAR(out[centre].left, 2 * A * even / (1 << 30) * gain, 0.01 * A + 4);
}

// The algorithm in floating point, written from the register descriptions.
class FloatReverb {
public:
    // The position starts at the base, as it does in the SPU after a write to ESA.
    explicit FloatReverb(const std::array<uint16_t, 32>& r, uint32_t esa) : regs(r), base(esa * 8), cur(esa * 8) {}

    // One 44100 Hz tick of reverb input (left, right) to wet output.
    std::pair<double, double> tick(double inL, double inR)
    {
        xL.push_back(inL);
        xR.push_back(inR);
        // The first tick is a left step and the sides alternate from there, so each side runs at
        // 22050 Hz.
        const bool right = n++ & 1;
        const double y = right ? side(true, decimate(xR)) : side(false, decimate(xL));
        // The side that did not step gets a zero, which keeps both histories at 44100 Hz for the
        // output filter. Half the samples being zero halves the level, and the factor 2 on return
        // restores it.
        zL.push_back(right ? 0 : y);
        zR.push_back(right ? y : 0);
        // Moves once both sides have used the position. From 0x7FFFE the mask gives 0, and max
        // then lifts that to the base.
        if (right) cur = std::max(base, (cur + 2) & 0x7FFFE);
        return {2 * fir(zL), 2 * fir(zR)};
    }

private:
    std::array<uint16_t, 32> regs;
    uint32_t base, cur;
    uint64_t n = 0;
    std::vector<double> xL, xR, zL, zR;
    std::vector<double> ram = std::vector<double>(0x40000, 0.0);

    // Volumes are signed fractions: 0x8000 is -1 and 0x7FFF is just under 1. The offsets below are
    // unsigned and count 8 bytes each.
    double v(ReverbRegister r) const { return int16_t(regs[r]) / 32768.0; }
    int32_t o(ReverbRegister r) const { return regs[r] * 8; }
    uint32_t at(int32_t off) const
    {
        const int64_t size = 0x80000 - base;
        int64_t rel = (int64_t(cur) - base + off) % size;
        // The remainder keeps the sign of a negative offset: mLSAME - 2 at the base gives -2,
        // which must become the last halfword of the area.
        if (rel < 0) rel += size;
        return uint32_t((base + rel) >> 1);
    }
    double M(int32_t off) const { return ram[at(off)]; }
    // Sound RAM holds 16-bit values, so the model saturates at the same limits but keeps the
    // fraction.
    void W(int32_t off, double value) { ram[at(off)] = std::clamp(value, -32768.0, 32767.0); }
    static double fir(const std::vector<double>& x)
    {
        double sum = 0;
        // Early on the history is shorter than the filter; samples before the first tick count as
        // 0.
        for (size_t k = 0; k < REVERB_FIR.size() && k < x.size(); ++k) sum += REVERB_FIR[k] / 32768.0 * x[x.size() - 1 - k];
        return sum;
    }
    static double decimate(const std::vector<double>& x) { return fir(x); }

    double side(bool right, double input)
    {
        const auto L = [&](ReverbRegister l, ReverbRegister r) { return right ? r : l; };
        const double in = v(L(R_VLIN, R_VRIN)) * input;
        // All reads of old values come before the write that could replace them; p and q must be
        // fetched before their lines are written.
        const double a = in + M(o(L(R_DLSAME, R_DRSAME))) * v(R_VWALL);
        const double p = M(o(L(R_MLSAME, R_MRSAME)) - 2);
        // The registers are swapped on purpose: this reflection takes its input from the other
        // side's line, which is how sound on the left comes to echo on the right.
        const double b = in + M(o(L(R_DRDIFF, R_DLDIFF))) * v(R_VWALL);
        // With vIIR at 0 this copies p unchanged, and near 1 it stores a.
        W(o(L(R_MLSAME, R_MRSAME)), (a - p) * v(R_VIIR) + p);
        const double q = M(o(L(R_MLDIFF, R_MRDIFF)) - 2);
        // Comb 1 is read before the write to mLDIFF and the other three after it, which matters
        // only when a comb offset meets that address.
        const double c1 = M(o(L(R_MLCOMB1, R_MRCOMB1)));
        W(o(L(R_MLDIFF, R_MRDIFF)), (b - q) * v(R_VIIR) + q);
        const double c = v(R_VCOMB1) * c1 + v(R_VCOMB2) * M(o(L(R_MLCOMB2, R_MRCOMB2))) +
                         v(R_VCOMB3) * M(o(L(R_MLCOMB3, R_MRCOMB3))) + v(R_VCOMB4) * M(o(L(R_MLCOMB4, R_MRCOMB4)));
        const double t1 = M(o(L(R_MLAPF1, R_MRAPF1)) - o(R_DAPF1));
        const double t2 = M(o(L(R_MLAPF2, R_MRAPF2)) - o(R_DAPF2));
        // Each all-pass stores u and passes on v * u + t. With v at 0 it stores its input and
        // plays the delayed value, a plain delay.
        const double u1 = c - v(R_VAPF1) * t1;
        const double y1 = v(R_VAPF1) * u1 + t1;
        const double u2 = y1 - v(R_VAPF2) * t2;
        const double y2 = v(R_VAPF2) * u2 + t2;
        W(o(L(R_MLAPF1, R_MRAPF1)), u1);
        W(o(L(R_MLAPF2, R_MRAPF2)), u2);
        return y2;
    }
};

// The "Studio Small" preset of the hardware notes, fed an impulse on the left.
TEST_F(Reverb, PresetEchoPatternMatchesTheAlgorithm)
{
    const std::array<uint16_t, 32> studioSmall = {
        0x0033, 0x0025, 0x70F0, 0x4FA8, 0xBCE0, 0x4410, 0xC0F0, 0x9C00, 0x5280, 0x4EC0, 0x03E4,
        0x031B, 0x03A4, 0x02AF, 0x0372, 0x0266, 0x031C, 0x025D, 0x025C, 0x018E, 0x022F, 0x0135,
        0x01D2, 0x00B7, 0x018F, 0x00B5, 0x00B4, 0x0080, 0x004C, 0x0026, 0x8000, 0x8000};
    // The base is 0x7E0C0 and the area 8000 bytes, so the position goes round once in 8000 ticks
    // and the 20000 ticks below wrap it twice.
    const uint16_t esa = 0xFC18;
    wetOnly();
    write(REG_ESA, esa);
    for (uint32_t i = 0; i < 32; ++i) writeReverb(static_cast<ReverbRegister>(i), studioSmall[i]);
    FloatReverb model(studioSmall, esa);

    constexpr int32_t A = 0x2000;
    const double volume = 0x7FFF / 32768.0;
    double worst = 0, energy = 0;
    int late = 0;
    for (int t = 0; t < 20000; ++t) {
        const int32_t in = t == 0 ? A : 0;
        const StereoFrame f = tick({static_cast<int16_t>(in), 0});
        // The model knows only the reverb registers, so the CD volume is applied before it and the
        // echo and main volumes after it.
        const auto [l, r] = model.tick(in * volume, 0);
        const double expectL = l * volume * (0x7FFE / 32768.0);
        const double expectR = r * volume * (0x7FFE / 32768.0);
        worst = std::max({worst, std::abs(f.left - expectL), std::abs(f.right - expectR)});
        // Summed from the model, so the echoes are known to be there whatever the SPU plays;
        // without them a small worst error would prove little.
        energy += expectL * expectL + expectR * expectR;
        if (t > 2000 && (std::abs(f.left) > 4 || std::abs(f.right) > 4)) ++late;
    }
    EXPECT_GT(energy, 1e6) << "the preset produces echoes on both sides";
    EXPECT_GT(late, 100) << "the reflections keep echoing";
    EXPECT_LT(worst, 24.0) << "fixed point stays within a few LSB of the exact algorithm";
}

// Silent runs at once (reverbSilentRun) against the same ticks of the
// engine with silent input: where the run is taken, the position, the
// phase, the rings, sound RAM and the interrupt must come out as tick by
// tick, with silence out; where it is refused nothing may change. The
// area is 0x7C000..0x7FFFF (0x2000 halfwords); left comb 1 reads 0x400
// halfwords ahead (rows far apart) or close by, the all-pass taps 0x20
// and 0x40, and 64 ticks from a left step stand at 32 positions.
TEST(ReverbSilentRun, MatchesTicksOrLeavesThemToDo)
{
    constexpr uint32_t BASE = 0x7C000;
    // Adding size before the second remainder makes negative offsets work, such as -1 for the
    // halfword just behind the position.
    auto at = [](const SpuState& s, int32_t halfwords) {   // a halfword ahead of the position, wrapped
        const int32_t size = (0x80000 - BASE) / 2;
        return BASE + static_cast<uint32_t>(((static_cast<int32_t>(s.reverb.current - BASE) / 2 + halfwords) % size + size) % size) * 2;
    };
    struct Case {
        const char* name;
        uint32_t ticks;
        bool taken;
        std::function<void(SpuState&)> setUp;
    };
    const Case cases[] = {
        {"silent area, writes on, from a left step", 64, true, nullptr},
        {"writes off", 64, true, [](SpuState& s) { reg(s, REG_SPUCNT) = 0x8000; }},
        {"one tick from a right step", 1, true, [](SpuState& s) { s.reverb.ticks = 7; }},
        {"an odd count from a right step", 63, true, [](SpuState& s) { s.reverb.ticks = 1; }},
        {"rows close together", 64, true, [](SpuState& s) { reg(s, REG_REVERB + 2 * R_MLCOMB1) = 0x2; }},
        {"rows around the area many times", 20000, true, nullptr},
        {"the last position the comb reaches holds a halfword", 64, false,
         [&](SpuState& s) { ramWrite(s.ram, at(s, 0x400 + 31), 1); }},
        {"a halfword just past what the comb reaches", 64, true,
         [&](SpuState& s) { ramWrite(s.ram, at(s, 0x400 + 33), 0x8000); }},
        {"a halfword the all-pass reads before the position", 64, false,
         [&](SpuState& s) { ramWrite(s.ram, at(s, -1), 0x0100); }},
        {"a halfword between far rows", 64, true, [&](SpuState& s) { ramWrite(s.ram, at(s, 0x200), 0x7FFF); }},
        {"rows close together are checked as one, with what lies between", 64, false,
         [&](SpuState& s) {
             reg(s, REG_REVERB + 2 * R_MLCOMB1) = 0x20;
             // The comb row starts 0x80 halfwords ahead and the nearest all-pass row ends at 0x5F.
             // No step touches 0x70, but rows this close are checked as one stretch, so the run is
             // refused.
             ramWrite(s.ram, at(s, 0x70), 2);
         }},
        {"wrapping at the end of sound RAM", 64, true, [](SpuState& s) { s.reverb.current = 0x7FFF0; }},
        {"wrapping to a halfword at the base", 64, false,
         [](SpuState& s) {
             s.reverb.current = 0x7FFF0;
             ramWrite(s.ram, BASE + 4, 3);
         }},
        {"interrupt armed inside the area", 64, false,
         [](SpuState& s) {
             s.irq.armed = 1;
             // This run stays well away from the address; being armed anywhere inside the area is
             // enough to refuse it.
             s.irq.address = BASE + 0x100;
         }},
        {"interrupt armed at the last unit of the area", 64, false,
         [](SpuState& s) {
             s.irq.armed = 1;
             s.irq.address = 0x7FFF8;
         }},
        {"interrupt armed just below the area", 64, true,
         [](SpuState& s) {
             s.irq.armed = 1;
             s.irq.address = BASE - 8;
         }},
        {"interrupt armed, its flag already up", 64, true,
         [](SpuState& s) {
             s.irq.armed = 1;
             // With the flag up no new interrupt can be raised, so the address no longer matters.
             s.irq.flag = 1;
             s.irq.address = BASE + 0x100;
         }},
        {"echo volume with output left in the ring", 64, false,
         [](SpuState& s) {
             reg(s, REG_EVOLR) = 0x4000;
             s.reverb.outRight[9] = -5;
         }},
        {"output in the ring but no echo volume", 64, true,
         [](SpuState& s) {
             reg(s, REG_EVOLR) = 0x0000;
             s.reverb.outRight[9] = -5;
         }},
        {"a part of the ring cleared by a short run", 10, true,
         [](SpuState& s) {
             reg(s, REG_EVOLL) = 0;
             // Ten ticks pass over only part of the ring. The run must clear the slots those ticks
             // would clear and leave the rest, which the final comparison checks.
             s.reverb.outLeft[3] = 77;
             s.reverb.outLeft[40] = 78;
         }},
        {"input volume with input left in the ring", 64, false,
         [](SpuState& s) {
             reg(s, REG_REVERB + 2 * R_VLIN) = 0x7FFF;
             s.reverb.inLeft[0] = 1;
         }},
        {"input in the ring but no input volume", 64, true, [](SpuState& s) { s.reverb.inRight[63] = 1; }},
        {"a position restored odd", 64, false, [](SpuState& s) { s.reverb.current = 0x7C101; }},
        {"a position restored below the area", 64, false, [](SpuState& s) { s.reverb.current = 0x100; }},
        {"a tiny area at the top, offsets many times its size", 64, true,
         [](SpuState& s) {
             reg(s, REG_ESA) = 0xFFFE;
             s.reverb.current = 0x7FFF8;
         }},
        {"a tiny area holding a halfword", 3, false,
         [](SpuState& s) {
             reg(s, REG_ESA) = 0xFFFE;
             s.reverb.current = 0x7FFF8;
             // Three ticks from a left step go left, right, left, and the third already reads from
             // here.
             ramWrite(s.ram, 0x7FFFA, 9);   // the position after the first right step
         }},
        {"the whole of sound RAM", 735, true,
         [](SpuState& s) {
             reg(s, REG_ESA) = 0;
             s.reverb.current = 0x7FF80;
             // With the base at 0 the data placed below BASE would lie inside the area, so it is
             // cleared to make the run silent.
             s.ram = {};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reference = std::make_unique<SpuState>();
        SpuState& r = *reference;
        reg(r, REG_SPUCNT) = 0x8000 | CNT_REVERB;
        reg(r, REG_ESA) = BASE >> 3;
        reg(r, REG_EVOLL) = 0x7FFF;
        reg(r, REG_EVOLR) = 0x5000;
        const uint16_t layout[REVERB_REGISTER_COUNT] = {0x0010, 0x0008, 0x70F0, 0x4FA8, 0xBCE0, 0x4410, 0xC0F0, 0x9C00,
                                                        0x5280, 0x4EC0, 0x0000, 0x0000, 0x0100, 0x0000, 0x0000, 0x0000,
                                                        0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
                                                        0x0000, 0x0000, 0x0010, 0x0010, 0x0008, 0x0008, 0x0000, 0x0000};
        for (uint32_t i = 0; i < REVERB_REGISTER_COUNT; ++i) reg(r, REG_REVERB + 2 * i) = layout[i];
        // Data outside the area, where no step reaches.
        for (uint32_t a = 0; a < BASE; a += 2) ramWrite(r.ram, a, static_cast<uint16_t>(a * 2654435761u >> 9));
        // Setting ESA through reg does not move the position as registerWrite does, so it is
        // placed by hand.
        r.reverb.current = BASE + 0x1000;
        r.reverb.ticks = 4;
        r.reverb.inPos = 61;
        // Runs before the copy so that both states start the same, and before the parameters are
        // read because some cases change them.
        if (c.setUp) c.setUp(r);
        auto atOnce = std::make_unique<SpuState>(r);
        const uint16_t cnt = reg(r, REG_SPUCNT);
        const ReverbParams params{&r.regs[(REG_REVERB - REG_FIRST) / 2], static_cast<uint32_t>(reg(r, REG_ESA)) << 3,
                                  (cnt & CNT_REVERB) != 0, static_cast<int16_t>(reg(r, REG_EVOLL)),
                                  static_cast<int16_t>(reg(r, REG_EVOLR))};
        const ReverbParams paramsAtOnce{&atOnce->regs[(REG_REVERB - REG_FIRST) / 2], params.base, params.writes,
                                        params.volumeLeft, params.volumeRight};
        const bool taken = reverbSilentRun(atOnce->reverb, atOnce->ram, atOnce->irq, paramsAtOnce, c.ticks);
        EXPECT_EQ(taken, c.taken);
        if (!taken) {
            EXPECT_EQ(std::memcmp(atOnce.get(), &r, sizeof r), 0) << "a refused run changes nothing";
            continue;
        }
        bool silent = true;
        for (uint32_t t = 0; t < c.ticks; ++t) {
            // Starting at 1 shows that each tick really writes its output and does not just leave
            // a zero in place.
            int32_t wetLeft = 1, wetRight = 1;
            reverbTick(r.reverb, r.ram, r.irq, params, 0, 0, wetLeft, wetRight);
            silent &= wetLeft == 0 && wetRight == 0;
        }
        EXPECT_TRUE(silent);
        EXPECT_EQ(atOnce->reverb.current, r.reverb.current);
        EXPECT_EQ(std::memcmp(atOnce.get(), &r, sizeof r), 0) << "the state after the run";
    }
}

}  // namespace
