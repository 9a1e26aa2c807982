// Arithmetic, logic, shifts, multiply and divide: folded when every source
// is a known constant, done in place on the destination's word when it is
// also a source, else through eax.
#include "recompiler/ia32_gen.h"

namespace {

// x + k on a host register or a memory word: inc, dec, nothing or add.
void addConstantToReg(Ia32Reg r, uint32_t k)
{
    if (k == 1) ia32IncR(r);
    else if (k == 0xFFFFFFFF) ia32DecR(r);
    else if (k != 0) ia32AluRI(ALU_ADD, r, k);
}

void addConstantToMem(uint32_t m, uint32_t k)
{
    if (k == 1) ia32IncM(m);
    else if (k == 0xFFFFFFFF) ia32DecM(m);
    else if (k != 0) ia32AluMI(ALU_ADD, m, k);
}

// eax (op)= source register r: an immediate when it is known.
void combine(Ia32Alu op, uint32_t r)
{
    if (ia32Known(r)) ia32AluRI(op, EAX, ia32Value(r));
    else ia32AluRM(op, EAX, ia32Gpr(r));
}

// d = s + k for an unknown s.
void addConstant(uint32_t d, uint32_t s, uint32_t k)
{
    if (s == d) {
        addConstantToMem(ia32Gpr(d), k);
        return;
    }
    ia32MovRM(EAX, ia32Gpr(s));
    addConstantToReg(EAX, k);
    ia32Store(d, EAX);
}

// d = s op k for an unknown s, op one of and, or, xor.
void logicConstant(Ia32Alu op, uint32_t d, uint32_t s, uint32_t k)
{
    if (s == d) {
        ia32AluMI(op, ia32Gpr(d), k);
        return;
    }
    ia32MovRM(EAX, ia32Gpr(s));
    if (!(op == ALU_OR && k == 0)) ia32AluRI(op, EAX, k);
    ia32Store(d, EAX);
}

// d = s op t with neither known (add, and, or, xor).
void combineUnknown(Ia32Alu op, uint32_t d, uint32_t s, uint32_t t)
{
    if (d == s || d == t) {
        ia32MovRM(EAX, ia32Gpr(d == s ? t : s));
        ia32AluMR(op, ia32Gpr(d), EAX);
        return;
    }
    ia32MovRM(EAX, ia32Gpr(s));
    ia32AluRM(op, EAX, ia32Gpr(t));
    ia32Store(d, EAX);
}

// eax compared with source t, then the flag into d: setl / setb forms.
void setLess(uint32_t d, uint32_t s, uint32_t t, bool isSigned)
{
    ia32Load(EAX, s);
    combine(ALU_CMP, t);
    if (isSigned) {
        ia32Setcc(COND_L, EAX);
        ia32AluRI(ALU_AND, EAX, 0xFF);
    } else {
        ia32AluRR(ALU_SBB, EAX, EAX);
        ia32UnaryR(UNARY_NEG, EAX);
    }
    ia32Store(d, EAX);
}

constexpr Ia32Alu logicOp(uint32_t selector)
{
    return selector == 0 ? ALU_AND : selector == 1 ? ALU_OR : ALU_XOR;
}

constexpr uint32_t logic(uint32_t selector, uint32_t a, uint32_t b)
{
    return selector == 0 ? (a & b) : selector == 1 ? (a | b) : (a ^ b);
}

}  // namespace

void ia32AluImmediate(uint32_t code)
{
    const uint32_t op = code >> 26, s = rsOf(code), t = rtOf(code);
    if (t == 0) return;
    const uint32_t imm = immSigned(code), immU = immZero(code);
    const bool known = ia32Known(s);
    const uint32_t v = ia32Value(s);
    switch (op) {
    case 0x08: case 0x09:   // ADDI, ADDIU: no overflow trap
        if (known) ia32SetConstant(t, v + imm);
        else addConstant(t, s, imm);
        return;
    case 0x0A: case 0x0B: {   // SLTI, SLTIU
        const bool isSigned = op == 0x0A;
        if (known) {
            ia32SetConstant(t, isSigned ? int32_t(v) < int32_t(imm) : v < imm);
            return;
        }
        ia32MovRM(EAX, ia32Gpr(s));
        ia32AluRI(ALU_CMP, EAX, imm);
        ia32Setcc(isSigned ? COND_L : COND_B, EAX);
        ia32AluRI(ALU_AND, EAX, 0xFF);
        ia32Store(t, EAX);
        return;
    }
    default: {   // ANDI, ORI, XORI: the immediate zero-extended
        const uint32_t selector = op - 0x0C;
        if (known) ia32SetConstant(t, logic(selector, v, immU));
        else logicConstant(logicOp(selector), t, s, immU);
        return;
    }
    }
}

