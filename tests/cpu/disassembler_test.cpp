// The disassembler's exact texts, one case for every instruction class and
// the edge cases of the format; the register values shown are those set up
// here (general register i holds 0x1000 i + i).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/disassembler.h"

namespace {

// Feeds single instruction words to disInstruction and checks the text it returns. The first test
// compares whole lines byte for byte; the second walks the decoding tables index by index and uses
// the string helpers to reduce a line to its mnemonic and a short list of operand kinds, so that
// an expected row stays compact. The text shows register contents, so these results depend on the
// values the fixture loads into the global cpuState before a test and puts back after it. The last
// test pins down the lifetime of the result: its text holds only until the next call.
struct Line {
    uint32_t code;
    uint32_t pc;
    const char* text;
};

// The address matters to the expected texts: a jump takes its top four bits from it. 0x08008000
// carries index 0x8000, times 4 is 0x20000, and under 0x8 that gives 80020000.
constexpr uint32_t kPc = 0x80010000;

// Branch targets count in words from the instruction after the branch. 0x1C400010 has offset 0x10,
// so 80010000 + 4 + 0x40 = 80010044; 0x1043FFFF has offset -1 and leads back to itself. Padding
// and the closing comma belong to the text, so a change of column width breaks these cases.
const Line kLines[] = {
    {0x00000000, kPc, "80010000 00000000: NOP    ,"},
    {0x27BDFFE8, kPc, "80010000 27bdffe8: ADDIU  , 0001d01d (sp), 0001d01d (sp), ffe8 (65512),"},
    {0x2C828000, kPc, "80010000 2c828000: SLTIU  , 00002002 (v0), 00004004 (a0), 8000 (32768),"},
    {0x3C011F80, kPc, "80010000 3c011f80: LUI    , 00001001 (at), 1f80 (8064),"},
    {0x00851021, kPc, "80010000 00851021: ADDU   , 00002002 (v0), 00004004 (a0), 00005005 (a1),"},
    {0x00851022, kPc, "80010000 00851022: SUB    , 00002002 (v0), 00004004 (a0), 00005005 (a1),"},
    {0x000947C0, kPc, "80010000 000947c0: SLL    , 00008008 (t0), 00009009 (t1), 1f (31),"},
    {0x00000040, kPc, "80010000 00000040: SLL    , 00000000 (r0), 00000000 (r0), 01 (1),"},
    {0x00831007, kPc, "80010000 00831007: SRAV   , 00002002 (v0), 00003003 (v1), 00004004 (a0),"},
    {0x00850018, kPc, "80010000 00850018: MULT   , 00004004 (a0), 00005005 (a1),"},
    {0x0085001B, kPc, "80010000 0085001b: DIVU   , 00004004 (a0), 00005005 (a1),"},
    {0x00001010, kPc, "80010000 00001010: MFHI   , 00002002 (v0), deadbeef (hi),"},
    {0x00001012, kPc, "80010000 00001012: MFLO   , 00002002 (v0), 01234567 (lo),"},
    {0x00800011, kPc, "80010000 00800011: MTHI   , deadbeef (hi), 00004004 (a0),"},
    {0x00800013, kPc, "80010000 00800013: MTLO   , 01234567 (lo), 00004004 (a0),"},
    {0x08008000, kPc, "80010000 08008000: J      , 80020000,"},
    {0x0BFFFFFF, 0xA0000010, "a0000010 0bffffff: J      , affffffc,"},
    {0x0C008000, kPc, "80010000 0c008000: JAL    , 80020000, 0001f01f (ra),"},
    {0x03E00008, kPc, "80010000 03e00008: JR     , 0001f01f (ra),"},
    {0x0320F809, kPc, "80010000 0320f809: JALR   , 00019019 (t9), 0001f01f (ra),"},
    {0x1043FFFF, kPc, "80010000 1043ffff: BEQ    , 00002002 (v0), 00003003 (v1), 80010000,"},
    {0x1C400010, kPc, "80010000 1c400010: BGTZ   , 00002002 (v0), 80010044,"},
    {0x04910004, kPc, "80010000 04910004: BGEZAL , 00004004 (a0), 80010014,"},
    {0x0480FFFE, kPc, "80010000 0480fffe: BLTZ   , 00004004 (a0), 8000fffc,"},
    {0x8FA80010, kPc, "80010000 8fa80010: LW     , 00008008 (t0), 0010 (0001d01d (sp)),"},
    {0xA085FFFF, kPc, "80010000 a085ffff: SB     , 00005005 (a1), ffff (00004004 (a0)),"},
    {0x98880007, kPc, "80010000 98880007: LWR    , 00008008 (t0), 0007 (00004004 (a0)),"},
    {0xE8890000, kPc, "80010000 e8890000: SWC2   , 00009009 (t1), 0000 (00004004 (a0)),"},
    {0x401A6800, kPc, "80010000 401a6800: MFC0   , 0001a01a (k0), 80000020 (Cause),"},
    {0x40886000, kPc, "80010000 40886000: MTC0   , 10900000 (Status), 00008008 (t0),"},
    {0x4088C800, kPc, "80010000 4088c800: MTC0   , 25252525 (*RES* ), 00008008 (t0),"},
    {0x40C83800, kPc, "80010000 40c83800: CTC0   , 00000000 (*Check me*), 00008008 (t0),"},
    {0x42000010, kPc, "80010000 42000010: RFE    ,"},
    {0x0000000C, kPc, "80010000 0000000c: SYSCALL,"},
    {0x0000000D, kPc, "80010000 0000000d: BREAK  ,"},
    {0xEC000001, kPc, "80010000 ec000001: HLE    ,"},
    {0x48084800, kPc, "80010000 48084800: MFC2   , 00008008 (t0),"},
    {0x48C94800, kPc, "80010000 48c94800: CTC2   , 00009009 (t1),"},
    {0x4A180001, kPc, "80010000 4a180001: RTPS   ,"},
    {0x48000001, kPc, "80010000 48000001: RTPS   ,"},
    {0x4B70000C, kPc, "80010000 4b70000c: OP     ,"},
    {0x4A400012, kPc, "80010000 4a400012: MVMVA  ,"},
    {0x4B90003F, kPc, "80010000 4b90003f: NCCT   ,"},
    // Invalid entries of every table.
    {0x44000000, kPc, "80010000 44000000: *** Bad OP ***,"},
    {0x4C000000, kPc, "80010000 4c000000: *** Bad OP ***,"},
    {0xFC000000, kPc, "80010000 fc000000: *** Bad OP ***,"},
    {0x00000001, kPc, "80010000 00000001: *** Bad OP ***,"},
    {0x04020000, kPc, "80010000 04020000: *** Bad OP ***,"},
    {0x40200000, kPc, "80010000 40200000: *** Bad OP ***,"},
    {0x4A000000, kPc, "80010000 4a000000: *** Bad OP ***,"},
    {0x4A000002, kPc, "80010000 4a000002: *** Bad OP ***,"},
};

// Swaps a known processor state into the global cpuState for each test.
class Disassembler : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The copy must come first: the next line wipes the state.
        saved = cpuState;
        // Registers not set below must read as zero; the CTC0 case on coprocessor register 7
        // expects 00000000.
        std::memset(&cpuState, 0, sizeof cpuState);
        // The value gives the register number away, so a wrong register shows in the text:
        // register 29 (sp) holds 0x1D000 + 0x1D = 0001d01d. Register 0 gets 0, as the hardware
        // requires.
        for (uint32_t i = 0; i < 32; i++) cpuState.gpr[i] = 0x1000 * i + i;
        cpuState.hi = 0xDEADBEEF;
        cpuState.lo = 0x01234567;
        cpuState.cp0[CP0_STATUS] = 0x10900000;
        cpuState.cp0[CP0_CAUSE] = 0x80000020;
        // An index the disassembler prints as *RES*; its own value proves that the right register
        // was read even where the name doesn't tell. The word 0x4088C800 selects it through rd =
        // 25.
        cpuState.cp0[25] = 0x25252525;
    }
    void TearDown() override { cpuState = saved; }

    CpuState saved;
};

