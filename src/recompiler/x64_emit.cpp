/*
 * Encodes x86-64 instructions as machine code, byte by byte through recEmitByte. A public function
 * picks the opcode, and small helpers build the REX prefix, ModRM, SIB and displacement around it;
 * an immediate goes last, as the processor requires that order. The only state shared between
 * calls is the output position, so instructions land in the order of the calls. Forward jumps go
 * out with a zero field, which x64Patch fills once the output has reached their target. The
 * absolute forms keep only the low 32 bits of an address, so x64Reachable has to hold for it.
 */
#include "recompiler/x64_emit.h"

#include <initializer_list>

#include "recompiler/rec_driver.h"

namespace {

void emit32(uint32_t v)
{
    // Low byte first, as the processor reads immediates and displacements: 0x12345678 goes out as
    // 78 56 34 12.
    for (int i = 0; i < 4; i++) recEmitByte(uint8_t(v >> (8 * i)));
}

bool fitsInt8(int32_t v) { return v >= -128 && v <= 127; }
bool fitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// REX prefix for a register field, a base field and the operand size.
void rex(bool wide, uint8_t reg, uint8_t base)
{
    // ModRM holds three bits of a register number; the fourth goes here, reg's to bit 2 and base's
    // to bit 0. R9 as reg with RBX as base gives 0x44.
    const uint8_t r = uint8_t(0x40 | (wide ? 8 : 0) | ((reg & 8) >> 1) | ((base & 8) >> 3));
    // A bare 0x40 changes nothing for 32-bit operands and is left out. Byte registers do need it,
    // so their forms emit the prefix themselves.
    if (r != 0x40) recEmitByte(r);
}

// ModRM with a register operand.
void modrmRR(uint8_t reg, uint8_t rm) { recEmitByte(uint8_t(0xC0 | ((reg & 7) << 3) | (rm & 7))); }

// ModRM for [base + disp]; base is neither rsp nor r12, which would need
// a SIB byte.
void modrmBase(uint8_t reg, uint8_t base, int32_t disp)
{
    // The processor sign-extends a one-byte displacement: 127 fits, 128 takes four bytes. A
    // displacement is emitted even for 0, because rbp or r13 as base has no form without one.
    if (fitsInt8(disp)) {
        recEmitByte(uint8_t(0x40 | ((reg & 7) << 3) | (base & 7)));
        recEmitByte(uint8_t(disp));
    } else {
        recEmitByte(uint8_t(0x80 | ((reg & 7) << 3) | (base & 7)));
        emit32(uint32_t(disp));
    }
}

// RBX is below 8 and needs no REX bit, so forms whose reg field is just an opcode extension can
// skip the prefix.
void modrmState(uint8_t reg, int32_t disp) { modrmBase(reg, RBX, disp); }

// One-byte opcode with a register and a [base + disp] operand.
void opBase(uint8_t opcode, uint8_t reg, uint8_t base, int32_t disp)
{
    rex(false, reg, base);
    recEmitByte(opcode);
    modrmBase(reg, base, disp);
}

void opState(uint8_t opcode, uint8_t reg, int32_t disp) { opBase(opcode, reg, RBX, disp); }

void opRR(uint8_t opcode, uint8_t reg, uint8_t rm)
{
    rex(false, reg, rm);
    recEmitByte(opcode);
    modrmRR(reg, rm);
}

void op0F(uint8_t opcode, uint8_t reg, uint8_t rm)
{
    rex(false, reg, rm);
    recEmitByte(0x0F);
    recEmitByte(opcode);
    modrmRR(reg, rm);
}

int32_t relativeTo(const void* target, int size)
{
    // size is the number of bytes from recOut to the instruction's end, where the processor counts
    // from. The cast keeps 32 bits, so the target has to be within 2 GB.
    return int32_t(reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(recOut + size));
}

}  // namespace

// Opcode 89 stores reg into r/m, so the source is passed first; the swapped order recurs wherever
// this direction of opcode is used.
void x64MovRR(X64Reg to, X64Reg from) { opRR(0x89, from, to); }

void x64MovRI(X64Reg to, uint32_t imm)
{
    rex(false, 0, to);
    recEmitByte(uint8_t(0xB8 + (to & 7)));
    emit32(imm);
}