void ia32Lui(uint32_t code) { ia32SetConstant(rtOf(code), immZero(code) << 16); }

void ia32AluRegister(uint32_t code)
{
    const uint32_t d = rdOf(code), s = rsOf(code), t = rtOf(code), funct = functOf(code);
    if (d == 0) return;
    const bool ks = ia32Known(s), kt = ia32Known(t);
    const uint32_t a = ia32Value(s), b = ia32Value(t);
    switch (funct) {
    case 0x20: case 0x21:   // ADD, ADDU
        if (ks && kt) ia32SetConstant(d, a + b);
        else if (ks) addConstant(d, t, a);
        else if (kt) addConstant(d, s, b);
        else combineUnknown(ALU_ADD, d, s, t);
        return;
    case 0x22: case 0x23:   // SUB, SUBU
        if (ks && kt) {
            ia32SetConstant(d, a - b);
            return;
        }
        ia32Load(EAX, s);
        combine(ALU_SUB, t);
        ia32Store(d, EAX);
        return;
    case 0x24: case 0x25: case 0x26: {   // AND, OR, XOR
        const uint32_t selector = funct - 0x24;
        if (ks && kt) ia32SetConstant(d, logic(selector, a, b));
        else if (ks) logicConstant(logicOp(selector), d, t, a);
        else if (kt) logicConstant(logicOp(selector), d, s, b);
        else combineUnknown(logicOp(selector), d, s, t);
        return;
    }
    case 0x27:   // NOR
        if (ks && kt) {
            ia32SetConstant(d, ~(a | b));
            return;
        }
        ia32Load(EAX, s);
        combine(ALU_OR, t);
        ia32UnaryR(UNARY_NOT, EAX);
        ia32Store(d, EAX);
        return;
    case 0x2A: case 0x2B: {   // SLT, SLTU
        const bool isSigned = funct == 0x2A;
        if (ks && kt) ia32SetConstant(d, isSigned ? int32_t(a) < int32_t(b) : a < b);
        else setLess(d, s, t, isSigned);
        return;
    }
    default:
        return;
    }
}

namespace {

constexpr Ia32Shift shiftOf(uint32_t funct)
{
    return (funct & 3) == 0 ? SHIFT_SHL : (funct & 3) == 2 ? SHIFT_SHR : SHIFT_SAR;
}

constexpr uint32_t shiftValue(uint32_t funct, uint32_t v, uint32_t n)
{
    return (funct & 3) == 0 ? v << n : (funct & 3) == 2 ? v >> n : uint32_t(int32_t(v) >> n);
}

}  // namespace

void ia32Shift(uint32_t code)
{
    const uint32_t d = rdOf(code), t = rtOf(code), sa = saOf(code), funct = functOf(code);
    if (d == 0) return;
    if (ia32Known(t)) {
        ia32SetConstant(d, shiftValue(funct, ia32Value(t), sa));
        return;
    }
    ia32MovRM(EAX, ia32Gpr(t));
    if (sa != 0) ia32ShiftRI(shiftOf(funct), EAX, uint8_t(sa));
    ia32Store(d, EAX);
}

void ia32ShiftVariable(uint32_t code)
{
    const uint32_t d = rdOf(code), s = rsOf(code), t = rtOf(code), funct = functOf(code);
    if (d == 0) return;
    if (ia32Known(s) && ia32Known(t)) {
        ia32SetConstant(d, shiftValue(funct, ia32Value(t), ia32Value(s) & 31));
        return;
    }
    ia32Load(EAX, t);
    ia32Load(ECX, s);
    ia32ShiftRCl(shiftOf(funct), EAX);
    ia32Store(d, EAX);
}

