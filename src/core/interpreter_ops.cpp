// The instruction routines and their dispatch tables. Every routine reads
// its fields from the instruction word; none writes register 0.
#include <array>
#include <iterator>

#include "bus/memory.h"
#include "core/cpu.h"
#include "core/cpu_fields.h"
#include "core/emu_config.h"
#include "core/gte.h"
#include "core/interpreter.h"
#include "core/interpreter_internal.h"
#include "hlebios/hle.h"

namespace {

inline uint32_t rs(uint32_t c) { return cpuState.gpr[rsOf(c)]; }
inline uint32_t rt(uint32_t c) { return cpuState.gpr[rtOf(c)]; }

inline void setReg(size_t r, uint32_t value)
{
    if (r) cpuState.gpr[r] = value;
}

inline uint32_t address(uint32_t c) { return rs(c) + immSigned(c); }
// pc already points past the branch.
inline uint32_t branchDestination(uint32_t c) { return cpuState.pc + (immSigned(c) << 2); }
inline uint32_t jumpDestination(uint32_t c) { return (cpuState.pc & 0xF0000000) | ((c & 0x03FFFFFF) << 2); }
inline uint32_t linkAddress() { return cpuState.pc + 4; }

void nothing(uint32_t) {}

// ---- Coprocessor usability ----

// Status bit 28 + n (CU0..CU3) makes coprocessor n usable; KUc is bit 1.
bool usable(uint32_t n) { return cpuState.cp0[CP0_STATUS] & (0x10000000u << n); }
bool userMode() { return cpuState.cp0[CP0_STATUS] & 0x2; }

// The exception for an instruction of coprocessor n that may not run: code
// 11 with n in Cause bits 28-29, ExceptPC at the instruction.
void coprocessorUnusable(uint32_t n)
{
    cpuState.pc -= 4;
    cpuException(0x2C | n << 28, inDelaySlot);
    intExceptionTaken();
}

// COP1, COP3 and the loads and stores of coprocessors 0, 1 and 3: nothing
// answers them, so with the coprocessor usable they do nothing.
template <uint32_t N>
void absentCoprocessor(uint32_t)
{
    if (!usable(N)) coprocessorUnusable(N);
}

// ---- SPECIAL ----

void SLL(uint32_t c) { setReg(rdOf(c), rt(c) << saOf(c)); }
void SRL(uint32_t c) { setReg(rdOf(c), rt(c) >> saOf(c)); }
void SRA(uint32_t c) { setReg(rdOf(c), uint32_t(int32_t(rt(c)) >> saOf(c))); }
void SLLV(uint32_t c) { setReg(rdOf(c), rt(c) << (rs(c) & 31)); }
void SRLV(uint32_t c) { setReg(rdOf(c), rt(c) >> (rs(c) & 31)); }
void SRAV(uint32_t c) { setReg(rdOf(c), uint32_t(int32_t(rt(c)) >> (rs(c) & 31))); }

void JR(uint32_t c) { intTakeBranch(rs(c)); }

void JALR(uint32_t c)
{
    const uint32_t target = rs(c);
    setReg(rdOf(c), linkAddress());
    intTakeBranch(target);
}

void SYSCALL(uint32_t)
{
    cpuState.pc -= 4;
    cpuException(0x20, inDelaySlot);
    intExceptionTaken();
}

void MFHI(uint32_t c) { setReg(rdOf(c), cpuState.hi); }
void MTHI(uint32_t c) { cpuState.hi = rs(c); }
void MFLO(uint32_t c) { setReg(rdOf(c), cpuState.lo); }
void MTLO(uint32_t c) { cpuState.lo = rs(c); }

void setProduct(uint64_t product)
{
    cpuState.lo = uint32_t(product);
    cpuState.hi = uint32_t(product >> 32);
}

void MULT(uint32_t c) { setProduct(uint64_t(int64_t(int32_t(rs(c))) * int32_t(rt(c)))); }
void MULTU(uint32_t c) { setProduct(uint64_t(rs(c)) * rt(c)); }

// Division by zero does not trap: the divider ends with the remainder still
// the dividend and a quotient of all ones (1 for a negative dividend in DIV),
// which compiled divide checks rely on.
void DIV(uint32_t c)
{
    const int32_t n = int32_t(rs(c));
    const int32_t d = int32_t(rt(c));
    if (d == 0) {
        cpuState.lo = n < 0 ? 1 : 0xFFFFFFFF;
        cpuState.hi = uint32_t(n);
        return;
    }
    if (n == INT32_MIN && d == -1) {
        // The quotient does not fit; the hardware gives these values, and the
        // host's divide would fault.
        cpuState.lo = 0x80000000;
        cpuState.hi = 0;
        return;
    }
    cpuState.lo = uint32_t(n / d);
    cpuState.hi = uint32_t(n % d);
}

void DIVU(uint32_t c)
{
    const uint32_t n = rs(c);
    const uint32_t d = rt(c);
    if (d == 0) {
        cpuState.lo = 0xFFFFFFFF;
        cpuState.hi = n;
        return;
    }
    cpuState.lo = n / d;
    cpuState.hi = n % d;
}

// No overflow exception is ever raised: ADD and SUB are ADDU and SUBU.
void ADDU(uint32_t c) { setReg(rdOf(c), rs(c) + rt(c)); }
void SUBU(uint32_t c) { setReg(rdOf(c), rs(c) - rt(c)); }
void AND(uint32_t c) { setReg(rdOf(c), rs(c) & rt(c)); }
void OR(uint32_t c) { setReg(rdOf(c), rs(c) | rt(c)); }
void XOR(uint32_t c) { setReg(rdOf(c), rs(c) ^ rt(c)); }
void NOR(uint32_t c) { setReg(rdOf(c), ~(rs(c) | rt(c))); }
void SLT(uint32_t c) { setReg(rdOf(c), int32_t(rs(c)) < int32_t(rt(c)) ? 1 : 0); }
void SLTU(uint32_t c) { setReg(rdOf(c), rs(c) < rt(c) ? 1 : 0); }

// ---- REGIMM ----

void BLTZ(uint32_t c)
{
    if (int32_t(rs(c)) < 0) intTakeBranch(branchDestination(c));
}

void BGEZ(uint32_t c)
{
    if (int32_t(rs(c)) >= 0) intTakeBranch(branchDestination(c));
}

// The link is written whether or not the branch is taken.
void BLTZAL(uint32_t c)
{
    const bool taken = int32_t(rs(c)) < 0;
    cpuState.gpr[RA] = linkAddress();
    if (taken) intTakeBranch(branchDestination(c));
}

void BGEZAL(uint32_t c)
{
    const bool taken = int32_t(rs(c)) >= 0;
    cpuState.gpr[RA] = linkAddress();
    if (taken) intTakeBranch(branchDestination(c));
}

// ---- Primary ----

void J(uint32_t c) { intTakeBranch(jumpDestination(c)); }

void JAL(uint32_t c)
{
    cpuState.gpr[RA] = linkAddress();
    intTakeBranch(jumpDestination(c));
}

void BEQ(uint32_t c)
{
    if (rs(c) == rt(c)) intTakeBranch(branchDestination(c));
}

void BNE(uint32_t c)
{
    if (rs(c) != rt(c)) intTakeBranch(branchDestination(c));
}

void BLEZ(uint32_t c)
{
    if (int32_t(rs(c)) <= 0) intTakeBranch(branchDestination(c));
}

void BGTZ(uint32_t c)
{
    if (int32_t(rs(c)) > 0) intTakeBranch(branchDestination(c));
}

// ADDI never traps here: it is ADDIU.
void ADDIU(uint32_t c) { setReg(rtOf(c), rs(c) + immSigned(c)); }
void SLTI(uint32_t c) { setReg(rtOf(c), int32_t(rs(c)) < int32_t(immSigned(c)) ? 1 : 0); }
void SLTIU(uint32_t c) { setReg(rtOf(c), rs(c) < immSigned(c) ? 1 : 0); }
void ANDI(uint32_t c) { setReg(rtOf(c), rs(c) & immZero(c)); }
void ORI(uint32_t c) { setReg(rtOf(c), rs(c) | immZero(c)); }
void XORI(uint32_t c) { setReg(rtOf(c), rs(c) ^ immZero(c)); }
void LUI(uint32_t c) { setReg(rtOf(c), immZero(c) << 16); }

// Loads read the bus even when the result goes to r0.
void LB(uint32_t c) { setReg(rtOf(c), uint32_t(int32_t(int8_t(memRead8(address(c)))))); }
void LH(uint32_t c) { setReg(rtOf(c), uint32_t(int32_t(int16_t(memRead16(address(c)))))); }
void LW(uint32_t c) { setReg(rtOf(c), memRead32(address(c))); }
void LBU(uint32_t c) { setReg(rtOf(c), memRead8(address(c))); }
void LHU(uint32_t c) { setReg(rtOf(c), memRead16(address(c))); }

// The unaligned pairs, by the byte offset k of the address within its word.
constexpr std::array<uint32_t, 4> kLwlMask = {0x00FFFFFF, 0x0000FFFF, 0x000000FF, 0x00000000};
constexpr std::array<uint32_t, 4> kLwlShift = {24, 16, 8, 0};
constexpr std::array<uint32_t, 4> kLwrMask = {0x00000000, 0xFF000000, 0xFFFF0000, 0xFFFFFF00};
constexpr std::array<uint32_t, 4> kLwrShift = {0, 8, 16, 24};
constexpr std::array<uint32_t, 4> kSwlMask = {0xFFFFFF00, 0xFFFF0000, 0xFF000000, 0x00000000};
constexpr std::array<uint32_t, 4> kSwlShift = {24, 16, 8, 0};
constexpr std::array<uint32_t, 4> kSwrMask = {0x00000000, 0x000000FF, 0x0000FFFF, 0x00FFFFFF};
constexpr std::array<uint32_t, 4> kSwrShift = {0, 8, 16, 24};

void LWL(uint32_t c)
{
    const uint32_t a = address(c);
    const uint32_t w = memRead32(a & ~3u);
    const uint32_t k = a & 3;
    setReg(rtOf(c), (rt(c) & kLwlMask[k]) | (w << kLwlShift[k]));
}

void LWR(uint32_t c)
{
    const uint32_t a = address(c);
    const uint32_t w = memRead32(a & ~3u);
    const uint32_t k = a & 3;
    setReg(rtOf(c), (rt(c) & kLwrMask[k]) | (w >> kLwrShift[k]));
}

void SB(uint32_t c) { memStoreByte(address(c), rt(c)); }
void SH(uint32_t c) { memStoreHalf(address(c), rt(c)); }
void SW(uint32_t c) { memWrite32(address(c), rt(c)); }

void SWL(uint32_t c)
{
    const uint32_t a = address(c);
    const uint32_t w = memRead32(a & ~3u);
    const uint32_t k = a & 3;
    memWrite32(a & ~3u, (rt(c) >> kSwlShift[k]) | (w & kSwlMask[k]));
}

void SWR(uint32_t c)
{
    const uint32_t a = address(c);
    const uint32_t w = memRead32(a & ~3u);
    const uint32_t k = a & 3;
    memWrite32(a & ~3u, (rt(c) << kSwrShift[k]) | (w & kSwrMask[k]));
}

void LWC2(uint32_t)
{
    if (!usable(2)) return coprocessorUnusable(2);
    gteLWC2();
}

void SWC2(uint32_t)
{
    if (!usable(2)) return coprocessorUnusable(2);
    gteSWC2();
}

// The built-in BIOS's hook instruction, which shares its opcode with SWC3.
// A hook returns or jumps like a jump and tests events, so it ends the
// block. Without the built-in BIOS, and for numbers without a routine, the
// word is SWC3.
void HLE(uint32_t c)
{
    const uint32_t n = c & 0xFFFF;
    if (!emuConfig.Hle || (c & 0x03FF0000) || n >= std::size(hleHooks) || !hleHooks[n])
        return absentCoprocessor<3>(c);
    hleHooks[n]();
    blockEnded = 1;
}

// ---- COP0 ----

void MFC0(uint32_t c) { setReg(rtOf(c), cpuState.cp0[rdOf(c)]); }

// MTC0 and CTC0 are the same; no register is read-only.
void MTC0(uint32_t c)
{
    const uint32_t value = rt(c);
    switch (rdOf(c)) {
    case CP0_STATUS:
        cpuState.cp0[CP0_STATUS] = value;
        memIsolateCache(value & 0x10000);
        intTestSoftwareInterrupt();
        break;
    case CP0_CAUSE:
        cpuState.cp0[CP0_CAUSE] = value & 0xFFFF03FF;
        intTestSoftwareInterrupt();
        break;
    default:
        cpuState.cp0[rdOf(c)] = value;
        break;
    }
}

// Pops the interrupt-enable/kernel-mode stack; the old pair keeps its value.
void RFE(uint32_t)
{
    uint32_t& status = cpuState.cp0[CP0_STATUS];
    status = (status & ~0x0Fu) | ((status & 0x3C) >> 2);
}

// ---- Tables ----

using GteRoutine = GteCommand;

void gteNothing() {}

template <typename Routine, size_t N>
constexpr std::array<Routine, N> filled(Routine none)
{
    std::array<Routine, N> t{};
    t.fill(none);
    return t;
}

constexpr std::array<IntRoutine, 64> kSpecial = [] {
    auto t = filled<IntRoutine, 64>(nothing);
    t[0x00] = SLL;
    t[0x02] = SRL;
    t[0x03] = SRA;
    t[0x04] = SLLV;
    t[0x06] = SRLV;
    t[0x07] = SRAV;
    t[0x08] = JR;
    t[0x09] = JALR;
    t[0x0C] = SYSCALL;
    t[0x0D] = nothing;   // BREAK
    t[0x10] = MFHI;
    t[0x11] = MTHI;
    t[0x12] = MFLO;
    t[0x13] = MTLO;
    t[0x18] = MULT;
    t[0x19] = MULTU;
    t[0x1A] = DIV;
    t[0x1B] = DIVU;
    t[0x20] = ADDU;   // ADD
    t[0x21] = ADDU;
    t[0x22] = SUBU;   // SUB
    t[0x23] = SUBU;
    t[0x24] = AND;
    t[0x25] = OR;
    t[0x26] = XOR;
    t[0x27] = NOR;
    t[0x2A] = SLT;
    t[0x2B] = SLTU;
    return t;
}();

constexpr std::array<IntRoutine, 32> kRegimm = [] {
    auto t = filled<IntRoutine, 32>(nothing);
    t[0x00] = BLTZ;
    t[0x01] = BGEZ;
    t[0x10] = BLTZAL;
    t[0x11] = BGEZAL;
    return t;
}();

constexpr std::array<IntRoutine, 32> kCop0 = [] {
    auto t = filled<IntRoutine, 32>(nothing);
    t[0x00] = MFC0;
    t[0x02] = MFC0;   // CFC0
    t[0x04] = MTC0;
    t[0x06] = MTC0;   // CTC0
    t[0x10] = RFE;
    return t;
}();

constexpr std::array<GteRoutine, 32> kCop2Basic = [] {
    auto t = filled<GteRoutine, 32>(gteNothing);
    t[0x00] = gteMFC2;
    t[0x02] = gteCFC2;
    t[0x04] = gteMTC2;
    t[0x06] = gteCTC2;
    return t;
}();

void cop2Basic() { kCop2Basic[rsOf(cpuState.code)](); }

// By the function field alone: bit 25 of the word is not looked at.
constexpr std::array<GteRoutine, 64> kCop2 = [] {
    auto t = kGteCommands;
    t[0x00] = cop2Basic;
    return t;
}();

void REGIMM(uint32_t c) { kRegimm[rtOf(c)](c); }

// Kernel mode may always use COP0; user mode needs CU0, except to read
// registers 16-31.
void COP0(uint32_t c)
{
    if (userMode() && !usable(0) && !(rsOf(c) == 0 && rdOf(c) >= 16)) return coprocessorUnusable(0);
    kCop0[rsOf(c)](c);
}

void COP2(uint32_t c)
{
    if (!usable(2)) return coprocessorUnusable(2);
    kCop2[c & 63]();
}

constexpr std::array<IntRoutine, 128> makeDispatch()
{
    auto t = filled<IntRoutine, 128>(nothing);
    for (size_t f = 0; f < kSpecial.size(); f++) t[64 + f] = kSpecial[f];
    t[0x01] = REGIMM;
    t[0x02] = J;
    t[0x03] = JAL;
    t[0x04] = BEQ;
    t[0x05] = BNE;
    t[0x06] = BLEZ;
    t[0x07] = BGTZ;
    t[0x08] = ADDIU;   // ADDI
    t[0x09] = ADDIU;
    t[0x0A] = SLTI;
    t[0x0B] = SLTIU;
    t[0x0C] = ANDI;
    t[0x0D] = ORI;
    t[0x0E] = XORI;
    t[0x0F] = LUI;
    t[0x10] = COP0;
    t[0x11] = absentCoprocessor<1>;
    t[0x12] = COP2;
    t[0x13] = absentCoprocessor<3>;
    t[0x20] = LB;
    t[0x21] = LH;
    t[0x22] = LWL;
    t[0x23] = LW;
    t[0x24] = LBU;
    t[0x25] = LHU;
    t[0x26] = LWR;
    t[0x28] = SB;
    t[0x29] = SH;
    t[0x2A] = SWL;
    t[0x2B] = SW;
    t[0x2E] = SWR;
    t[0x30] = absentCoprocessor<0>;   // LWC0: CU0 even in kernel mode
    t[0x31] = absentCoprocessor<1>;
    t[0x32] = LWC2;
    t[0x33] = absentCoprocessor<3>;
    t[0x38] = absentCoprocessor<0>;   // SWC0
    t[0x39] = absentCoprocessor<1>;
    t[0x3A] = SWC2;
    t[0x3B] = HLE;                    // SWC3 without the built-in BIOS
    return t;
}

}  // namespace

constinit const std::array<IntRoutine, 128> intDispatchTable = makeDispatch();

void intTestSoftwareInterrupt()
{
    const uint32_t status = cpuState.cp0[CP0_STATUS];
    const uint32_t cause = cpuState.cp0[CP0_CAUSE];
    if ((cause & status & 0x300) && (status & 1)) {
        cpuException(cause, inDelaySlot);
        intExceptionTaken();
    }
}