// The expectations don't stop the loop, so one run reports each wrong line; the word in hex
// identifies it.
TEST_F(Disassembler, Texts)
{
    for (const Line& l : kLines) EXPECT_STREQ(disInstruction(l.code, l.pc), l.text) << std::hex << l.code;
}

// Every index of every decoding table: the mnemonic and which operands are
// shown, in order. The words put a1 in rs, a2 in rt and a3 in rd, so each
// register operand tells which field it came from.
struct TableRow {
    // Value of the field that selects the entry, from 0 to the table's size less one.
    uint32_t index;
    // Without the padding that the disassembler adds; the test strips it before comparing.
    const char* mnemonic;
    // Names returned by operandKind, in printed order with one space between them; empty when the
    // instruction shows no operands.
    const char* operands;
};

// One decoding table with its expected entries. An index found in neither rows nor skipped must
// decode as a bad operation, so a new instruction needs a row here.
struct Table {
    const char* name;
    // Number of index values: 64 for a six-bit field, 32 for a five-bit one.
    uint32_t size;
    // Builds an instruction word that reaches this table and selects the given index, with the
    // operand fields filled where the table leaves them free.
    uint32_t (*word)(uint32_t index);
    std::vector<TableRow> rows;
    std::vector<uint32_t> skipped;   // indexes that lead to another table
};