void x64MovRI64(X64Reg to, uint64_t imm)
{
    // The wide bit turns the four-byte immediate of this opcode into eight bytes, hence two emit32
    // calls, low half first.
    rex(true, 0, to);
    recEmitByte(uint8_t(0xB8 + (to & 7)));
    emit32(uint32_t(imm));
    emit32(uint32_t(imm >> 32));
}

// Each group-1 operation has a run of eight opcodes: ALU_SUB gives 5 * 8 + 1 = 0x29, the form with
// r/m as destination. Adding 3 instead makes reg the destination.
void x64AluRR(X64Alu op, X64Reg to, X64Reg from) { opRR(uint8_t(op * 8 + 1), from, to); }

void x64AluRI(X64Alu op, X64Reg to, uint32_t imm)
{
    // Opcode 83 sign-extends its byte, so 0xFFFFFFFF goes out as the single byte FF, while 0x80
    // needs the four-byte form.
    const bool small = fitsInt8(int32_t(imm));
    rex(false, 0, to);
    recEmitByte(small ? 0x83 : 0x81);
    modrmRR(op, to);
    if (small) recEmitByte(uint8_t(imm));
    else emit32(imm);
}

void x64ShiftRI(X64Shift op, X64Reg r, uint8_t count)
{
    rex(false, 0, r);
    recEmitByte(0xC1);
    modrmRR(op, r);
    recEmitByte(count);
}

void x64ShiftRCl(X64Shift op, X64Reg r) { opRR(0xD3, op, r); }
void x64Not(X64Reg r) { opRR(0xF7, 2, r); }
void x64Neg(X64Reg r) { opRR(0xF7, 3, r); }
void x64TestRR(X64Reg a, X64Reg b) { opRR(0x85, b, a); }

void x64SetccZx(X64Cond cc, X64Reg r)
{
    // A REX prefix makes the byte register the low byte of any register.
    recEmitByte(uint8_t(0x40 | ((r & 8) >> 3)));
    // setcc writes only one byte, so the movzx after it clears the rest. Clearing r beforehand
    // with xor would destroy the flags being read.
    recEmitByte(0x0F);
    recEmitByte(uint8_t(0x90 + cc));
    modrmRR(0, r);
    x64MovzxB(r, r);
}

void x64MovsxB(X64Reg to, X64Reg from) { recEmitByte(uint8_t(0x40 | ((to & 8) >> 1) | ((from & 8) >> 3))); recEmitByte(0x0F); recEmitByte(0xBE); modrmRR(to, from); }
// The prefix goes out even as a bare 0x40: without it, register numbers 4 to 7 would name ah, ch,
// dh and bh as the source.
void x64MovzxB(X64Reg to, X64Reg from) { recEmitByte(uint8_t(0x40 | ((to & 8) >> 1) | ((from & 8) >> 3))); recEmitByte(0x0F); recEmitByte(0xB6); modrmRR(to, from); }
void x64MovsxW(X64Reg to, X64Reg from) { op0F(0xBF, to, from); }
void x64MovzxW(X64Reg to, X64Reg from) { op0F(0xB7, to, from); }

void x64Lea(X64Reg to, X64Reg from, int32_t disp) { opBase(0x8D, to, from, disp); }

void x64LoadFrom(X64Reg to, X64Reg base, int32_t disp) { opBase(0x8B, to, base, disp); }
void x64AluRFrom(X64Alu op, X64Reg to, X64Reg base, int32_t disp) { opBase(uint8_t(op * 8 + 3), to, base, disp); }
void x64Load(X64Reg to, int32_t disp) { opState(0x8B, to, disp); }
void x64Store(int32_t disp, X64Reg from) { opState(0x89, from, disp); }

void x64StoreI(int32_t disp, uint32_t imm)
{
    recEmitByte(0xC7);
    modrmState(0, disp);
    emit32(imm);
}

void x64AluRM(X64Alu op, X64Reg to, int32_t disp) { opState(uint8_t(op * 8 + 3), to, disp); }

