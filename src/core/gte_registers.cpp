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

// Five bits of an IR word, arithmetic shift: a mask, not a saturation.
uint32_t orgbField(uint32_t ir) { return (uint32_t(int32_t(ir) >> 7)) & 0x1F; }

// Leading bits equal to bit 31: 1..31 for positive values, 1..32 for
// negative ones, 32 for 0.
uint32_t leadingCount(uint32_t v) { return uint32_t(std::countl_zero(int32_t(v) < 0 ? ~v : v)); }

}  // namespace

uint32_t gteReadData(uint32_t reg)
{
    uint32_t* d = cpuState.gteData;
    reg &= 31;
    if (reg == GTE_ORGB) {
        d[GTE_ORGB] = orgbField(d[GTE_IR1]) | orgbField(d[GTE_IR2]) << 5 | orgbField(d[GTE_IR3]) << 10;
    }
    return d[reg];
}

void gteWriteData(uint32_t reg, uint32_t value)
{
    uint32_t* d = cpuState.gteData;
    reg &= 31;
    switch (reg) {
    case GTE_IR0:
    case GTE_IR1:
    case GTE_IR2:
    case GTE_IR3:
        d[reg] = signExtend16(value);
        break;
    case GTE_SXYP:
        d[GTE_SXY0] = d[GTE_SXY1];
        d[GTE_SXY1] = d[GTE_SXY2];
        d[GTE_SXY2] = value;
        d[GTE_SXYP] = value;
        break;
    case GTE_SZ0:
    case GTE_SZ1:
    case GTE_SZ2:
    case GTE_SZ3:
        d[reg] = value & 0xFFFF;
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
    default:
        d[reg] = value;
        break;
    }
}

void gteMFC2()
{
    const uint32_t rt = fieldRt();
    if (rt != 0) cpuState.gpr[rt] = gteReadData(fieldRd());
}

void gteCFC2()
{
    const uint32_t rt = fieldRt();
    if (rt != 0) cpuState.gpr[rt] = cpuState.gteControl[fieldRd()];
}

void gteMTC2() { gteWriteData(fieldRd(), cpuState.gpr[fieldRt()]); }

void gteCTC2() { cpuState.gteControl[fieldRd()] = cpuState.gpr[fieldRt()]; }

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
