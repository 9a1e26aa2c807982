// One line of text per instruction word: address, word, mnemonic and the
// operands with the current values of the registers they name.
#include "core/disassembler.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>

#include "core/cpu.h"

namespace {

constexpr std::array<const char*, 32> kGprNames = {
    "r0", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
    "s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

constexpr std::array<const char*, 32> kCp0Names = {
    "Index",   "Random",  "EntryLo0", "EntryLo1", "Context", "PageMask", "Wired",    "*Check me*",
    "BadVAddr", "Count",  "EntryHi",  "Compare",  "Status",  "Cause",    "ExceptPC", "PRevID",
    "Config",  "LLAddr",  "WatchLo",  "WatchHi",  "XContext", "*RES*",   "*RES*",    "*RES*",
    "*RES*",   "*RES* ",  "PErr",     "CacheErr", "TagLo",   "TagHi",    "ErrorEPC", "*RES*"};

constexpr const char* kBadOp = "*** Bad OP ***";

// How the operands of an instruction are shown.
enum class Form {
    // Prints no operands, like None, but marks a word that names no instruction.
    Bad,
    None,
    Imm,        // rt, rs, immediate
    Lui,        // rt, immediate
    Reg3,       // rd, rs, rt
    Shift,      // rd, rt, shift amount
    ShiftVar,   // rd, rt, rs
    MulDiv,     // rs, rt
    MoveFromHi, MoveFromLo,   // rd, hi or lo
    MoveToHi, MoveToLo,       // hi or lo, rs
    Jump,       // target
    JumpLink,   // target, ra
    JumpReg,    // rs
    JumpRegLink,   // rs, rd
    Branch2,    // rs, rt, target
    Branch1,    // rs, target
    Memory,     // rt, memory
    FromCop0,   // rt, cop0 rd
    ToCop0,     // cop0 rd, rt
    Cop2Move,   // rt
};

// The name points to a string literal, so entries can be copied and returned by value freely.
struct Entry {
    const char* name;
    Form form;
};

constexpr Entry kBad = {kBadOp, Form::Bad};

// Fills a whole table with the bad entry before the known codes are set, so that an unassigned
// code still has a printable name instead of a null pointer. The empty braces are needed because a
// constant expression may not leave the array uninitialised before C++20.
template <size_t N>
constexpr std::array<Entry, N> allBad()
{
    std::array<Entry, N> t{};
    t.fill(kBad);
    return t;
}

// Indexed by the top six bits of the word. Slots 0, 1, 16 and 18 stay bad here because decode
// sends those opcodes to tables of their own.
constexpr std::array<Entry, 64> kPrimary = [] {
    auto t = allBad<64>();
    t[2] = {"J", Form::Jump};
    t[3] = {"JAL", Form::JumpLink};
    t[4] = {"BEQ", Form::Branch2};
    t[5] = {"BNE", Form::Branch2};
    t[6] = {"BLEZ", Form::Branch1};
    t[7] = {"BGTZ", Form::Branch1};
    t[8] = {"ADDI", Form::Imm};
    t[9] = {"ADDIU", Form::Imm};
    t[10] = {"SLTI", Form::Imm};
    t[11] = {"SLTIU", Form::Imm};
    t[12] = {"ANDI", Form::Imm};
    t[13] = {"ORI", Form::Imm};
    t[14] = {"XORI", Form::Imm};
    t[15] = {"LUI", Form::Lui};
    t[32] = {"LB", Form::Memory};
    t[33] = {"LH", Form::Memory};
    t[34] = {"LWL", Form::Memory};
    t[35] = {"LW", Form::Memory};
    t[36] = {"LBU", Form::Memory};
    t[37] = {"LHU", Form::Memory};
    t[38] = {"LWR", Form::Memory};
    t[40] = {"SB", Form::Memory};
    t[41] = {"SH", Form::Memory};
    t[42] = {"SWL", Form::Memory};
    t[43] = {"SW", Form::Memory};
    t[46] = {"SWR", Form::Memory};
    t[50] = {"LWC2", Form::Memory};
    t[58] = {"SWC2", Form::Memory};
    t[59] = {"HLE", Form::None};
    return t;
}();

// Indexed by the low six bits of a word whose opcode is 0.
constexpr std::array<Entry, 64> kSpecial = [] {
    auto t = allBad<64>();
    t[0] = {"SLL", Form::Shift};
    t[2] = {"SRL", Form::Shift};
    t[3] = {"SRA", Form::Shift};
    t[4] = {"SLLV", Form::ShiftVar};
    t[6] = {"SRLV", Form::ShiftVar};
    t[7] = {"SRAV", Form::ShiftVar};
    t[8] = {"JR", Form::JumpReg};
    t[9] = {"JALR", Form::JumpRegLink};
    t[12] = {"SYSCALL", Form::None};
    t[13] = {"BREAK", Form::None};
    t[16] = {"MFHI", Form::MoveFromHi};
    t[17] = {"MTHI", Form::MoveToHi};
    t[18] = {"MFLO", Form::MoveFromLo};
    t[19] = {"MTLO", Form::MoveToLo};
    t[24] = {"MULT", Form::MulDiv};
    t[25] = {"MULTU", Form::MulDiv};
    t[26] = {"DIV", Form::MulDiv};
    t[27] = {"DIVU", Form::MulDiv};
    t[32] = {"ADD", Form::Reg3};
    t[33] = {"ADDU", Form::Reg3};
    t[34] = {"SUB", Form::Reg3};
    t[35] = {"SUBU", Form::Reg3};
    t[36] = {"AND", Form::Reg3};
    t[37] = {"OR", Form::Reg3};
    t[38] = {"XOR", Form::Reg3};
    t[39] = {"NOR", Form::Reg3};
    t[42] = {"SLT", Form::Reg3};
    t[43] = {"SLTU", Form::Reg3};
    return t;
}();

// Opcode 1 keeps its branch condition in the rt field, which is therefore the index here and not
// an operand.
constexpr std::array<Entry, 32> kRegimm = [] {
    auto t = allBad<32>();
    t[0] = {"BLTZ", Form::Branch1};
    t[1] = {"BGEZ", Form::Branch1};
    t[16] = {"BLTZAL", Form::Branch1};
    t[17] = {"BGEZAL", Form::Branch1};
    return t;
}();

// Indexed by the rs field. RFE is recognised by the value 16 there alone; its function bits are
// not looked at.
constexpr std::array<Entry, 32> kCop0 = [] {
    auto t = allBad<32>();
    t[0] = {"MFC0", Form::FromCop0};
    t[2] = {"CFC0", Form::FromCop0};
    t[4] = {"MTC0", Form::ToCop0};
    t[6] = {"CTC0", Form::ToCop0};
    t[16] = {"RFE", Form::None};
    return t;
}();

// Indexed by the low six bits. The commands take their inputs from coprocessor registers, so no
// operands are printed for them.
constexpr std::array<Entry, 64> kCop2 = [] {
    auto t = allBad<64>();
    t[1] = {"RTPS", Form::None};
    t[6] = {"NCLIP", Form::None};
    t[12] = {"OP", Form::None};
    t[16] = {"DPCS", Form::None};
    t[17] = {"INTPL", Form::None};
    t[18] = {"MVMVA", Form::None};
    t[19] = {"NCDS", Form::None};
    t[20] = {"CDP", Form::None};
    t[22] = {"NCDT", Form::None};
    t[27] = {"NCCS", Form::None};
    t[28] = {"CC", Form::None};
    t[30] = {"NCS", Form::None};
    t[32] = {"NCT", Form::None};
    t[40] = {"SQR", Form::None};
    t[41] = {"DCPL", Form::None};
    t[42] = {"DPCT", Form::None};
    t[45] = {"AVSZ3", Form::None};
    t[46] = {"AVSZ4", Form::None};
    t[48] = {"RTPT", Form::None};
    t[61] = {"GPF", Form::None};
    t[62] = {"GPL", Form::None};
    t[63] = {"NCCT", Form::None};
    return t;
}();

// Indexed by the rs field, and reached only when the low six bits are zero.
constexpr std::array<Entry, 32> kCop2Transfer = [] {
    auto t = allBad<32>();
    t[0] = {"MFC2", Form::Cop2Move};
    t[2] = {"CFC2", Form::Cop2Move};
    t[4] = {"MTC2", Form::Cop2Move};
    t[6] = {"CTC2", Form::Cop2Move};
    return t;
}();

// Picks the table by opcode, then the entry by the field that opcode uses. For example 0x27BDFFE0
// has opcode 9 and gives ADDIU straight from the primary table.
Entry decode(uint32_t code)
{
    const uint32_t op = code >> 26;
    switch (op) {
    case 0:
        // Without this test the all-zero word would show as SLL with r0 for both registers.
        if (code == 0) return {"NOP", Form::None};
        return kSpecial[code & 63];
    case 1: return kRegimm[(code >> 16) & 31];
    case 16: return kCop0[(code >> 21) & 31];
    // Nonzero low bits mean a command and zero low bits a transfer: 0x48026000 has low bits 0 and
    // rs 0, so it gives MFC2.
    case 18: return (code & 63) ? kCop2[code & 63] : kCop2Transfer[(code >> 21) & 31];
    default: return kPrimary[op];
    }
}

// The line being built; each piece starts with one blank.
std::array<char, 256> line;
// Characters used so far, without the terminating zero; it stays at or below 255, which leaves
// room for that zero.
size_t length;

// Adds formatted text at the end of the line and cuts what does not fit. vsnprintf returns the
// length it wanted, not what it wrote, hence the clamp: at length 250 a 20-character piece adds 5,
// and later calls return at once.
__attribute__((format(printf, 1, 2))) void append(const char* format, ...)
{
    if (length >= line.size() - 1) return;
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(line.data() + length, line.size() - length, format, ap);
    va_end(ap);
    if (n > 0) length += std::min<size_t>(size_t(n), line.size() - 1 - length);
}

void value(uint32_t v, const char* name) { append(" %8.8x (%s),", v, name); }
// There is no bounds check; the register numbers come from 5-bit fields or GprIndex and so stay
// below 32.
void reg(uint32_t r) { value(cpuState.gpr[r], kGprNames[r]); }
void cop0(uint32_t r) { value(cpuState.cp0[r], kCp0Names[r]); }
void target(uint32_t address) { append(" %8.8x,", address); }

}  // namespace

// Register values are read from cpuState at the time of the call, so call this before the
// instruction executes to see its inputs; afterwards a destination already shows its result.
const char* disInstruction(uint32_t code, uint32_t pc)
{
    const uint32_t rs = (code >> 21) & 31;
    const uint32_t rt = (code >> 16) & 31;
    const uint32_t rd = (code >> 11) & 31;
    const uint32_t sa = (code >> 6) & 31;
    const uint32_t imm = code & 0xFFFF;
    // The 26-bit field counts words within the 256 MB region of pc. With pc 0x80010000, the word
    // 0x0C004000 shifts to 0x30010000, the mask removes the opcode bits, and the target is
    // 0x80010000.
    const uint32_t jump = (pc & 0xF0000000) | ((code << 2) & 0x0FFFFFFF);
    // The offset is signed, in words, and counts from the instruction after the branch: 0xFFFF is
    // -1, so pc + 4 - 4 is the branch itself.
    const uint32_t branch = pc + 4 + (uint32_t(int32_t(int16_t(imm))) << 2);

    // The buffer is shared between calls, so the length must return to 0 before the first append
    // or the new text would follow the old.
    length = 0;
    line[0] = 0;
    append("%8.8x %8.8x:", pc, code);
    const Entry e = decode(code);
    // The width pads short names so that operands line up; it does not cut a longer one such as
    // the bad-opcode text.
    append(" %-7s,", e.name);
    switch (e.form) {
    case Form::Bad:
    case Form::None: break;
    case Form::Imm: reg(rt); reg(rs); append(" %4.4x (%u),", imm, imm); break;
    case Form::Lui: reg(rt); append(" %4.4x (%u),", imm, imm); break;
    case Form::Reg3: reg(rd); reg(rs); reg(rt); break;
    case Form::Shift: reg(rd); reg(rt); append(" %2.2x (%u),", sa, sa); break;
    case Form::ShiftVar: reg(rd); reg(rt); reg(rs); break;
    case Form::MulDiv: reg(rs); reg(rt); break;
    case Form::MoveFromHi: reg(rd); value(cpuState.hi, "hi"); break;
    case Form::MoveFromLo: reg(rd); value(cpuState.lo, "lo"); break;
    // The value shown for hi is the one about to be replaced by rs; MoveToLo treats lo the same
    // way.
    case Form::MoveToHi: value(cpuState.hi, "hi"); reg(rs); break;
    case Form::MoveToLo: value(cpuState.lo, "lo"); reg(rs); break;
    case Form::Jump: target(jump); break;
    case Form::JumpLink: target(jump); reg(RA); break;
    case Form::JumpReg: reg(rs); break;
    case Form::JumpRegLink: reg(rs); reg(rd); break;
    case Form::Branch2: reg(rs); reg(rt); target(branch); break;
    case Form::Branch1: reg(rs); target(branch); break;
    // Shows the raw offset and the base register separately, without adding them. An offset of -4
    // therefore appears as fffc.
    case Form::Memory: reg(rt); append(" %4.4x (%8.8x (%s)),", imm, cpuState.gpr[rs], kGprNames[rs]); break;
    case Form::FromCop0: reg(rt); cop0(rd); break;
    case Form::ToCop0: cop0(rd); reg(rt); break;
    // Only the general register is shown; the coprocessor register in the rd field is left out.
    case Form::Cop2Move: reg(rt); break;
    }
    return line.data();
}