void x64AluMI(X64Alu op, int32_t disp, uint32_t imm)
{
    const bool small = fitsInt8(int32_t(imm));
    recEmitByte(small ? 0x83 : 0x81);
    modrmState(op, disp);
    if (small) recEmitByte(uint8_t(imm));
    else emit32(imm);
}


void x64ImulRI(X64Reg to, X64Reg from, int32_t imm)
{
    // Here the destination is in reg and the source in r/m, the reverse of opcode 89.
    opRR(0x69, to, from);
    emit32(uint32_t(imm));
}

void x64MulR(bool isSigned, X64Reg r) { opRR(0xF7, isSigned ? 5 : 4, r); }
// The dividend is edx:eax, so edx must be set first, by cdq for signed and to 0 for unsigned. The
// processor faults on a zero divisor or a quotient that does not fit, such as 0x80000000 by -1.
void x64DivR(bool isSigned, X64Reg r) { opRR(0xF7, isSigned ? 7 : 6, r); }
void x64Cdq() { recEmitByte(0x99); }

void x64CmpByteZero(const void* address)
{
    const int64_t a = int64_t(reinterpret_cast<intptr_t>(address));
    if (fitsInt32(a)) {
        // cmp byte [disp32], 0 in the SIB form without base or index.
        recEmitByte(0x80);
        recEmitByte(0x3C);
        recEmitByte(0x25);
        emit32(uint32_t(a));
    } else {
        // This path overwrites rax, so a caller cannot keep a value there across the test.
        x64MovRI64(RAX, uint64_t(a));
        recEmitByte(0x80);
        recEmitByte(0x38);
    }
    recEmitByte(0);
}

// The processor sign-extends a disp32, which makes the limit that of int32_t: 0x7FFFFFFF passes
// and 0x80000000 does not.
bool x64Reachable(const void* address) { return fitsInt32(int64_t(reinterpret_cast<intptr_t>(address))); }

namespace {

// ModRM and SIB of [disp32] without base or index.
void modrmAbs(uint8_t reg, const void* address)
{
    recEmitByte(uint8_t(0x04 | ((reg & 7) << 3)));
    // The SIB byte is needed because in 64-bit mode the shorter encoding without it is relative to
    // rip.
    recEmitByte(0x25);
    emit32(uint32_t(reinterpret_cast<uintptr_t>(address)));
}

}  // namespace

void x64LoadAbs(X64Reg to, const void* address)
{
    rex(false, to, 0);
    recEmitByte(0x8B);
    modrmAbs(to, address);
}

void x64AluRAbs(X64Alu op, X64Reg to, const void* address)
{
    rex(false, to, 0);
    recEmitByte(uint8_t(op * 8 + 3));
    modrmAbs(to, address);
}

void x64CmpAbs(const void* address, int8_t value)
{
    // Compares a 32-bit operand with the sign-extended byte, so four bytes are read at address.
    recEmitByte(0x83);
    modrmAbs(ALU_CMP, address);
    recEmitByte(uint8_t(value));
}

void x64StoreByteAbs(const void* address, uint8_t value)
{
    recEmitByte(0xC6);
    modrmAbs(0, address);
    recEmitByte(value);
}

void x64MovRR64(X64Reg to, X64Reg from)
{
    rex(true, from, to);
    recEmitByte(0x89);
    modrmRR(from, to);
}

void x64LoadAbs64(X64Reg to, const void* address)
{
    rex(true, to, 0);
    recEmitByte(0x8B);
    modrmAbs(to, address);
}

void x64SubRAbs64(X64Reg to, const void* address)
{
    rex(true, to, 0);
    recEmitByte(0x2B);
    modrmAbs(to, address);
}

void x64CmpRAbs64(X64Reg r, const void* address)
{
    rex(true, r, 0);
    recEmitByte(0x3B);
    modrmAbs(r, address);
}

void x64CmpRI64(X64Reg r, uint32_t imm)
{
    rex(true, 0, r);
    // The immediate is sign-extended to 64 bits, so values from 0x80000000 up would compare as
    // huge unsigned numbers.
    recEmitByte(0x81);
    modrmRR(ALU_CMP, r);
    emit32(imm);
}