// rs = 5, rt = 6, rd = 7 and a shift amount of 9, together 0x00A63A40. The low six bits stay clear
// for the function field. Being nonzero also matters: SPECIAL index 0 must show as SLL, whereas
// the all-zero word shows as NOP. As an immediate, the low half reads 3a40 (14912).
constexpr uint32_t kFields = 5u << 21 | 6u << 16 | 7u << 11 | 9u << 6;

// The primary indexes 0, 1, 16 and 18 are skipped because they lead to SPECIAL, REGIMM, COP0 and
// COP2, which have tables of their own. COP2 function 0 leads on to the transfer table, selected
// by the rs field. In REGIMM the index sits in rt, so only rs is left to show a register.
const Table kTables[] = {
    {"primary", 64, [](uint32_t i) { return i << 26 | kFields; },
     {{2, "J", "target"}, {3, "JAL", "target ra"}, {4, "BEQ", "rs rt target"}, {5, "BNE", "rs rt target"},
      {6, "BLEZ", "rs target"}, {7, "BGTZ", "rs target"}, {8, "ADDI", "rt rs imm"}, {9, "ADDIU", "rt rs imm"},
      {10, "SLTI", "rt rs imm"}, {11, "SLTIU", "rt rs imm"}, {12, "ANDI", "rt rs imm"}, {13, "ORI", "rt rs imm"},
      {14, "XORI", "rt rs imm"}, {15, "LUI", "rt imm"}, {32, "LB", "rt mem"}, {33, "LH", "rt mem"},
      {34, "LWL", "rt mem"}, {35, "LW", "rt mem"}, {36, "LBU", "rt mem"}, {37, "LHU", "rt mem"},
      {38, "LWR", "rt mem"}, {40, "SB", "rt mem"}, {41, "SH", "rt mem"}, {42, "SWL", "rt mem"},
      {43, "SW", "rt mem"}, {46, "SWR", "rt mem"}, {50, "LWC2", "rt mem"}, {58, "SWC2", "rt mem"},
      {59, "HLE", ""}},
     {0, 1, 16, 18}},
    {"SPECIAL", 64, [](uint32_t i) { return kFields | i; },
     {{0, "SLL", "rd rt sa"}, {2, "SRL", "rd rt sa"}, {3, "SRA", "rd rt sa"}, {4, "SLLV", "rd rt rs"},
      {6, "SRLV", "rd rt rs"}, {7, "SRAV", "rd rt rs"}, {8, "JR", "rs"}, {9, "JALR", "rs rd"},
      {12, "SYSCALL", ""}, {13, "BREAK", ""}, {16, "MFHI", "rd hi"}, {17, "MTHI", "hi rs"},
      {18, "MFLO", "rd lo"}, {19, "MTLO", "lo rs"}, {24, "MULT", "rs rt"}, {25, "MULTU", "rs rt"},
      {26, "DIV", "rs rt"}, {27, "DIVU", "rs rt"}, {32, "ADD", "rd rs rt"}, {33, "ADDU", "rd rs rt"},
      {34, "SUB", "rd rs rt"}, {35, "SUBU", "rd rs rt"}, {36, "AND", "rd rs rt"}, {37, "OR", "rd rs rt"},
      {38, "XOR", "rd rs rt"}, {39, "NOR", "rd rs rt"}, {42, "SLT", "rd rs rt"}, {43, "SLTU", "rd rs rt"}},
     {}},
    {"REGIMM", 32, [](uint32_t i) { return 0x04000000 | 5u << 21 | i << 16 | 0x10; },
     {{0, "BLTZ", "rs target"}, {1, "BGEZ", "rs target"}, {16, "BLTZAL", "rs target"},
      {17, "BGEZAL", "rs target"}},
     {}},
    {"COP0", 32, [](uint32_t i) { return 0x40000000 | i << 21 | 6u << 16 | 7u << 11; },
     {{0, "MFC0", "rt cop0"}, {2, "CFC0", "rt cop0"}, {4, "MTC0", "cop0 rt"}, {6, "CTC0", "cop0 rt"},
      {16, "RFE", ""}},
     {}},
    {"COP2", 64, [](uint32_t i) { return 0x4A000000 | i; },
     {{1, "RTPS", ""}, {6, "NCLIP", ""}, {12, "OP", ""}, {16, "DPCS", ""}, {17, "INTPL", ""}, {18, "MVMVA", ""},
      {19, "NCDS", ""}, {20, "CDP", ""}, {22, "NCDT", ""}, {27, "NCCS", ""}, {28, "CC", ""}, {30, "NCS", ""},
      {32, "NCT", ""}, {40, "SQR", ""}, {41, "DCPL", ""}, {42, "DPCT", ""}, {45, "AVSZ3", ""},
      {46, "AVSZ4", ""}, {48, "RTPT", ""}, {61, "GPF", ""}, {62, "GPL", ""}, {63, "NCCT", ""}},
     {0}},
    {"COP2 transfer", 32, [](uint32_t i) { return 0x48000000 | i << 21 | 6u << 16 | 7u << 11; },
     {{0, "MFC2", "rt"}, {2, "CFC2", "rt"}, {4, "MTC2", "rt"}, {6, "CTC2", "rt"}},
     {}},
};

