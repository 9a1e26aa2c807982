/*
 * Encodes x86 instructions into a code buffer. An operation picks its opcode, builds the operand
 * bytes through regForm, memForm or baseForm, and passes them to the byte, word16 and word32
 * writers, which advance one shared output pointer. ia32SetOutput must therefore come before any
 * emission, and only one stream exists at a time. A forward jump takes two steps: it is emitted
 * with a provisional displacement, and once the output has reached the target, a patch function
 * fills in the field whose address the jump returned.
 */
#include "recompiler/ia32_emitter.h"

#include <cstdio>
#include <cstring>

namespace {

// Holds the run address, so distances between two output addresses are valid jump displacements;
// only the actual stores go through writable().
uint8_t* out;
intptr_t writeDelta;

uint8_t* writable(uint8_t* p) { return p + writeDelta; }
void byte(uint8_t b) { *writable(out++) = b; }
// memcpy because immediates land at odd addresses; the host's little-endian order is the order the
// encoding wants.
void word16(uint16_t w) { std::memcpy(writable(out), &w, 2); out += 2; }
void word32(uint32_t w) { std::memcpy(writable(out), &w, 4); out += 4; }

// Low 32 bits of a host address: the whole address in the 32-bit build.
uint32_t here() { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(out)); }

// Nothing is masked: mod must be below 4, reg and rm below 8, or the fields run into each other.
// modrm(3, 0, 1) gives 0xC1.
uint8_t modrm(uint8_t mod, uint8_t reg, uint8_t rm) { return uint8_t(mod << 6 | reg << 3 | rm); }

// ModRM 11 reg rm.
void regForm(uint8_t reg, uint8_t rm) { byte(modrm(3, reg, rm)); }
// ModRM 00 reg 101 and the absolute address.
void memForm(uint8_t reg, uint32_t m)
{
    byte(modrm(0, reg, 5));
    word32(m);
}

constexpr uint8_t OPERAND_SIZE_16 = 0x66;
constexpr uint8_t TWO_BYTE = 0x0F;

}  // namespace

void ia32SetOutput(uint8_t* p, intptr_t delta)
{
    out = p;
    writeDelta = delta;
}

uint8_t* ia32Output() { return out; }

void ia32Align(uint32_t n)
{
    // n must be a power of two for the mask to work. The skipped bytes are not written: from
    // 0x1004 with n = 16 the output moves to 0x1010.
    out = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(out) + n) & ~uintptr_t(n - 1));
}

void ia32PatchRel8(uint8_t* field)
{
    // The processor counts from the byte after the field: a field at 0x101 with the output at
    // 0x110 gets 0x0E.
    const intptr_t distance = out - (field + 1);
    if (distance > 0x7f) std::printf("j8 greater than 0x7f!!");
    *writable(field) = static_cast<uint8_t>(distance);
}

void ia32PatchRel32(uint8_t* field)
{
    const uint32_t distance = static_cast<uint32_t>(out - (field + 4));
    std::memcpy(writable(field), &distance, 4);
}

// Opcode 89 keeps the source in the reg field and the destination in rm, hence the swapped
// arguments; 8B is the reverse.
void ia32MovRR(Ia32Reg to, Ia32Reg from) { byte(0x89); regForm(from, to); }
void ia32MovMR(uint32_t m, Ia32Reg r) { byte(0x89); memForm(r, m); }
void ia32MovRM(Ia32Reg r, uint32_t m) { byte(0x8B); memForm(r, m); }

void ia32MovRIndexed(Ia32Reg to, Ia32Reg base, Ia32Reg index, uint8_t scale)
{
    byte(0x8B);
    // rm = 4 announces a SIB byte, which has the same 2-3-3 layout, so modrm() builds it too. With
    // eax, ecx, edx and scale 2 the bytes are 8B 04 91. The index cannot be esp, whose number
    // means "no index" here.
    byte(modrm(0, to, 4));
    byte(modrm(scale, index, base));
}

