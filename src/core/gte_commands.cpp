// The 22 GTE commands. Each is straight-line code on the register file with
// FLAG gathered in a local and stored once at the end. Results formed in 32
// bits wrap as unsigned words; those formed in 64 bits are int64_t and raise
// their overflow bits where they are stored.
#include <algorithm>

#include "core/cpu.h"
#include "core/gte.h"
#include "core/gte_saturate.h"

namespace {

// Both pointers reach the live register file, so a store is visible to every later read in the
// same command. Where a lane's result would overwrite an operand that a later lane still needs,
// the operand is copied to a local first.
uint32_t* const dr = cpuState.gteData;
uint32_t* const cr = cpuState.gteControl;

// A matrix of s16 entries unpacked from five control words.
struct GteMatrix {
    int32_t m[3][3];
};

// MVMVA's mx 0..2 (3 is the zero matrix) and cv 0..2 (3 adds nothing).
constexpr uint32_t kMatrixBase[3] = {GTE_R11R12, GTE_L11L12, GTE_LR1LR2};
// Both tables have three entries but are indexed by two-bit fields, so the value 3 must be tested
// for before the lookup. An entry names the first register of a block; lane n's translation is at
// base + n.
constexpr uint32_t kTranslationBase[3] = {GTE_TRX, GTE_RBK, GTE_RFC};

GteMatrix matrixAt(uint32_t base)
{
    const uint32_t* w = cr + base;
    // Entries run row by row, low half before high half, so the middle row starts in the high half
    // of the second word. The ninth entry is the low half of the fifth word, whose high half is
    // ignored.
    return {{{gteLow(w[0]), gteHigh(w[0]), gteLow(w[1])},
             {gteHigh(w[1]), gteLow(w[2]), gteHigh(w[2])},
             {gteLow(w[3]), gteHigh(w[3]), gteLow(w[4])}}};
}

// row·(x, y, z) with every product and sum wrapping modulo 2^32.
uint32_t dot(const int32_t row[3], uint32_t x, uint32_t y, uint32_t z)
{
    // Unsigned arithmetic makes the wrap well defined; callers cast back to get the sign. Three
    // products of -0x8000 × -0x8000 give 0x40000000 each and sum to 0xC0000000, which then reads
    // as negative.
    return gteMul(uint32_t(row[0]), x) + gteMul(uint32_t(row[1]), y) + gteMul(uint32_t(row[2]), z);
}

bool fieldSf() { return (cpuState.code >> 19) & 1; }
// When set, the lower IR limit is 0 instead of -0x8000. MVMVA alone consults it; the other
// commands pass gteSatIR a fixed choice.
bool fieldLm() { return (cpuState.code >> 10) & 1; }

// Colour byte Cn of RGB (lane 0..2 = R, G, B).
uint32_t colourIn(int lane) { return (dr[GTE_RGB] >> (8 * lane)) & 0xFF; }

// A colour result: the bytes with RGB's CODE on top.
uint32_t colourWord(const int32_t c[3])
{
    // Each c[n] must already lie in 0..0xFF, as gteSatColour leaves it: nothing is masked here, so
    // a larger or negative value would spill into the neighbouring bytes.
    return (dr[GTE_RGB] & 0xFF000000) | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[0]);
}

void pushColour(const int32_t c[3])
{
    // The oldest entry is dropped and the moves run from old to new; in another order one entry
    // would be copied over two.
    dr[GTE_RGB0] = dr[GTE_RGB1];
    dr[GTE_RGB1] = dr[GTE_RGB2];
    dr[GTE_RGB2] = colourWord(c);
}

// SZ and OTZ keep their high halves when a command writes them.
void setLow16(uint32_t reg, uint32_t v) { dr[reg] = (dr[reg] & 0xFFFF0000) | (v & 0xFFFF); }

// MACn = mac, IRn = IR-sat(-0x8000), colour push of colour-sat(MACn >> 4):
// the tail of the depth-cue and interpolation commands.
void storeAndPush(const uint32_t mac[3], uint32_t& flag)
{
    int32_t colour[3];
    for (int n = 0; n < 3; n++) {
        dr[GTE_MAC1 + n] = mac[n];
        dr[GTE_IR1 + n] = uint32_t(gteSatIR(n, int32_t(mac[n]), false, flag));
        // The colour comes from the full MAC value, not from the clamped IR. The shift undoes the
        // scale of 16 at which colours are held in MAC: 0x800 gives byte 0x80, while 0x1000 gives
        // 0x100, which clamps to 0xFF and raises the lane's colour bit.
        colour[n] = gteSatColour(n, int32_t(gteSar(mac[n], 4)), flag);
    }
    pushColour(colour);
}