// Counts the hex digits in a row starting at the given position; the result is 0 when that
// position is at or past the end.
size_t leadingHex(const std::string& s, size_t from)
{
    size_t n = 0;
    while (from + n < s.size() && std::isxdigit(static_cast<unsigned char>(s[from + n]))) n++;
    return n;
}

// An empty string is refused explicitly, because all_of holds for an empty range and empty
// brackets would then pass as a decimal value.
bool allDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// One operand piece (without its comma): " value (name)", " value (decimal)",
// " imm (value (name))" or " target".
std::string operandKind(const std::string& piece)
{
    // Exactly one space must precede the digits. Without it the count is 0, and the piece ends up
    // in one of the "?" results.
    const size_t digits = piece.empty() || piece[0] != ' ' ? 0 : leadingHex(piece, 1);
    // substr throws when its start lies past the end; for an empty piece the start would be 1, so
    // it is capped at 0.
    const std::string rest = piece.substr(std::min(piece.size(), 1 + digits));
    if (digits == 8 && rest.empty()) return "target";
    // The length check also keeps rest.size() - 3 below from wrapping. An unknown form comes back
    // with a "?" in front, which matches no expected row and puts the offending text into the
    // failure message.
    if (rest.size() < 3 || rest.compare(0, 2, " (") != 0 || rest.back() != ')') return "?" + piece;
    const std::string inner = rest.substr(2, rest.size() - 3);
    // The number of hex digits tells an immediate from a shift amount: " 3a40 (14912)" is imm, "
    // 09 (9)" is sa.
    if (digits == 4 && allDigits(inner)) return "imm";
    if (digits == 2 && allDigits(inner)) return "sa";
    // A memory operand nests its base register: " 3a40 (00005005 (a1))" leaves "00005005 (a1)" as
    // inner. Eight leading digits guarantee that substr(8) is in range. The base must be a1, the
    // register in rs.
    if (digits == 4 && leadingHex(inner, 0) == 8 && inner.substr(8) == " (a1)") return "mem";
    if (digits != 8) return "?" + piece;
    // From here on the name decides. As rs, rt and rd hold different registers, swapped operands
    // give a different kind.
    if (inner == "a1") return "rs";
    if (inner == "a2") return "rt";
    if (inner == "a3") return "rd";
    if (inner == "ra" || inner == "hi" || inner == "lo") return inner;
    // The name printed for coprocessor 0 register 7, which is what the COP0 table's words put in
    // rd.
    if (inner == "*Check me*") return "cop0";
    return "?" + piece;
}