void ia32MovRI(Ia32Reg r, uint32_t i) { byte(uint8_t(0xB8 + r)); word32(i); }
void ia32MovMI(uint32_t m, uint32_t i) { byte(0xC7); memForm(0, m); word32(i); }
void ia32MovM16R(uint32_t m, Ia32Reg r) { byte(OPERAND_SIZE_16); ia32MovMR(m, r); }
void ia32MovR16M(Ia32Reg r, uint32_t m) { byte(OPERAND_SIZE_16); ia32MovRM(r, m); }
// The prefix also shrinks the immediate to two bytes; writing four would leave two to be decoded
// as the next instruction.
void ia32MovM16I(uint32_t m, uint16_t i) { byte(OPERAND_SIZE_16); byte(0xC7); memForm(0, m); word16(i); }
// In byte forms the numbers 4 to 7 select ah, ch, dh and bh, so r has to be one of eax to ebx to
// mean its own low byte.
void ia32MovM8R(uint32_t m, Ia32Reg r) { byte(0x88); memForm(r, m); }
void ia32MovR8M(Ia32Reg r, uint32_t m) { byte(0x8A); memForm(r, m); }
void ia32MovM8I(uint32_t m, uint8_t i) { byte(0xC6); memForm(0, m); byte(i); }

void ia32MovRStack(Ia32Reg r, uint8_t disp)
{
    byte(0x8B);
    byte(modrm(1, r, ESP));
    // An esp base can only be expressed through a SIB byte, here 0x24. disp is sign-extended by
    // the processor, so offsets stay below 0x80.
    byte(modrm(0, ESP, ESP));
    byte(disp);
}

namespace {

// ModRM 00 reg base: [base] with no displacement.
void baseForm(uint8_t reg, Ia32Reg base) { byte(modrm(0, reg, base)); }

}  // namespace

void ia32MovRB(Ia32Reg to, Ia32Reg base) { byte(0x8B); baseForm(to, base); }
void ia32MovBR(Ia32Reg base, Ia32Reg from) { byte(0x89); baseForm(from, base); }
void ia32MovB16R(Ia32Reg base, Ia32Reg from) { byte(OPERAND_SIZE_16); ia32MovBR(base, from); }
void ia32MovB8R(Ia32Reg base, Ia32Reg from) { byte(0x88); baseForm(from, base); }

namespace {

constexpr uint8_t MOVZX8 = 0xB6, MOVZX16 = 0xB7, MOVSX8 = 0xBE, MOVSX16 = 0xBF;

// The destination sits in the reg field here, the opposite of ia32MovRR.
void extendR(uint8_t op, Ia32Reg to, Ia32Reg from) { byte(TWO_BYTE); byte(op); regForm(to, from); }
void extendM(uint8_t op, Ia32Reg r, uint32_t m) { byte(TWO_BYTE); byte(op); memForm(r, m); }
void extendB(uint8_t op, Ia32Reg to, Ia32Reg base) { byte(TWO_BYTE); byte(op); baseForm(to, base); }

}  // namespace

void ia32MovsxR8(Ia32Reg to, Ia32Reg from) { extendR(MOVSX8, to, from); }
void ia32MovsxR16(Ia32Reg to, Ia32Reg from) { extendR(MOVSX16, to, from); }
void ia32MovsxM8(Ia32Reg r, uint32_t m) { extendM(MOVSX8, r, m); }
void ia32MovsxM16(Ia32Reg r, uint32_t m) { extendM(MOVSX16, r, m); }
void ia32MovzxR8(Ia32Reg to, Ia32Reg from) { extendR(MOVZX8, to, from); }
void ia32MovzxR16(Ia32Reg to, Ia32Reg from) { extendR(MOVZX16, to, from); }
void ia32MovzxM8(Ia32Reg r, uint32_t m) { extendM(MOVZX8, r, m); }
void ia32MovzxM16(Ia32Reg r, uint32_t m) { extendM(MOVZX16, r, m); }
void ia32MovsxRB8(Ia32Reg to, Ia32Reg base) { extendB(MOVSX8, to, base); }
void ia32MovsxRB16(Ia32Reg to, Ia32Reg base) { extendB(MOVSX16, to, base); }
void ia32MovzxRB8(Ia32Reg to, Ia32Reg base) { extendB(MOVZX8, to, base); }
void ia32MovzxRB16(Ia32Reg to, Ia32Reg base) { extendB(MOVZX16, to, base); }

// The group's opcodes follow from its digit: op*8 + 1 is "op r/m, r",
// + 3 "op r, r/m" and + 5 "op eax, imm32"; 81 /op takes any r/m and imm32.
void ia32AluRI(Ia32Alu op, Ia32Reg r, uint32_t i)
{
    if (r == EAX) {
        // One byte shorter than the general form: cmp eax is 7 * 8 + 5 = 0x3D, while add ecx needs
        // 81 C1.
        byte(uint8_t(op * 8 + 5));
    } else {
        byte(0x81);
        regForm(op, r);
    }
    word32(i);
}

