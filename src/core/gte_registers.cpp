// GTE register file rules and the six transfer instructions.
#include <bit>

#include "bus/memory.h"
#include "core/cpu.h"
#include "core/gte.h"

namespace {

uint32_t fieldRt() { return (cpuState.code >> 16) & 31; }
uint32_t fieldRd() { return (cpuState.code >> 11) & 31; }
uint32_t fieldRs() { return (cpuState.code >> 21) & 31; }

// Base register plus the sign-extended offset of LWC2 and SWC2.
uint32_t effectiveAddress() { return cpuState.gpr[fieldRs()] + uint32_t(int32_t(int16_t(uint16_t(cpuState.code)))); }

uint32_t signExtend16(uint32_t v) { return uint32_t(int32_t(int16_t(uint16_t(v)))); }

// The data registers that hold 16 bits keep and read back their low half
// extended.
uint32_t fitted(uint32_t reg, uint32_t v)
{
    switch (kGteDataKinds[reg]) {
    case GteDataKind::Signed16: return signExtend16(v);
    case GteDataKind::Unsigned16: return v & 0xFFFF;
    default: return v;
    }
}

// One 5-bit field of ORGB: the IR word over 0x80, saturated to 0..0x1F.
uint32_t orgbField(uint32_t ir)
{
    const int32_t v = int32_t(ir) >> 7;
    return uint32_t(v < 0 ? 0 : v > 0x1F ? 0x1F : v);
}

// Leading bits equal to bit 31: 1..31 for positive values, 1..32 for
// negative ones, 32 for 0.
uint32_t leadingCount(uint32_t v) { return uint32_t(std::countl_zero(int32_t(v) < 0 ? ~v : v)); }

// FLAG keeps bits 12-30; bit 31 is the OR of the error bits among them.
uint32_t flagValue(uint32_t v)
{
    v &= 0x7FFFF000;
    return (v & GTE_FLAG_SUMMARY_SOURCES) ? v | GTE_FLAG_SUMMARY : v;
}

}  // namespace

uint32_t gteReadData(uint32_t reg)
{
    uint32_t* d = cpuState.gteData;
    reg &= 31;
    switch (reg) {
    case GTE_SXYP:
        return d[GTE_SXY2];
    case GTE_IRGB:
    case GTE_ORGB:
        // Both read the colour packed from IR1..IR3 as they are now; the
        // word is left in ORGB's slot.
        d[GTE_ORGB] = orgbField(d[GTE_IR1]) | orgbField(d[GTE_IR2]) << 5 | orgbField(d[GTE_IR3]) << 10;
        return d[GTE_ORGB];
    case GTE_LZCR:
        return leadingCount(d[GTE_LZCS]);
    default:
        return fitted(reg, d[reg]);
    }
}

void gteWriteData(uint32_t reg, uint32_t value)
{
    uint32_t* d = cpuState.gteData;
    reg &= 31;
    switch (reg) {
    case GTE_SXYP:
        d[GTE_SXY0] = d[GTE_SXY1];
        d[GTE_SXY1] = d[GTE_SXY2];
        d[GTE_SXY2] = value;
        d[GTE_SXYP] = value;
        break;
    case GTE_IRGB:
        d[GTE_IRGB] = value;
        d[GTE_IR1] = (value & 0x1F) << 7;
        d[GTE_IR2] = ((value >> 5) & 0x1F) << 7;
        d[GTE_IR3] = ((value >> 10) & 0x1F) << 7;
        break;
    case GTE_LZCS:
        d[GTE_LZCS] = value;
        d[GTE_LZCR] = leadingCount(value);
        break;
    case GTE_ORGB:
    case GTE_LZCR:
        // Computed registers: a write is not kept.
        break;
    default:
        d[reg] = fitted(reg, value);
        break;
    }
}

uint32_t gteReadControl(uint32_t reg)
{
    const uint32_t v = cpuState.gteControl[reg & 31];
    switch (reg & 31) {
    case GTE_R33:
    case GTE_L33:
    case GTE_LB3:
    case GTE_H:
    case GTE_DQA:
    case GTE_ZSF3:
    case GTE_ZSF4:
        return signExtend16(v);
    case GTE_FLAG:
        return flagValue(v);
    default:
        return v;
    }
}

void gteWriteControl(uint32_t reg, uint32_t value)
{
    reg &= 31;
    cpuState.gteControl[reg] = reg == GTE_FLAG ? flagValue(value) : value;
}

void gteMFC2()
{
    const uint32_t rt = fieldRt();
    if (rt != 0) cpuState.gpr[rt] = gteReadData(fieldRd());
}

void gteCFC2()
{
    const uint32_t rt = fieldRt();
    if (rt != 0) cpuState.gpr[rt] = gteReadControl(fieldRd());
}

void gteMTC2() { gteWriteData(fieldRd(), cpuState.gpr[fieldRt()]); }

void gteCTC2() { gteWriteControl(fieldRd(), cpuState.gpr[fieldRt()]); }

void gteLWC2()
{
    const uint32_t value = memRead32(effectiveAddress());
    gteWriteData(fieldRt(), value);
}

void gteSWC2()
{
    const uint32_t address = effectiveAddress();
    memWrite32(address, gteReadData(fieldRt()));
}