// The operand pieces of a line, each named by its form and, for a general
// register, by the field it came from.
std::string operandKinds(const std::string& operands)
{
    std::string kinds, piece;
    // Depth of open brackets; a comma ends an operand only outside them.
    int depth = 0;
    for (char ch : operands) {
        if (ch != ',' || depth != 0) {
            // The comparisons count as 0 or 1, so this adds 1 for an opening bracket, takes 1 for
            // a closing one and leaves the depth alone otherwise.
            depth += (ch == '(') - (ch == ')');
            piece += ch;
            continue;
        }
        if (!kinds.empty()) kinds += ' ';
        kinds += operandKind(piece);
        piece.clear();
    }
    // A piece is closed by its comma, the last one included. Text left over means that the final
    // comma is absent, and it is reported instead of dropped. For example " 00006006 (a2), 3a40
    // (00005005 (a1))," becomes "rt mem".
    return piece.empty() ? kinds : kinds + " ?unterminated" + piece;
}

TEST_F(Disassembler, EveryTableIndexHasItsMnemonicAndOperands)
{
    for (const Table& table : kTables) {
        for (uint32_t i = 0; i < table.size; i++) {
            if (std::find(table.skipped.begin(), table.skipped.end(), i) != table.skipped.end()) continue;
            const uint32_t word = table.word(i);
            // Copied into a string, since the returned buffer is reused by later calls.
            const std::string line = disInstruction(word, kPc);
            // The mnemonic starts at column 19: eight digits of address, a space, eight digits of
            // code, a colon and a space.
            const size_t comma = line.find(',', 19);
            // Fatal, because the substrings below need a real comma position.
            ASSERT_NE(comma, std::string::npos) << line;
            std::string mnemonic = line.substr(19, comma - 19);
            // Strips the padding, so "NOP    " becomes "NOP".
            mnemonic.erase(mnemonic.find_last_not_of(' ') + 1);
            // An index without a row keeps these defaults: a bad operation with no operands.
            std::string expectedMnemonic = "*** Bad OP ***", expectedOperands;
            for (const TableRow& row : table.rows) {
                if (row.index == i) {
                    expectedMnemonic = row.mnemonic;
                    expectedOperands = row.operands;
                }
            }
            EXPECT_EQ(mnemonic, expectedMnemonic) << table.name << " index " << i << ": " << line;
            EXPECT_EQ(operandKinds(line.substr(comma + 1)), expectedOperands)
                << table.name << " index " << i << ": " << line;
        }
    }
}

TEST_F(Disassembler, EachCallOverwritesTheSameBuffer)
{
    const char* first = disInstruction(0x27BDFFE8, kPc);
    const char* second = disInstruction(0, kPc);
    // On char pointers this compares addresses, not text: both calls must return the same buffer.
    EXPECT_EQ(first, second);
    // The second line is shorter than the first, so nothing of the longer text may remain behind
    // it.
    EXPECT_STREQ(second, "80010000 00000000: NOP    ,");
}

}  // namespace