// base + ((clamp(fc - base) × IR0) >> 12): moves base toward the far colour
// by IR0; the clamp raises nothing.
uint32_t cueToward(uint32_t base, uint32_t fc)
{
    // IR0 = 0x1000 stands for the whole way. With base 0x800, fc 0x1000 and IR0 0x800 the
    // difference 0x800 becomes 0x400 and the result is 0xC00, halfway. A difference beyond the
    // clamp stops short of fc even at full IR0.
    const int32_t t = std::clamp(int32_t(fc - base), -0x8000, 0x7FFF);
    return base + gteSar(gteMul(uint32_t(t), dr[GTE_IR0]), 12);
}

// ---- Perspective transformation ------------------------------------------

// MACn = ((rotation row n)·V >> 12) + TRn, 32-bit.
void transform(const GteMatrix& r, uint32_t vxy, uint32_t vz)
{
    const uint32_t x = uint32_t(gteLow(vxy)), y = uint32_t(gteHigh(vxy)), z = uint32_t(gteLow(vz));
    // Matrix entries have 12 fraction bits, so 0x1000 is 1.0 and x = 100 contributes 100. The
    // translation is added after the shift and is therefore in whole units. Only MAC is written;
    // saturating into IR and SZ is left to the caller.
    for (int n = 0; n < 3; n++) dr[GTE_MAC1 + n] = gteSar(dot(r.m[n], x, y, z), 12) + cr[GTE_TRX + n];
}

// q = H × 65536 / z, limited to 0x20000 (which itself raises nothing).
uint32_t divide(uint32_t z, uint32_t& flag)
{
    // Tested first because an integer division by zero is undefined. RTPS and RTPT also arrive
    // here for points behind the viewer, whose negative depth has been clamped to 0.
    if (z == 0) {
        flag |= GTE_FLAG_DIVIDE;
        return 0x20000;
    }
    // H × 65536 fits 32 bits: the narrower divide is the faster.
    const uint32_t q = ((cr[GTE_H] & 0xFFFF) << 16) / z;
    // Exactly twice is still allowed: H = 0x200 with z = 0x100 gives 0x20000 and no flag, while z
    // = 0xFF gives 0x20202, which is limited and flagged.
    if (q > 0x20000) {
        flag |= GTE_FLAG_DIVIDE;
        return 0x20000;
    }
    return q;
}

// The packed SXY word projected from IR1, IR2 with q.
uint32_t screenPoint(uint32_t q, uint32_t& flag)
{
    // q and the offsets carry 16 fraction bits, which the shift drops after the sum. With q =
    // 0x10000, IR1 = 100 and OFX = 160 << 16, x is 260. IR1 and IR2 must already hold this
    // vertex's saturated values.
    const int64_t x = (int64_t(int32_t(cr[GTE_OFX])) + int64_t(q) * int32_t(dr[GTE_IR1])) >> 16;
    const int64_t y = (int64_t(int32_t(cr[GTE_OFY])) + int64_t(q) * int32_t(dr[GTE_IR2])) >> 16;
    gteCheckOverflow(x, GTE_FLAG_SCREEN_POSITIVE, GTE_FLAG_SCREEN_NEGATIVE, flag);
    gteCheckOverflow(y, GTE_FLAG_SCREEN_POSITIVE, GTE_FLAG_SCREEN_NEGATIVE, flag);
    const uint32_t sx = uint32_t(gteSatScreenX(x, flag)), sy = uint32_t(gteSatScreenY(y, flag));
    // sx needs the mask because a negative value has its upper bits set and would overwrite sy;
    // the shift discards sy's own upper bits.
    return (sx & 0xFFFF) | sy << 16;
}

void depthCue(uint32_t q, uint32_t& flag)
{
    // MAC0 takes the low word of the sum, while IR0 is clamped from the full sum shifted right by
    // 12. With q = 0x10000, DQA = -0x100 and DQB = 0x1800000 the sum is 0x800000 and IR0 becomes
    // 0x800.
    const int64_t d = int64_t(int32_t(cr[GTE_DQB])) + int64_t(q) * gteLow(cr[GTE_DQA]);
    dr[GTE_MAC0] = uint32_t(d);
    dr[GTE_IR0] = uint32_t(gteSatIR0(int32_t(uint32_t(uint64_t(d >> 12))), flag));
}

