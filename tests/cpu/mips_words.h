// R3000A instruction words for the hand-built programs of the CPU tests.
// Branch offsets count instructions from the delay slot, as in the encoding.
#pragma once

#include <cstdint>

namespace mips {

// The main opcode is 0 and funct selects the operation. Fields are not masked, so a register
// number above 31 would spill into the field beside it.
constexpr uint32_t special(uint32_t funct, uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa = 0)
{
    return rs << 21 | rt << 16 | rd << 11 | sa << 6 | funct;
}
// The mask keeps a negative immediate out of the upper fields: -1 becomes 0xFFFF.
constexpr uint32_t immediate(uint32_t op, uint32_t rs, uint32_t rt, int32_t imm)
{
    return op << 26 | rs << 21 | rt << 16 | (uint32_t(imm) & 0xFFFF);
}

// The all-zero word is sll of register 0 by 0, which changes nothing.
constexpr uint32_t NOP = 0;
constexpr uint32_t SYSCALL = 0x0000000C;

constexpr uint32_t sll(uint32_t rd, uint32_t rt, uint32_t sa) { return special(0x00, 0, rt, rd, sa); }
constexpr uint32_t jr(uint32_t rs) { return special(0x08, rs, 0, 0); }
constexpr uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return special(0x21, rs, rt, rd); }
// Holds bits 2 to 27 of the target; the CPU takes the top four from the delay slot's address.
// j(0x80010000) gives 0x08004000.
constexpr uint32_t j(uint32_t target) { return 0x08000000 | ((target >> 2) & 0x03FFFFFF); }
// An offset of -1 branches to the branch itself, and 0 to its delay slot.
constexpr uint32_t beq(uint32_t rs, uint32_t rt, int32_t offset) { return immediate(0x04, rs, rt, offset); }
constexpr uint32_t bne(uint32_t rs, uint32_t rt, int32_t offset) { return immediate(0x05, rs, rt, offset); }
constexpr uint32_t b(int32_t offset) { return beq(0, 0, offset); }
constexpr uint32_t addiu(uint32_t rt, uint32_t rs, int32_t imm) { return immediate(0x09, rs, rt, imm); }
constexpr uint32_t ori(uint32_t rt, uint32_t rs, uint32_t imm) { return immediate(0x0D, rs, rt, int32_t(imm)); }
constexpr uint32_t lui(uint32_t rt, uint32_t imm) { return immediate(0x0F, 0, rt, int32_t(imm)); }
// Arguments follow assembler order, lw rt, offset(base), while the encoding puts base in the rs
// field.
constexpr uint32_t lw(uint32_t rt, int32_t offset, uint32_t base) { return immediate(0x23, base, rt, offset); }
constexpr uint32_t sw(uint32_t rt, int32_t offset, uint32_t base) { return immediate(0x2B, base, rt, offset); }
constexpr uint32_t mfc0(uint32_t rt, uint32_t rd) { return 0x40000000 | rt << 16 | rd << 11; }
constexpr uint32_t mtc0(uint32_t rt, uint32_t rd) { return 0x40800000 | rt << 16 | rd << 11; }
constexpr uint32_t RFE = 0x42000010;
// MFC2, CFC2, MTC2 and CTC2 by their rs field (0, 2, 4, 6).
constexpr uint32_t cop2Move(uint32_t rs, uint32_t rt, uint32_t rd) { return 0x48000000 | rs << 21 | rt << 16 | rd << 11; }
// Main opcode 0x3B with n in the low 26 bits. n is not masked, so a larger one would alter the
// opcode.
constexpr uint32_t hook(uint32_t n) { return 0xEC000000 | n; }

}  // namespace mips