void ia32AluMI(Ia32Alu op, uint32_t m, uint32_t i) { byte(0x81); memForm(op, m); word32(i); }
void ia32AluMR(Ia32Alu op, uint32_t m, Ia32Reg r) { byte(uint8_t(op * 8 + 1)); memForm(r, m); }
void ia32AluRM(Ia32Alu op, Ia32Reg r, uint32_t m) { byte(uint8_t(op * 8 + 3)); memForm(r, m); }
void ia32AluRR(Ia32Alu op, Ia32Reg to, Ia32Reg from) { byte(uint8_t(op * 8 + 1)); regForm(from, to); }
void ia32TestRR(Ia32Reg to, Ia32Reg from) { byte(0x85); regForm(from, to); }

void ia32TestRI(Ia32Reg r, uint32_t i)
{
    if (r == EAX) {
        byte(0xA9);
    } else {
        byte(0xF7);
        regForm(0, r);
    }
    word32(i);
}

void ia32CmpM8I(uint32_t m, uint8_t i) { byte(0x80); memForm(ALU_CMP, m); byte(i); }
// The register is not reduced modulo 32 for a memory operand: r = 37 tests bit 5 of the word at m
// + 4.
void ia32BtMR(uint32_t m, Ia32Reg r) { byte(TWO_BYTE); byte(0xA3); memForm(r, m); }

void ia32IncR(Ia32Reg r) { byte(uint8_t(0x40 + r)); }
void ia32DecR(Ia32Reg r) { byte(uint8_t(0x48 + r)); }
void ia32IncM(uint32_t m) { byte(0xFF); memForm(0, m); }
void ia32DecM(uint32_t m) { byte(0xFF); memForm(1, m); }
void ia32UnaryR(Ia32Unary op, Ia32Reg r) { byte(0xF7); regForm(op, r); }
void ia32UnaryM(Ia32Unary op, uint32_t m) { byte(0xF7); memForm(op, m); }
void ia32Cdq() { byte(0x99); }

void ia32ShiftRI(Ia32Shift op, Ia32Reg r, uint8_t count)
{
    // The D1 form saves the count byte; sar by 1 goes through the general form with the same
    // result.
    if (count == 1 && op != SHIFT_SAR) {
        byte(0xD1);
        regForm(op, r);
        return;
    }
    byte(0xC1);
    regForm(op, r);
    byte(count);
}

// The processor uses only the low five bits of cl, which agrees with the & 31 ia32ShiftVariable
// applies when it folds constants.
void ia32ShiftRCl(Ia32Shift op, Ia32Reg r) { byte(0xD3); regForm(op, r); }

// Writes just the low byte of r, so callers wanting a full 0 or 1 mask with 0xFF afterwards.
void ia32Setcc(Ia32Cond cond, Ia32Reg r) { byte(TWO_BYTE); byte(uint8_t(0x90 + cond)); regForm(0, r); }

uint8_t* ia32Jcc8(Ia32Cond cond, int8_t disp)
{
    byte(uint8_t(0x70 + cond));
    uint8_t* field = out;
    byte(static_cast<uint8_t>(disp));
    return field;
}

uint8_t* ia32Jcc32(Ia32Cond cond, int32_t disp)
{
    byte(TWO_BYTE);
    byte(uint8_t(0x80 + cond));
    uint8_t* field = out;
    word32(static_cast<uint32_t>(disp));
    return field;
}

uint8_t* ia32Jmp8(int8_t disp)
{
    byte(0xEB);
    uint8_t* field = out;
    byte(static_cast<uint8_t>(disp));
    return field;
}

uint8_t* ia32Jmp32(int32_t disp)
{
    byte(0xE9);
    uint8_t* field = out;
    word32(static_cast<uint32_t>(disp));
    return field;
}

void ia32JmpR(Ia32Reg r) { byte(0xFF); regForm(4, r); }

void ia32Call(uint32_t f)
{
    byte(0xE8);
    // The opcode is already out, so here() is the field's address and + 4 the end of the call.
    // Unsigned wrap handles backward targets: f = 0x1000 from a call at 0x2000 gives 0xFFFFEFFB.
    word32(f - (here() + 4));
}

void ia32CallR(Ia32Reg r) { byte(0xFF); regForm(2, r); }
void ia32CallM(uint32_t m) { byte(0xFF); memForm(2, m); }

void ia32PushR(Ia32Reg r) { byte(uint8_t(0x50 + r)); }
void ia32PopR(Ia32Reg r) { byte(uint8_t(0x58 + r)); }
void ia32PushM(uint32_t m) { byte(0xFF); memForm(6, m); }
void ia32PushI(uint32_t i) { byte(0x68); word32(i); }
void ia32Ret() { byte(0xC3); }