// ---- Lighting ------------------------------------------------------------

// The lighting core for normal V: un = light-sat of the light colour of the
// light-saturated diffuse terms, plus the background colour.
void lightingCore(const GteMatrix& light, const GteMatrix& lightColour, uint32_t vxy, uint32_t vz, int32_t u[3],
                  uint32_t& flag)
{
    const uint32_t x = uint32_t(gteLow(vxy)), y = uint32_t(gteHigh(vxy)), z = uint32_t(gteLow(vz));
    uint32_t t[3];
    // All three terms are finished before the next loop, since each light colour row mixes all of
    // them. A light shining from behind the surface gives a negative product, which clamps to 0
    // and raises the lane's saturation bit.
    for (int n = 0; n < 3; n++) t[n] = uint32_t(gteSatLight(n, int32_t(gteSar(dot(light.m[n], x, y, z), 12)), flag));
    for (int n = 0; n < 3; n++) {
        const uint32_t s = gteSar(dot(lightColour.m[n], t[0], t[1], t[2]), 12) + cr[GTE_RBK + n];
        u[n] = gteSatLight(n, int32_t(s), flag);
    }
}

// One vertex's lighting result: MAC values and colour bytes.
struct GteShade {
    // The colours are already clamped to bytes, ready for colourWord; the MAC words are not
    // limited to the IR range, which storeLit applies later.
    uint32_t mac[3];
    int32_t colour[3];
};

GteShade shadePlain(const int32_t u[3], uint32_t& flag)
{
    GteShade s;
    for (int n = 0; n < 3; n++) {
        s.mac[n] = uint32_t(u[n]);
        // u has the same scale of 16 as MAC: 0x800 becomes byte 0x80, and anything from 0x1000 up
        // saturates to 0xFF.
        s.colour[n] = gteSatColour(n, u[n] >> 4, flag);
    }
    return s;
}

GteShade shadeColour(const int32_t u[3], uint32_t& flag)
{
    GteShade s;
    for (int n = 0; n < 3; n++) {
        // The product needs 64 bits, since u can reach 0x7FFF000; after the shift it fits 32
        // again. A u of 0x1000 leaves the colour as it is: 0x80 × 0x1000 >> 8 is 0x800, and >> 4
        // gives 0x80 back.
        s.mac[n] = uint32_t(uint64_t((int64_t(colourIn(n)) * u[n]) >> 8));
        s.colour[n] = gteSatColour(n, int32_t(s.mac[n]) >> 4, flag);
    }
    return s;
}

GteShade shadeDepthCued(const int32_t u[3], uint32_t& flag)
{
    GteShade s;
    for (int n = 0; n < 3; n++) {
        const int32_t k = int32_t(uint32_t(uint64_t(int64_t(colourIn(n)) * u[n])));
        // The far colour is scaled by 256 to match k, the product before its >> 8. With colour
        // 0x80, u = 0x1000, RFC = 0xFF0 and IR0 = 0x800, k is 0x80000, far is 0xFF000 and e is
        // 0x7F000; half of e added to k gives 0xBF800, so MAC is 0xBF8 and the byte 0xBF.
        const int32_t far = int32_t(gteMul(cr[GTE_RFC + n], 256));
        const int64_t e = gteSatCue(n, int64_t(far) - k, flag);
        s.mac[n] = uint32_t(uint64_t((((e * int32_t(dr[GTE_IR0])) >> 12) + k) >> 8));
        s.colour[n] = gteSatColour(n, int32_t(s.mac[n]) >> 4, flag);
    }
    return s;
}

using ShadeFn = GteShade (*)(const int32_t u[3], uint32_t& flag);

// MACn = IRn = the last vertex's values, then IRn = IR-sat(0).
void storeLit(const uint32_t mac[3], uint32_t& flag)
{
    for (int n = 0; n < 3; n++) {
        dr[GTE_MAC1 + n] = mac[n];
        dr[GTE_IR1 + n] = uint32_t(gteSatIR(n, int32_t(mac[n]), true, flag));
    }
}

