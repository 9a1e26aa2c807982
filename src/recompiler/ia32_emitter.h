// The IA-32 code emitter: one operation per x86 instruction form, each
// appending its bytes at the output pointer. Memory operands are absolute
// 32-bit host addresses; 32-bit immediates are always written whole.
#pragma once

#include <cstdint>

// Encoding numbers; the 16- and 8-bit forms (ax, al, ...) use the same ones.
enum Ia32Reg : uint8_t { EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI };

// The eight-operation arithmetic group, by its ModRM /n digit.
enum Ia32Alu : uint8_t { ALU_ADD = 0, ALU_OR = 1, ALU_SBB = 3, ALU_AND = 4, ALU_SUB = 5, ALU_XOR = 6, ALU_CMP = 7 };

// The F7 group: not, neg and the multiply and divide forms.
enum Ia32Unary : uint8_t { UNARY_NOT = 2, UNARY_NEG = 3, UNARY_MUL = 4, UNARY_IMUL = 5, UNARY_DIV = 6, UNARY_IDIV = 7 };

enum Ia32Shift : uint8_t { SHIFT_SHL = 4, SHIFT_SHR = 5, SHIFT_SAR = 7 };

// Condition codes of jcc and setcc.
enum Ia32Cond : uint8_t { COND_B = 0x2, COND_AE = 0x3, COND_E = 0x4, COND_NE = 0x5, COND_NS = 0x9, COND_L = 0xC, COND_GE = 0xD, COND_LE = 0xE, COND_G = 0xF };

// Control. Output addresses are where the code runs; the bytes are written
// `delta` bytes away, where the buffer is mapped writable (0: the same place).
void ia32SetOutput(uint8_t* p, intptr_t delta = 0);
uint8_t* ia32Output();
// output = (output + n) & ~(n - 1): an aligned pointer still advances by n.
void ia32Align(uint32_t n);
// Distance from the end of a jump's displacement field to the output.
void ia32PatchRel8(uint8_t* field);
void ia32PatchRel32(uint8_t* field);

// Moves.
void ia32MovRR(Ia32Reg to, Ia32Reg from);
void ia32MovMR(uint32_t m, Ia32Reg r);
void ia32MovRM(Ia32Reg r, uint32_t m);
// mov to, [base + index * 2^scale]; base is never ebp.
void ia32MovRIndexed(Ia32Reg to, Ia32Reg base, Ia32Reg index, uint8_t scale);
void ia32MovRI(Ia32Reg r, uint32_t i);
void ia32MovMI(uint32_t m, uint32_t i);
void ia32MovM16R(uint32_t m, Ia32Reg r);
void ia32MovR16M(Ia32Reg r, uint32_t m);
void ia32MovM16I(uint32_t m, uint16_t i);
void ia32MovM8R(uint32_t m, Ia32Reg r);
void ia32MovR8M(Ia32Reg r, uint32_t m);
void ia32MovM8I(uint32_t m, uint8_t i);
// mov r, [esp + disp8]: an argument of the routine being entered.
void ia32MovRStack(Ia32Reg r, uint8_t disp);

// Through a host pointer in a base register (never esp or ebp): the
// access of guest memory whose page is found at run time.
void ia32MovRB(Ia32Reg to, Ia32Reg base);
void ia32MovBR(Ia32Reg base, Ia32Reg from);
void ia32MovB16R(Ia32Reg base, Ia32Reg from);
void ia32MovB8R(Ia32Reg base, Ia32Reg from);
void ia32MovsxRB8(Ia32Reg to, Ia32Reg base);
void ia32MovsxRB16(Ia32Reg to, Ia32Reg base);
void ia32MovzxRB8(Ia32Reg to, Ia32Reg base);
void ia32MovzxRB16(Ia32Reg to, Ia32Reg base);

// Sign and zero extension from 8 or 16 bits.
void ia32MovsxR8(Ia32Reg to, Ia32Reg from);
void ia32MovsxR16(Ia32Reg to, Ia32Reg from);
void ia32MovsxM8(Ia32Reg r, uint32_t m);
void ia32MovsxM16(Ia32Reg r, uint32_t m);
void ia32MovzxR8(Ia32Reg to, Ia32Reg from);
void ia32MovzxR16(Ia32Reg to, Ia32Reg from);
void ia32MovzxM8(Ia32Reg r, uint32_t m);
void ia32MovzxM16(Ia32Reg r, uint32_t m);

// Arithmetic: op r, i32 (eax has its short form); op m, i32; op m, r;
// op r, m; op to, from.
void ia32AluRI(Ia32Alu op, Ia32Reg r, uint32_t i);
void ia32AluMI(Ia32Alu op, uint32_t m, uint32_t i);
void ia32AluMR(Ia32Alu op, uint32_t m, Ia32Reg r);
void ia32AluRM(Ia32Alu op, Ia32Reg r, uint32_t m);
void ia32AluRR(Ia32Alu op, Ia32Reg to, Ia32Reg from);
void ia32TestRR(Ia32Reg to, Ia32Reg from);
void ia32TestRI(Ia32Reg r, uint32_t i);
// cmp byte [m], i8: a flag of the host.
void ia32CmpM8I(uint32_t m, uint8_t i);
// bt [m], r: carry = bit r of the bit string at m.
void ia32BtMR(uint32_t m, Ia32Reg r);
void ia32IncR(Ia32Reg r);
void ia32DecR(Ia32Reg r);
void ia32IncM(uint32_t m);
void ia32DecM(uint32_t m);
void ia32UnaryR(Ia32Unary op, Ia32Reg r);
void ia32UnaryM(Ia32Unary op, uint32_t m);
void ia32Cdq();

// Shifts by a constant (shl and shr by 1 take the one-byte form) or by cl.
void ia32ShiftRI(Ia32Shift op, Ia32Reg r, uint8_t count);
void ia32ShiftRCl(Ia32Shift op, Ia32Reg r);

void ia32Setcc(Ia32Cond cond, Ia32Reg r);

// Jumps return the address of their displacement field for a later patch.
uint8_t* ia32Jcc8(Ia32Cond cond, int8_t disp);
uint8_t* ia32Jcc32(Ia32Cond cond, int32_t disp);
uint8_t* ia32Jmp8(int8_t disp);
uint8_t* ia32Jmp32(int32_t disp);
void ia32JmpR(Ia32Reg r);

// Calls: a host routine at address f (relative), a register, a pointer cell.
void ia32Call(uint32_t f);
void ia32CallR(Ia32Reg r);
void ia32CallM(uint32_t m);

void ia32PushR(Ia32Reg r);
void ia32PopR(Ia32Reg r);
void ia32PushM(uint32_t m);
void ia32PushI(uint32_t i);
void ia32Ret();
