// The x86-64 emitter: one function per instruction form, appending bytes at
// the driver's output pointer. Guest state is addressed relative to rbx,
// which generated code keeps pointing at REC_STATE_BASE; other host data by
// its absolute address (SIB form) or through a register.
#pragma once

#include <cstdint>

enum X64Reg : uint8_t { RAX, RCX, RDX, RBX, RSP, RBP, RSI, RDI, R8, R9, R10, R11, R12, R13, R14, R15 };

// Group-1 arithmetic by its ModRM extension.
enum X64Alu : uint8_t { ALU_ADD = 0, ALU_OR = 1, ALU_AND = 4, ALU_SUB = 5, ALU_XOR = 6, ALU_CMP = 7 };
// Shifts by their ModRM extension.
enum X64Shift : uint8_t { SHIFT_SHL = 4, SHIFT_SHR = 5, SHIFT_SAR = 7 };
// Condition codes.
enum X64Cond : uint8_t {
    CC_B = 0x2, CC_AE = 0x3, CC_E = 0x4, CC_NE = 0x5, CC_A = 0x7, CC_S = 0x8, CC_NS = 0x9, CC_L = 0xC, CC_GE = 0xD, CC_LE = 0xE, CC_G = 0xF
};

// 32-bit register to register and register to immediate.
void x64MovRR(X64Reg to, X64Reg from);
void x64MovRI(X64Reg to, uint32_t imm);
void x64MovRI64(X64Reg to, uint64_t imm);
void x64AluRR(X64Alu op, X64Reg to, X64Reg from);
void x64AluRI(X64Alu op, X64Reg to, uint32_t imm);
void x64ShiftRI(X64Shift op, X64Reg r, uint8_t count);
void x64ShiftRCl(X64Shift op, X64Reg r);
void x64Not(X64Reg r);
void x64Neg(X64Reg r);
void x64TestRR(X64Reg a, X64Reg b);
// setcc into the low byte of r, then zero-extended into all of r.
void x64SetccZx(X64Cond cc, X64Reg r);
void x64MovsxB(X64Reg to, X64Reg from);
void x64MovsxW(X64Reg to, X64Reg from);
void x64MovzxB(X64Reg to, X64Reg from);
void x64MovzxW(X64Reg to, X64Reg from);
// lea to, [from + disp] (32-bit result)
void x64Lea(X64Reg to, X64Reg from, int32_t disp);

// 32-bit loads and arithmetic from [base + disp].
void x64LoadFrom(X64Reg to, X64Reg base, int32_t disp);
void x64AluRFrom(X64Alu op, X64Reg to, X64Reg base, int32_t disp);

// 32-bit accesses to [rbx + disp].
void x64Load(X64Reg to, int32_t disp);
void x64Store(int32_t disp, X64Reg from);
void x64StoreI(int32_t disp, uint32_t imm);
void x64AluRM(X64Alu op, X64Reg to, int32_t disp);
void x64AluMI(X64Alu op, int32_t disp, uint32_t imm);
// imul to, from, imm (32-bit product).
void x64ImulRI(X64Reg to, X64Reg from, int32_t imm);
// mul or imul of eax by r into edx:eax.
void x64MulR(bool isSigned, X64Reg r);
// div or idiv of edx:eax by r; cdq.
void x64DivR(bool isSigned, X64Reg r);
void x64Cdq();

// cmp byte [address], 0 on host data.
void x64CmpByteZero(const void* address);

// Host data at absolute addresses below 2 GB (x64Reachable).
bool x64Reachable(const void* address);
void x64LoadAbs(X64Reg to, const void* address);
void x64AluRAbs(X64Alu op, X64Reg to, const void* address);
void x64CmpAbs(const void* address, int8_t value);
void x64StoreByteAbs(const void* address, uint8_t value);

// 64-bit forms for host pointers.
void x64MovRR64(X64Reg to, X64Reg from);
void x64LoadAbs64(X64Reg to, const void* address);
void x64SubRAbs64(X64Reg to, const void* address);
void x64CmpRAbs64(X64Reg r, const void* address);
void x64CmpRI64(X64Reg r, uint32_t imm);
void x64AddRR64(X64Reg to, X64Reg from);
void x64TestRR64(X64Reg a, X64Reg b);
// mov to, [base + index * 8]
void x64LoadTable64(X64Reg to, X64Reg base, X64Reg index);
// mov to, [table + index * 8] and mov to, [table + index * 4] (32 bits) for
// a table below 2 GB.
void x64LoadTableAbs64(X64Reg to, const void* table, X64Reg index);
void x64LoadTableAbs32(X64Reg to, const void* table, X64Reg index);
void x64SubRI64(X64Reg r, uint32_t imm);

// Guest-sized accesses at [base + index] (base not rbp or r13): loads
// extended to 32 bits, stores of the low 1, 2 or 4 bytes of from.
enum X64Width : uint8_t { LOAD_U8, LOAD_S8, LOAD_U16, LOAD_S16, LOAD_32 };
void x64LoadIndexed(X64Width width, X64Reg to, X64Reg base, X64Reg index);
void x64StoreIndexed(uint32_t bytes, X64Reg base, X64Reg index, X64Reg from);
// The same at [address + index] for host data below 2 GB.
void x64LoadAt(X64Width width, X64Reg to, const void* address, X64Reg index);
void x64StoreAt(uint32_t bytes, const void* address, X64Reg index, X64Reg from);
void x64TestRI(X64Reg r, uint32_t imm);
// bt r, bit: the carry flag takes bit (bit & 31) of r.
void x64BtRR(X64Reg r, X64Reg bit);

// Jumps and calls. The forward forms return their rel32 field for x64Patch.
uint8_t* x64Jcc(X64Cond cc);
uint8_t* x64Jmp();
void x64Patch(uint8_t* field);
void x64JmpTo(const void* target);
void x64JccTo(X64Cond cc, const void* target);
void x64Call(const void* function);
void x64Push(X64Reg r);
void x64Pop(X64Reg r);
void x64JmpR(X64Reg r);
void x64Ret();