// Lights V0 alone and pushes one colour. The shading step is a template argument, so the three
// variants share the lighting core, the stores and a single FLAG word gathered over all steps.
template <ShadeFn shade>
void lightOne()
{
    uint32_t flag = 0;
    const GteMatrix light = matrixAt(GTE_L11L12), lightColour = matrixAt(GTE_LR1LR2);
    int32_t u[3];
    lightingCore(light, lightColour, dr[GTE_VXY0], dr[GTE_VZ0], u, flag);
    const GteShade s = shade(u, flag);
    pushColour(s.colour);
    storeLit(s.mac, flag);
    cr[GTE_FLAG] = gteFinish(flag);
}

// V0, V1, V2 in turn; vertex i's colour goes straight to RGBi.
template <ShadeFn shade>
void lightThree()
{
    uint32_t flag = 0;
    const GteMatrix light = matrixAt(GTE_L11L12), lightColour = matrixAt(GTE_LR1LR2);
    // Declared outside the loop because storeLit needs the last vertex's values. FLAG, by
    // contrast, gathers the bits of all three vertices.
    GteShade s{};
    for (uint32_t i = 0; i < 3; i++) {
        int32_t u[3];
        lightingCore(light, lightColour, dr[GTE_VXY0 + 2 * i], dr[GTE_VZ0 + 2 * i], u, flag);
        s = shade(u, flag);
        dr[GTE_RGB0 + i] = colourWord(s.colour);
    }
    storeLit(s.mac, flag);
    cr[GTE_FLAG] = gteFinish(flag);
}

void averageZ(uint32_t sum, uint32_t scaleReg)
{
    uint32_t flag = 0;
    // The scale factor has 12 fraction bits, so about 0x1000 / 3 yields a mean of three: depths of
    // 0x300 sum to 0x900, and with a factor of 0x555 the result is 0x2FF, rounded down.
    const uint32_t mac0 = gteSar(gteMul(sum, uint32_t(gteLow(cr[scaleReg]))), 12);
    dr[GTE_MAC0] = mac0;
    setLow16(GTE_OTZ, uint32_t(gteSatDepth(int32_t(mac0), flag)));
    // The depth bit is the only one that can be set here, so any non-zero flag brings the summary
    // bit with it.
    cr[GTE_FLAG] = flag ? flag | GTE_FLAG_SUMMARY : flag;
}

}  // namespace

void gteRTPS()
{
    uint32_t flag = 0;
    transform(matrixAt(GTE_R11R12), dr[GTE_VXY0], dr[GTE_VZ0]);
    for (int n = 0; n < 3; n++) dr[GTE_IR1 + n] = uint32_t(gteSatIR(n, int32_t(dr[GTE_MAC1 + n]), false, flag));
    // The depth queue moves before the new SZ3 is written, or the previous depth would be lost.
    setLow16(GTE_SZ0, dr[GTE_SZ1]);
    setLow16(GTE_SZ1, dr[GTE_SZ2]);
    setLow16(GTE_SZ2, dr[GTE_SZ3]);
    setLow16(GTE_SZ3, uint32_t(gteSatDepth(int32_t(dr[GTE_MAC3]), flag)));
    dr[GTE_SXY0] = dr[GTE_SXY1];
    dr[GTE_SXY1] = dr[GTE_SXY2];
    // The divisor is read back from SZ3, so it is the clamped depth and not MAC3. The mask removes
    // the high half that setLow16 preserves.
    const uint32_t q = divide(dr[GTE_SZ3] & 0xFFFF, flag);
    dr[GTE_SXY2] = screenPoint(q, flag);
    dr[GTE_SXYP] = dr[GTE_SXY2];
    depthCue(q, flag);
    cr[GTE_FLAG] = gteFinish(flag);
}

void gteRTPT()
{
    uint32_t flag = 0;
    const GteMatrix r = matrixAt(GTE_R11R12);
    // The three new depths fill SZ1..SZ3, so of the old queue only the newest entry survives,
    // moved to SZ0 before the loop overwrites it.
    setLow16(GTE_SZ0, dr[GTE_SZ3]);
    uint32_t q = 0;
    for (uint32_t i = 0; i < 3; i++) {
        transform(r, dr[GTE_VXY0 + 2 * i], dr[GTE_VZ0 + 2 * i]);
        setLow16(GTE_SZ1 + i, uint32_t(gteSatDepth(int32_t(dr[GTE_MAC3]), flag)));
        // IR3 only for the last vertex.
        const int lanes = i == 2 ? 3 : 2;
        for (int n = 0; n < lanes; n++) dr[GTE_IR1 + n] = uint32_t(gteSatIR(n, int32_t(dr[GTE_MAC1 + n]), false, flag));
        q = divide(dr[GTE_SZ1 + i] & 0xFFFF, flag);
        dr[GTE_SXY0 + i] = screenPoint(q, flag);
    }
    dr[GTE_SXYP] = dr[GTE_SXY2];
    // Depth cueing runs once, with the q of the last vertex.
    depthCue(q, flag);
    cr[GTE_FLAG] = gteFinish(flag);
}