void x64AddRR64(X64Reg to, X64Reg from)
{
    rex(true, from, to);
    recEmitByte(0x01);
    modrmRR(from, to);
}

void x64TestRR64(X64Reg a, X64Reg b)
{
    rex(true, b, a);
    recEmitByte(0x85);
    modrmRR(b, a);
}

namespace {

// REX (with the index's extension bit), then ModRM 00 reg 100 and a SIB.
void indexed(bool wide, uint8_t reg, uint8_t base, uint8_t index, uint8_t scale, std::initializer_list<uint8_t> opcode,
             bool byteRegister = false)
{
    const uint8_t r = uint8_t(0x40 | (wide ? 8 : 0) | ((reg & 8) >> 1) | ((index & 8) >> 2) | ((base & 8) >> 3));
    if (r != 0x40 || byteRegister) recEmitByte(r);
    for (uint8_t b : opcode) recEmitByte(b);
    // Mod 00 carries no displacement, so the base cannot be rbp or r13; rsp as index would mean no
    // index.
    recEmitByte(uint8_t(((reg & 7) << 3) | 4));
    recEmitByte(uint8_t((scale << 6) | ((index & 7) << 3) | (base & 7)));
}

}  // namespace

// The scale is a power of two, 3 for eight-byte entries. With to and base RDX and index RCX the
// bytes are 48 8B 14 CA.
void x64LoadTable64(X64Reg to, X64Reg base, X64Reg index) { indexed(true, to, base, index, 3, {0x8B}); }

namespace {

// [table + index * scale] without a base: SIB base 101 with mod 00.
void tableAbs(bool wide, X64Reg to, const void* table, X64Reg index, uint8_t scale)
{
    const uint8_t r = uint8_t(0x40 | (wide ? 8 : 0) | ((to & 8) >> 1) | ((index & 8) >> 2));
    if (r != 0x40) recEmitByte(r);
    recEmitByte(0x8B);
    recEmitByte(uint8_t(((to & 7) << 3) | 4));
    recEmitByte(uint8_t((scale << 6) | ((index & 7) << 3) | 5));
    emit32(uint32_t(reinterpret_cast<uintptr_t>(table)));
}

}  // namespace

void x64LoadTableAbs64(X64Reg to, const void* table, X64Reg index) { tableAbs(true, to, table, index, 3); }
void x64LoadTableAbs32(X64Reg to, const void* table, X64Reg index) { tableAbs(false, to, table, index, 2); }

void x64SubRI64(X64Reg r, uint32_t imm)
{
    rex(true, 0, r);
    recEmitByte(0x81);
    modrmRR(ALU_SUB, r);
    emit32(imm);
}

namespace {

// The opcode bytes and operand-size prefix of each access width.
struct Access {
    uint8_t opcode[2];
    uint8_t length;
    bool halfword;
    bool byteRegister;   // a REX prefix names sil and dil rather than dh and bh
};
Access loadAccess(X64Width width)
{
    // The extending loads write a 32-bit register, which also clears its upper half.
    switch (width) {
    case LOAD_U8: return {{0x0F, 0xB6}, 2, false, false};
    case LOAD_S8: return {{0x0F, 0xBE}, 2, false, false};
    case LOAD_U16: return {{0x0F, 0xB7}, 2, false, false};
    case LOAD_S16: return {{0x0F, 0xBF}, 2, false, false};
    default: return {{0x8B, 0}, 1, false, false};
    }
}
// Any size other than 1 or 2 is encoded as a four-byte store.
Access storeAccess(uint32_t bytes) { return {{uint8_t(bytes == 1 ? 0x88 : 0x89), 0}, 1, bytes == 2, bytes == 1}; }

// ModRM 00 reg 100 and a SIB of index (scale 1) and base; base 101 (with
// mod 00) takes a disp32 instead, `address`.
void access(const Access& a, X64Reg reg, uint8_t base, X64Reg index, const void* address)
{
    // The 66 prefix has to precede REX, which counts only directly before the opcode.
    if (a.halfword) recEmitByte(0x66);
    const uint8_t r = uint8_t(0x40 | ((reg & 8) >> 1) | ((index & 8) >> 2) | ((base & 8) >> 3));
    if (r != 0x40 || a.byteRegister) recEmitByte(r);
    for (uint8_t i = 0; i < a.length; i++) recEmitByte(a.opcode[i]);
    recEmitByte(uint8_t(((reg & 7) << 3) | 4));
    recEmitByte(uint8_t(((index & 7) << 3) | (base & 7)));
    if (address) emit32(uint32_t(reinterpret_cast<uintptr_t>(address)));
}

}  // namespace