void ia32MoveHiLo(uint32_t code)
{
    const uint32_t hi = ia32Field(cpuState.hi), lo = ia32Field(cpuState.lo);
    switch (functOf(code)) {
    case 0x10:   // MFHI
    case 0x12:   // MFLO
        if (rdOf(code) == 0) return;
        ia32MovRM(EAX, functOf(code) == 0x10 ? hi : lo);
        ia32Store(rdOf(code), EAX);
        return;
    case 0x11:   // MTHI
        ia32StoreValue(hi, rsOf(code));
        return;
    default:   // MTLO
        ia32StoreValue(lo, rsOf(code));
        return;
    }
}

namespace {

void storeLoHi()
{
    ia32MovMR(ia32Field(cpuState.lo), EAX);
    ia32MovMR(ia32Field(cpuState.hi), EDX);
}

}  // namespace

void ia32Multiply(uint32_t code)
{
    const uint32_t s = rsOf(code), t = rtOf(code);
    const Ia32Unary op = functOf(code) == 0x18 ? UNARY_IMUL : UNARY_MUL;
    if ((ia32Known(s) && ia32Value(s) == 0) || (ia32Known(t) && ia32Value(t) == 0)) {
        ia32AluRR(ALU_XOR, EAX, EAX);
        ia32MovMR(ia32Field(cpuState.lo), EAX);
        ia32MovMR(ia32Field(cpuState.hi), EAX);
        return;
    }
    ia32Load(EAX, s);
    if (ia32Known(t)) {
        ia32MovRI(EDX, ia32Value(t));
        ia32UnaryR(op, EDX);
    } else {
        ia32UnaryM(op, ia32Gpr(t));
    }
    storeLoHi();
}

// Division by zero does not trap: lo is all ones (1 for a negative dividend
// in DIV) and hi the dividend. A signed division by -1 is a negation (hi 0),
// so that 0x80000000 / -1 gives 0x80000000 rather than the host's fault.
// eax holds the dividend, ecx the divisor throughout.
void ia32Divide(uint32_t code)
{
    const uint32_t s = rsOf(code), t = rtOf(code);
    const bool isSigned = functOf(code) == 0x1A;
    const uint32_t lo = ia32Field(cpuState.lo), hi = ia32Field(cpuState.hi);
    const bool kt = ia32Known(t);
    const uint32_t k = ia32Value(t);
    ia32Load(EAX, s);
    uint8_t* ends[2] = {};
    if (!kt || k == 0) {
        uint8_t* nonZero = nullptr;
        if (!kt) {
            ia32MovRM(ECX, ia32Gpr(t));
            ia32TestRR(ECX, ECX);
            nonZero = ia32Jcc8(COND_NE, 0);
        }
        ia32MovMR(hi, EAX);
        if (isSigned) {
            ia32ShiftRI(SHIFT_SAR, EAX, 31);   // -1 or 0
            ia32AluRR(ALU_ADD, EAX, EAX);
            ia32UnaryR(UNARY_NOT, EAX);        // 1 or -1
            ia32MovMR(lo, EAX);
        } else {
            ia32MovMI(lo, 0xFFFFFFFF);
        }
        if (!nonZero) return;
        ends[0] = ia32Jmp8(0);
        ia32PatchRel8(nonZero);
    } else {
        ia32MovRI(ECX, k);
    }
    if (isSigned && (!kt || k == 0xFFFFFFFF)) {
        uint8_t* divide = nullptr;
        if (!kt) {
            ia32AluRI(ALU_CMP, ECX, 0xFFFFFFFF);
            divide = ia32Jcc8(COND_NE, 0);
        }
        ia32UnaryR(UNARY_NEG, EAX);
        ia32MovMR(lo, EAX);
        ia32MovMI(hi, 0);
        if (divide) {
            ends[1] = ia32Jmp8(0);
            ia32PatchRel8(divide);
        }
    }
    if (!(isSigned && kt && k == 0xFFFFFFFF)) {
        if (isSigned) {
            ia32Cdq();
            ia32UnaryR(UNARY_IDIV, ECX);
        } else {
            ia32AluRR(ALU_XOR, EDX, EDX);
            ia32UnaryR(UNARY_DIV, ECX);
        }
        storeLoHi();
    }
    for (uint8_t* end : ends) {
        if (end) ia32PatchRel8(end);
    }
}