void gteMVMVA()
{
    const uint32_t code = cpuState.code;
    const uint32_t mx = (code >> 17) & 3, v = (code >> 15) & 3, cv = (code >> 13) & 3;
    const GteMatrix m = mx < 3 ? matrixAt(kMatrixBase[mx]) : GteMatrix{};
    uint32_t x, y, z;
    if (v < 3) {
        x = uint32_t(gteLow(dr[GTE_VXY0 + 2 * v]));
        y = uint32_t(gteHigh(dr[GTE_VXY0 + 2 * v]));
        z = uint32_t(gteLow(dr[GTE_VZ0 + 2 * v]));
    } else {
        x = uint32_t(gteLow(dr[GTE_IR1]));
        y = uint32_t(gteLow(dr[GTE_IR2]));
        z = uint32_t(gteLow(dr[GTE_IR3]));
    }
    const bool sf = fieldSf();
    uint32_t flag = 0;
    for (int n = 0; n < 3; n++) {
        // The products wrap to 32 bits before widening, so only the added translation can take s
        // out of range.
        int64_t s = int32_t(dot(m.m[n], x, y, z));
        if (sf) s >>= 12;
        if (cv < 3) s += int32_t(cr[kTranslationBase[cv] + n]);
        gteCheckOverflow(s, GTE_FLAG_LANE_POSITIVE[n], GTE_FLAG_LANE_NEGATIVE[n], flag);
        dr[GTE_MAC1 + n] = uint32_t(uint64_t(s));
    }
    const bool lm = fieldLm();
    // Saturation starts from the stored 32-bit word. If s reached 0x80000000, the positive
    // overflow bit is raised, yet MAC reads as negative and IR goes to its lower limit.
    for (int n = 0; n < 3; n++) dr[GTE_IR1 + n] = uint32_t(gteSatIR(n, int32_t(dr[GTE_MAC1 + n]), lm, flag));
    cr[GTE_FLAG] = gteFinish(flag);
}

void gteNCLIP()
{
    const uint32_t sx0 = uint32_t(gteLow(dr[GTE_SXY0])), sy0 = uint32_t(gteHigh(dr[GTE_SXY0]));
    const uint32_t sx1 = uint32_t(gteLow(dr[GTE_SXY1])), sy1 = uint32_t(gteHigh(dr[GTE_SXY1]));
    const uint32_t sx2 = uint32_t(gteLow(dr[GTE_SXY2])), sy2 = uint32_t(gteHigh(dr[GTE_SXY2]));
    // Twice the signed area of the screen triangle, its sign giving the winding. (0,0), (10,0),
    // (0,10) yields 100; swapping the last two points yields -100.
    dr[GTE_MAC0] = gteMul(sx0, sy1 - sy2) + gteMul(sx1, sy2 - sy0) + gteMul(sx2, sy0 - sy1);
    cr[GTE_FLAG] = 0;
}

void gteOP()
{
    const uint32_t r11 = uint32_t(gteLow(cr[GTE_R11R12]));
    const uint32_t r22 = uint32_t(gteLow(cr[GTE_R22R23]));
    const uint32_t r33 = uint32_t(gteLow(cr[GTE_R33]));
    const uint32_t ir1 = dr[GTE_IR1], ir2 = dr[GTE_IR2], ir3 = dr[GTE_IR3];
    // The cross product of the rotation matrix's diagonal with IR1..IR3. All lanes are computed
    // before the loop below replaces IR.
    uint32_t mac[3] = {gteMul(r22, ir3) - gteMul(r33, ir2), gteMul(r33, ir1) - gteMul(r11, ir3),
                       gteMul(r11, ir2) - gteMul(r22, ir1)};
    const bool sf = fieldSf();
    uint32_t flag = 0;
    for (int n = 0; n < 3; n++) {
        if (sf) mac[n] = gteSar(mac[n], 12);
        dr[GTE_MAC1 + n] = mac[n];
        dr[GTE_IR1 + n] = uint32_t(gteSatIR(n, int32_t(mac[n]), false, flag));
    }
    cr[GTE_FLAG] = gteFinish(flag);
}