void x64LoadIndexed(X64Width width, X64Reg to, X64Reg base, X64Reg index)
{
    access(loadAccess(width), to, base, index, nullptr);
}
void x64StoreIndexed(uint32_t bytes, X64Reg base, X64Reg index, X64Reg from)
{
    access(storeAccess(bytes), from, base, index, nullptr);
}
void x64LoadAt(X64Width width, X64Reg to, const void* address, X64Reg index)
{
    // RBP is not read here: its number, 101, selects the disp32. The address must not be null,
    // since access would then omit those four bytes.
    access(loadAccess(width), to, RBP, index, address);
}
void x64StoreAt(uint32_t bytes, const void* address, X64Reg index, X64Reg from)
{
    access(storeAccess(bytes), from, RBP, index, address);
}

void x64TestRI(X64Reg r, uint32_t imm)
{
    rex(false, 0, r);
    recEmitByte(0xF7);
    modrmRR(0, r);
    emit32(imm);
}


void x64BtRR(X64Reg r, X64Reg bit)
{
    rex(false, bit, r);
    recEmitByte(0x0F);
    recEmitByte(0xA3);
    modrmRR(bit, r);
}

uint8_t* x64Jcc(X64Cond cc)
{
    recEmitByte(0x0F);
    recEmitByte(uint8_t(0x80 + cc));
    // Taken after the opcode, so it is the displacement's own address. Until patched, the zero
    // there makes the jump go on to the next instruction.
    uint8_t* field = recOut;
    emit32(0);
    return field;
}

uint8_t* x64Jmp()
{
    recEmitByte(0xE9);
    uint8_t* field = recOut;
    emit32(0);
    return field;
}

void x64Patch(uint8_t* field)
{
    // The jump will land on whatever is emitted next: with the field at 0x100 and recOut at 0x120,
    // rel is 0x1C. The distance uses execute addresses, the write goes through recWritable.
    const uint32_t rel = uint32_t(recOut - (field + 4));
    for (int i = 0; i < 4; i++) recWritable(field)[i] = uint8_t(rel >> (8 * i));
}

void x64JmpTo(const void* target)
{
    recEmitByte(0xE9);
    // The opcode is already out, so just the four field bytes remain before the instruction's end.
    emit32(uint32_t(relativeTo(target, 4)));
}

void x64JccTo(X64Cond cc, const void* target)
{
    recEmitByte(0x0F);
    recEmitByte(uint8_t(0x80 + cc));
    emit32(uint32_t(relativeTo(target, 4)));
}

void x64Call(const void* function)
{
    // Measured before anything is emitted, so it allows for all five bytes, opcode and field.
    const int64_t rel = int64_t(reinterpret_cast<intptr_t>(function) - reinterpret_cast<intptr_t>(recOut + 5));
    if (fitsInt32(rel)) {
        recEmitByte(0xE8);
        emit32(uint32_t(int32_t(rel)));
        return;
    }
    // Out of reach of a rel32: through a register the callee may clobber.
    x64MovRI64(RAX, uint64_t(reinterpret_cast<uintptr_t>(function)));
    recEmitByte(0xFF);
    modrmRR(2, RAX);
}

void x64Push(X64Reg r)
{
    rex(false, 0, r);
    recEmitByte(uint8_t(0x50 + (r & 7)));
}

void x64Pop(X64Reg r)
{
    rex(false, 0, r);
    recEmitByte(uint8_t(0x58 + (r & 7)));
}

void x64JmpR(X64Reg r)
{
    // The jump uses all 64 bits of r without a wide prefix, so a 32-bit entry needs the upper half
    // zeroed first.
    rex(false, 0, r);
    recEmitByte(0xFF);
    modrmRR(4, r);
}

void x64Ret() { recEmitByte(0xC3); }