void gteSQR()
{
    const bool sf = fieldSf();
    uint32_t flag = 0;
    for (int n = 0; n < 3; n++) {
        // Each lane uses only its own IR, so it can be overwritten in place. An IR of -0x8000
        // squares to 0x40000000; shifted by 12 that is 0x40000, so IR saturates to 0x7FFF.
        uint32_t mac = gteMul(dr[GTE_IR1 + n], dr[GTE_IR1 + n]);
        if (sf) mac = gteSar(mac, 12);
        dr[GTE_MAC1 + n] = mac;
        dr[GTE_IR1 + n] = uint32_t(gteSatIR(n, int32_t(mac), true, flag));
    }
    cr[GTE_FLAG] = gteFinish(flag);
}

void gteAVSZ3()
{
    // Uses the three newest depths, which are the ones RTPT writes; SZ0 holds the one before them.
    averageZ((dr[GTE_SZ1] & 0xFFFF) + (dr[GTE_SZ2] & 0xFFFF) + (dr[GTE_SZ3] & 0xFFFF), GTE_ZSF3);
}

void gteAVSZ4()
{
    averageZ((dr[GTE_SZ0] & 0xFFFF) + (dr[GTE_SZ1] & 0xFFFF) + (dr[GTE_SZ2] & 0xFFFF) + (dr[GTE_SZ3] & 0xFFFF),
             GTE_ZSF4);
}

void gteDPCS()
{
    uint32_t flag = 0;
    uint32_t mac[3];
    // The shift by 4 brings the colour byte to the scale of MAC, which storeAndPush undoes when it
    // forms the new byte.
    for (int n = 0; n < 3; n++) mac[n] = cueToward(colourIn(n) << 4, cr[GTE_RFC + n]);
    storeAndPush(mac, flag);
    cr[GTE_FLAG] = gteFinish(flag);
}

void gteINTPL()
{
    uint32_t flag = 0;
    uint32_t mac[3];
    // The same blend as DPCS, but starting from the IR vector in place of RGB; IR is read in full
    // before storeAndPush overwrites it.
    for (int n = 0; n < 3; n++) mac[n] = cueToward(dr[GTE_IR1 + n], cr[GTE_RFC + n]);
    storeAndPush(mac, flag);
    cr[GTE_FLAG] = gteFinish(flag);
}

void gteDCPL()
{
    uint32_t flag = 0;
    uint32_t mac[3];
    for (int n = 0; n < 3; n++) {
        const uint32_t lit = gteMul(colourIn(n), dr[GTE_IR1 + n]);
        const int32_t t = std::clamp(int32_t(cr[GTE_RFC + n] - gteSar(lit, 12)), -0x8000, 0x7FFF);
        mac[n] = gteSar(lit + gteMul(uint32_t(t), dr[GTE_IR0]), 8);
    }
    storeAndPush(mac, flag);
    cr[GTE_FLAG] = gteFinish(flag);
}

void gteGPF()
{
    const bool sf = fieldSf();
    uint32_t flag = 0;
    uint32_t mac[3];
    for (int n = 0; n < 3; n++) {
        const uint32_t p = gteMul(dr[GTE_IR0], dr[GTE_IR1 + n]);
        mac[n] = sf ? gteSar(p, 12) : p;
    }
    storeAndPush(mac, flag);
    cr[GTE_FLAG] = gteFinish(flag);
}

void gteGPL()
{
    const bool sf = fieldSf();
    uint32_t flag = 0;
    uint32_t mac[3];
    for (int n = 0; n < 3; n++) {
        const uint32_t p = gteMul(dr[GTE_IR0], dr[GTE_IR1 + n]);
        // Accumulates onto the MAC values already present, and only the product is shifted. MAC1 =
        // 0x100, IR0 = 0x800 and IR1 = 0x200 with sf set give 0x100 + 0x100 = 0x200.
        mac[n] = dr[GTE_MAC1 + n] + (sf ? gteSar(p, 12) : p);
    }
    storeAndPush(mac, flag);
    cr[GTE_FLAG] = gteFinish(flag);
}

void gteCC()
{
    const GteMatrix lc = matrixAt(GTE_LR1LR2);
    // Copied because the loop writes IR1 in its first lane, while the later lanes still need the
    // original vector.
    const uint32_t ir1 = dr[GTE_IR1], ir2 = dr[GTE_IR2], ir3 = dr[GTE_IR3];
    uint32_t flag = 0;
    int32_t colour[3];
    for (int n = 0; n < 3; n++) {
        const uint32_t s = gteSar(dot(lc.m[n], ir1, ir2, ir3), 12) + cr[GTE_RBK + n];
        const uint32_t p = gteMul(colourIn(n), s);
        dr[GTE_MAC1 + n] = gteSar(p, 8);
        dr[GTE_IR1 + n] = uint32_t(gteSatIR(n, int32_t(dr[GTE_MAC1 + n]), true, flag));
        colour[n] = gteSatColour(n, int32_t(gteSar(p, 12)), flag);
    }
    pushColour(colour);
    cr[GTE_FLAG] = gteFinish(flag);
}

void gteCDP()
{
    const GteMatrix lc = matrixAt(GTE_LR1LR2);
    const uint32_t ir1 = dr[GTE_IR1], ir2 = dr[GTE_IR2], ir3 = dr[GTE_IR3];
    const int64_t ir0 = int32_t(dr[GTE_IR0]);
    uint32_t flag = 0;
    int32_t colour[3];
    for (int n = 0; n < 3; n++) {
        const int32_t s = int32_t(dot(lc.m[n], ir1, ir2, ir3) + cr[GTE_RBK + n]);
        const int64_t p = int64_t(colourIn(n)) * s;
        const int64_t t = gteSatIR(n, int64_t(int32_t(cr[GTE_RFC + n])) - p, false, flag);
        const int64_t exact = p + t * ir0;
        // An out-of-range result is not wrapped: in either direction it becomes 0x80000000, which
        // is negative, so IR and the colour byte both clamp to 0 and raise their bits.
        const uint32_t mac = (exact < INT32_MIN || exact > INT32_MAX) ? 0x80000000u : uint32_t(uint64_t(exact));
        dr[GTE_MAC1 + n] = mac;
        dr[GTE_IR1 + n] = uint32_t(gteSatIR(n, int32_t(mac), true, flag));
        colour[n] = gteSatColour(n, int32_t(gteSar(mac, 4)), flag);
    }
    pushColour(colour);
    cr[GTE_FLAG] = gteFinish(flag);
}

void gteDPCT()
{
    // The colours come from the three queue entries, each replaced in place instead of pushed. RGB
    // supplies only the top byte that colourWord adds.
    const uint32_t old[3] = {dr[GTE_RGB0], dr[GTE_RGB1], dr[GTE_RGB2]};
    uint32_t flag = 0;
    for (uint32_t i = 0; i < 3; i++) {
        // Only the last colour raises FLAG bits and reaches MAC and IR.
        const bool last = i == 2;
        uint32_t earlier = 0;
        // Saturation of the first two colours goes into a word that is dropped, so it never
        // reaches FLAG.
        uint32_t& sink = last ? flag : earlier;
        int32_t colour[3];
        for (int n = 0; n < 3; n++) {
            const uint32_t m = cueToward(((old[i] >> (8 * n)) & 0xFF) << 4, cr[GTE_RFC + n]);
            colour[n] = gteSatColour(n, int32_t(gteSar(m, 4)), sink);
            if (last) {
                dr[GTE_MAC1 + n] = m;
                dr[GTE_IR1 + n] = uint32_t(gteSatIR(n, int32_t(m), false, flag));
            }
        }
        dr[GTE_RGB0 + i] = colourWord(colour);
    }
    cr[GTE_FLAG] = gteFinish(flag);
}

// The first three light V0 and push one colour; the last three light V0..V2 and replace the whole
// colour queue. Within each group the shading is the light alone, then light times RGB, then that
// product blended toward the far colour.
void gteNCS() { lightOne<shadePlain>(); }
void gteNCCS() { lightOne<shadeColour>(); }
void gteNCDS() { lightOne<shadeDepthCued>(); }
void gteNCT() { lightThree<shadePlain>(); }
void gteNCCT() { lightThree<shadeColour>(); }
void gteNCDT() { lightThree<shadeDepthCued>(); }
