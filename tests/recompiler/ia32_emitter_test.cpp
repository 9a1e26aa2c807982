// The IA-32 emitter byte for byte: the documented examples and edge cases,
// then every form over every register and operation, each decoded by a real
// disassembler (Capstone) and compared with the instruction it must be.
#include <gtest/gtest.h>

#include <capstone/capstone.h>
#include <sys/mman.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "recompiler/ia32_emitter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Shared by the tests as the place code is emitted to. The 64-byte alignment makes offsets into it
// behave like addresses in the alignment test, and its address is the base from which relative
// jumps and calls are computed.
alignas(64) uint8_t buffer[256];

// The emitter works with 32-bit addresses. On a 64-bit host the upper half is dropped, which does
// no harm to relative distances because they are computed modulo 2^32.
uint32_t low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Restarts at the beginning of the buffer, runs the emitter calls and copies out what lies between
// the start and the new output position. The copy matters, since the next call overwrites the same
// bytes.
Bytes emit(const std::function<void()>& code)
{
    ia32SetOutput(buffer);
    code();
    return Bytes(buffer, ia32Output());
}

// ---- the documented examples ----------------------------------------------

struct Example {
    const char* what;
    std::function<void()> code;
    Bytes bytes;
};

TEST(Ia32Emitter, DocumentedExamples)
{
    // Expected bytes are written out by hand, so they also pin down which of several valid
    // encodings is chosen. In mov ecx, edx the byte 0xD1 is 11 010 001: register form, source edx
    // (2), destination ecx (1). In the indexed load 0x9A is 10 011 010: scale 4, index ebx (3),
    // base edx (2).
    const Example examples[] = {
        {"mov ecx, edx", [] { ia32MovRR(ECX, EDX); }, {0x89, 0xD1}},
        {"add eax, 5", [] { ia32AluRI(ALU_ADD, EAX, 5); }, {0x05, 0x05, 0x00, 0x00, 0x00}},
        {"add ebx, -1", [] { ia32AluRI(ALU_ADD, EBX, 0xFFFFFFFF); }, {0x81, 0xC3, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"shl ecx, 1", [] { ia32ShiftRI(SHIFT_SHL, ECX, 1); }, {0xD1, 0xE1}},
        {"sar edx, 1", [] { ia32ShiftRI(SHIFT_SAR, EDX, 1); }, {0xC1, 0xFA, 0x01}},
        {"mov eax, [edx + ebx*4]", [] { ia32MovRIndexed(EAX, EDX, EBX, 2); }, {0x8B, 0x04, 0x9A}},
        // Small values get no short form outside eax.
        {"add ecx, 1", [] { ia32AluRI(ALU_ADD, ECX, 1); }, {0x81, 0xC1, 0x01, 0x00, 0x00, 0x00}},
        {"cmp eax, 0", [] { ia32AluRI(ALU_CMP, EAX, 0); }, {0x3D, 0x00, 0x00, 0x00, 0x00}},
        {"shr eax, 1", [] { ia32ShiftRI(SHIFT_SHR, EAX, 1); }, {0xD1, 0xE8}},
        {"shl eax, 2", [] { ia32ShiftRI(SHIFT_SHL, EAX, 2); }, {0xC1, 0xE0, 0x02}},
        {"mov dword [0x12345678], 0x9abcdef0", [] { ia32MovMI(0x12345678, 0x9ABCDEF0); },
         {0xC7, 0x05, 0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A}},
        {"dec dword [0x00001000]", [] { ia32DecM(0x1000); }, {0xFF, 0x0D, 0x00, 0x10, 0x00, 0x00}},
        {"inc edi", [] { ia32IncR(EDI); }, {0x47}},
        {"dec ecx", [] { ia32DecR(ECX); }, {0x49}},
        {"cdq", [] { ia32Cdq(); }, {0x99}},
        {"ret", [] { ia32Ret(); }, {0xC3}},
        {"push 0x20", [] { ia32PushI(0x20); }, {0x68, 0x20, 0x00, 0x00, 0x00}},
        {"pop edx", [] { ia32PopR(EDX); }, {0x5A}},
        {"call [0x12345678]", [] { ia32CallM(0x12345678); }, {0xFF, 0x15, 0x78, 0x56, 0x34, 0x12}},
        {"jmp eax", [] { ia32JmpR(EAX); }, {0xFF, 0xE0}},
        {"sbb eax, eax", [] { ia32AluRR(ALU_SBB, EAX, EAX); }, {0x19, 0xC0}},
        {"setb al", [] { ia32Setcc(COND_B, EAX); }, {0x0F, 0x92, 0xC0}},
        {"movsx eax, ax", [] { ia32MovsxR16(EAX, EAX); }, {0x0F, 0xBF, 0xC0}},
        {"mov word [0x12345678], 0xbeef", [] { ia32MovM16I(0x12345678, 0xBEEF); },
         {0x66, 0xC7, 0x05, 0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE}},
        // The forms of the inline memory paths, the stubs and their tests.
        {"mov eax, [esp + 4]", [] { ia32MovRStack(EAX, 4); }, {0x8B, 0x44, 0x24, 0x04}},
        {"mov eax, [edx]", [] { ia32MovRB(EAX, EDX); }, {0x8B, 0x02}},
        {"mov [edx], ax", [] { ia32MovB16R(EDX, EAX); }, {0x66, 0x89, 0x02}},
        {"movsx eax, byte [edx]", [] { ia32MovsxRB8(EAX, EDX); }, {0x0F, 0xBE, 0x02}},
        {"test ecx, 3", [] { ia32TestRI(ECX, 3); }, {0xF7, 0xC1, 0x03, 0x00, 0x00, 0x00}},
        {"test eax, 3", [] { ia32TestRI(EAX, 3); }, {0xA9, 0x03, 0x00, 0x00, 0x00}},
        {"cmp byte [0x12345678], 0", [] { ia32CmpM8I(0x12345678, 0); }, {0x80, 0x3D, 0x78, 0x56, 0x34, 0x12, 0x00}},
        {"bt [0x12345678], eax", [] { ia32BtMR(0x12345678, EAX); }, {0x0F, 0xA3, 0x05, 0x78, 0x56, 0x34, 0x12}},
        {"jmp rel32", [] { ia32Jmp32(0x100); }, {0xE9, 0x00, 0x01, 0x00, 0x00}},
    };
    for (const Example& e : examples) {
        EXPECT_EQ(emit(e.code), e.bytes) << e.what;
    }
}

TEST(Ia32Emitter, AlignAdvancesToTheNextBoundaryEvenWhenAligned)
{
    const struct {
        // Offsets into the buffer. An aligned 0x40 still moves on to 0x60, so code that calls
        // ia32Align must expect between 1 and 32 bytes to be skipped.
        uintptr_t from, to;
    } cases[] = {{0x40, 0x60}, {0x41, 0x60}, {0x5F, 0x60}, {0x60, 0x80}, {0x00, 0x20}};
    for (const auto& c : cases) {
        ia32SetOutput(buffer + c.from);
        ia32Align(32);
        EXPECT_EQ(ia32Output() - buffer, static_cast<ptrdiff_t>(c.to)) << std::hex << c.from;
    }
}

TEST(Ia32Emitter, JumpsReturnTheirFieldAndPatchesStoreTheDistance)
{
    ia32SetOutput(buffer);
    // A long conditional jump has two opcode bytes and a 4-byte field, so the field is at offset 2
    // and the next instruction starts at 6.
    uint8_t* far = ia32Jcc32(COND_NE, 0);
    EXPECT_EQ(far, buffer + 2);
    // The short jump takes offsets 6 and 7, and its field is the second of them.
    uint8_t* near = ia32Jcc8(COND_E, 0);
    EXPECT_EQ(near, buffer + 7);
    ia32Ret();
    // Patching aims the jump at the current output position. The ret at offset 8 moved that to 9,
    // and 9 - 7 - 1 = 1, the length of the ret being skipped.
    ia32PatchRel8(near);
    EXPECT_EQ(buffer[7], 1);
    // Moving the output stands in for emitting code up to the target: 0x30 - 2 - 4 = 0x2A.
    ia32SetOutput(buffer + 0x30);
    ia32PatchRel32(far);
    // O - F - 4, little-endian.
    const Bytes field(far, far + 4);
    EXPECT_EQ(field, (Bytes{0x2A, 0x00, 0x00, 0x00}));
    // A target before the field gives a negative distance: 1 - 2 - 4 = -5, stored as 0xFFFFFFFB.
    ia32SetOutput(buffer + 1);
    ia32PatchRel32(far);
    EXPECT_EQ(Bytes(far, far + 4), (Bytes{0xFB, 0xFF, 0xFF, 0xFF}));
}

TEST(Ia32Emitter, BytesAndPatchesGoThroughTheWriteView)
{
    alignas(64) static uint8_t view[64];
    // Zeroed so that the last check can tell whether anything was written at the running address.
    std::memset(buffer, 0, sizeof buffer);
    uint8_t* const code = buffer + 0x40;  // where the code would run
    // The second argument is the distance from the running address to the place where bytes are
    // stored. Positions handed back by the emitter stay running addresses; the distance is added
    // just for the store.
    ia32SetOutput(code, view - code);
    uint8_t* field = ia32Jcc8(COND_NE, 0);
    // The call starts at offset 2 and ends at 7, so its field is 0x100 - 7 = 0xF9. The jump before
    // it skips these 5 bytes.
    ia32Call(low32(code) + 0x100);
    ia32PatchRel8(field);
    EXPECT_EQ(field, code + 1);
    EXPECT_EQ(ia32Output(), code + 7);
    // The relative call is computed from the running address, not the view's.
    EXPECT_EQ(Bytes(view, view + 7), (Bytes{0x75, 0x05, 0xE8, 0xF9, 0x00, 0x00, 0x00}));
    EXPECT_EQ(code[0], 0);
}

TEST(Ia32Emitter, LongRel8IsReportedAndTruncated)
{
    ia32SetOutput(buffer);
    uint8_t* field = ia32Jcc8(COND_E, 0);
    // Places the target 0x90 bytes after the jump, beyond the 0x7F a signed byte can reach
    // forward.
    ia32SetOutput(buffer + 2 + 0x90);
    testing::internal::CaptureStdout();
    ia32PatchRel8(field);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "j8 greater than 0x7f!!");
    // The low byte is stored despite the message. A processor would read 0x90 as -112 and jump
    // backwards, so a caller cannot rely on the patched jump after this report.
    EXPECT_EQ(*field, 0x90);

    // The longest forward distance that fits, which must pass without a message.
    ia32SetOutput(buffer + 2 + 0x7F);
    testing::internal::CaptureStdout();
    ia32PatchRel8(field);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(*field, 0x7F);
}

TEST(Ia32Emitter, CallStoresTargetMinusTheNextInstruction)
{
    // Starting away from offset 0 makes the instruction's own position count: the distance comes
    // to 0x1000 - 0x15 = 0xFEB.
    ia32SetOutput(buffer + 0x10);
    const uint32_t target = low32(buffer) + 0x1000;
    ia32Call(target);
    uint32_t disp;
    // The field begins at an odd offset, so it is copied out instead of being read through a
    // uint32_t pointer.
    std::memcpy(&disp, buffer + 0x11, 4);
    EXPECT_EQ(buffer[0x10], 0xE8);
    EXPECT_EQ(disp, target - (low32(buffer) + 0x10 + 5));
    EXPECT_EQ(ia32Output(), buffer + 0x15);
}

// ---- every form through the disassembler -----------------------------------

constexpr std::array<const char*, 8> kReg32 = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
// The name tables are in the processor's register numbering, which lets one loop index select both
// the name and the Ia32Reg.
constexpr std::array<const char*, 8> kReg16 = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
// Four entries only: as byte registers the numbers 4 to 7 mean ah, ch, dh and bh, not the low
// bytes of esp, ebp, esi and edi.
constexpr std::array<const char*, 4> kReg8 = {"al", "cl", "dl", "bl"};

// Four different bytes, so a field stored in the wrong order or at the wrong place shows up in the
// decoded text.
constexpr uint32_t kAddr = 0x12345678;
// Too large for a sign-extended byte, which forces a full 4-byte immediate.
constexpr uint32_t kImm = 0x9ABCDEF0;
// Spells out kAddr as text; the two have to be changed together.
const std::string kMem = "[0x12345678]";

// Follows the disassembler's way of printing numbers: up to 9 in decimal, above that in
// hexadecimal. 9 gives "9" and 31 gives "0x1f".
std::string hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, v <= 9 ? "%u" : "0x%x", v);
    return text;
}

// "esi*4" as the disassembler prints an index scaled by 1 << scale.
std::string scaled(const char* index, uint8_t scale)
{
    std::string text = index;
    // A scale of 0 means times one, which is printed without a factor; 3 gives "*8".
    if (scale) {
        text += '*';
        text += std::to_string(1 << scale);
    }
    return text;
}

// Holds only while the Ia32Reg values run in the same order as the name tables.
Ia32Reg reg(size_t i) { return static_cast<Ia32Reg>(i); }

// Pairs an instruction's expected text with the calls that should emit it. The code runs later, in
// expectForms, so lambdas that use loop variables must capture them by value.
struct Form {
    std::string text;  // as the disassembler prints it
    std::function<void()> code;
};

// Decodes the emitted bytes as one instruction at their host address.
std::string disassemble(const Bytes& bytes)
{
    csh handle;
    // Errors come back as text in angle brackets. No expected form looks like that, so the
    // comparison fails and prints the reason.
    if (cs_open(CS_ARCH_X86, CS_MODE_32, &handle) != CS_ERR_OK) return "<no disassembler>";
    cs_insn* insn = nullptr;
    // The address is needed because jumps and calls are printed with absolute targets. The 0 asks
    // for as many instructions as the bytes hold, so a stray second one is noticed.
    const size_t n = cs_disasm(handle, bytes.data(), bytes.size(), low32(buffer), 0, &insn);
    std::string text;
    // Zero means the bytes do not decode at all; more than one means that the emitter wrote too
    // much or that a length went wrong.
    if (n != 1) {
        text = "<" + std::to_string(n) + " instructions>";
    } else {
        text = insn[0].mnemonic;
        // Instructions such as cdq and ret have no operands, and a trailing space would spoil the
        // comparison.
        if (insn[0].op_str[0]) text += std::string(" ") + insn[0].op_str;
    }
    // The disassembler allocates the array only when it decoded something.
    if (n) cs_free(insn, n);
    cs_close(&handle);
    return text;
}

void expectForms(const std::vector<Form>& forms)
{
    for (const Form& f : forms) EXPECT_EQ(disassemble(emit(f.code)), f.text);
}

TEST(Ia32EmitterForms, Moves)
{
    std::vector<Form> forms;
    for (size_t r = 0; r < 8; ++r) {
        const std::string n32 = kReg32[r], n16 = kReg16[r];
        for (size_t s = 0; s < 8; ++s) {
            forms.push_back({"mov " + n32 + ", " + kReg32[s], [=] { ia32MovRR(reg(r), reg(s)); }});
            if (s == ESP) continue;  // index 100 means no index
            for (uint8_t scale = 0; scale < 4; ++scale) {
                // The base stays ebx while target, index and scale vary; a separate loop below
                // varies the base.
                forms.push_back({"mov " + n32 + ", dword ptr [ebx + " + scaled(kReg32[s], scale) + "]",
                                 [=] { ia32MovRIndexed(reg(r), EBX, reg(s), scale); }});
            }
        }
        forms.push_back({"mov dword ptr " + kMem + ", " + n32, [=] { ia32MovMR(kAddr, reg(r)); }});
        forms.push_back({"mov " + n32 + ", dword ptr " + kMem, [=] { ia32MovRM(reg(r), kAddr); }});
        forms.push_back({"mov " + n32 + ", " + hex(kImm), [=] { ia32MovRI(reg(r), kImm); }});
        forms.push_back({"mov word ptr " + kMem + ", " + n16, [=] { ia32MovM16R(kAddr, reg(r)); }});
        forms.push_back({"mov " + n16 + ", word ptr " + kMem, [=] { ia32MovR16M(reg(r), kAddr); }});
    }
    for (size_t base = 0; base < 8; ++base) {
        // With no displacement, base number 101 in the SIB byte means a 32-bit address and no
        // base, so ebp cannot be encoded in this form.
        if (base == EBP) continue;
        forms.push_back({std::string("mov eax, dword ptr [") + kReg32[base] + " + ecx*8]",
                         [=] { ia32MovRIndexed(EAX, reg(base), ECX, 3); }});
    }
    for (size_t r = 0; r < 4; ++r) {
        forms.push_back({"mov byte ptr " + kMem + ", " + kReg8[r], [=] { ia32MovM8R(kAddr, reg(r)); }});
        forms.push_back({std::string("mov ") + kReg8[r] + ", byte ptr " + kMem, [=] { ia32MovR8M(reg(r), kAddr); }});
    }
    for (size_t r = 0; r < 8; ++r) {
        const std::string n32 = kReg32[r];
        // An address based on esp needs a SIB byte, which is why stack loads have their own
        // emitter function.
        forms.push_back({"mov " + n32 + ", dword ptr [esp + 4]", [=] { ia32MovRStack(reg(r), 4); }});
        for (size_t base = 0; base < 8; ++base) {
            // In the address byte, 100 announces a SIB byte and 101 without displacement means an
            // absolute address. The plain base forms therefore cover the other six registers.
            if (base == ESP || base == EBP) continue;  // SIB and disp32 forms
            const std::string at = std::string("[") + kReg32[base] + "]";
            forms.push_back({"mov " + n32 + ", dword ptr " + at, [=] { ia32MovRB(reg(r), reg(base)); }});
            forms.push_back({"mov dword ptr " + at + ", " + n32, [=] { ia32MovBR(reg(base), reg(r)); }});
            forms.push_back({"mov word ptr " + at + ", " + kReg16[r], [=] { ia32MovB16R(reg(base), reg(r)); }});
            // Byte stores stop at bl for the reason given at kReg8; the base may still be any of
            // the six.
            if (r < 4) forms.push_back({"mov byte ptr " + at + ", " + kReg8[r], [=] { ia32MovB8R(reg(base), reg(r)); }});
            forms.push_back({"movsx " + n32 + ", byte ptr " + at, [=] { ia32MovsxRB8(reg(r), reg(base)); }});
            forms.push_back({"movsx " + n32 + ", word ptr " + at, [=] { ia32MovsxRB16(reg(r), reg(base)); }});
            forms.push_back({"movzx " + n32 + ", byte ptr " + at, [=] { ia32MovzxRB8(reg(r), reg(base)); }});
            forms.push_back({"movzx " + n32 + ", word ptr " + at, [=] { ia32MovzxRB16(reg(r), reg(base)); }});
        }
    }
    // The same destination with immediates of 4, 2 and 1 bytes. The word form needs an
    // operand-size prefix, and without it the decoder would take a 4-byte immediate.
    forms.push_back({"mov dword ptr " + kMem + ", " + hex(kImm), [] { ia32MovMI(kAddr, kImm); }});
    forms.push_back({"mov word ptr " + kMem + ", 0xbeef", [] { ia32MovM16I(kAddr, 0xBEEF); }});
    forms.push_back({"mov byte ptr " + kMem + ", 0x5a", [] { ia32MovM8I(kAddr, 0x5A); }});
    expectForms(forms);
}

TEST(Ia32EmitterForms, Extensions)
{
    using Emit = void (*)(Ia32Reg, Ia32Reg);
    using EmitM = void (*)(Ia32Reg, uint32_t);
    const struct {
        const char* mnemonic;
        // Selects the width of the source: word rows run through eight 16-bit names, byte rows
        // through the four low bytes. The destination is 32 bits wide in both.
        bool word;
        Emit reg;
        EmitM mem;
    } kinds[] = {
        {"movsx", false, ia32MovsxR8, ia32MovsxM8},
        {"movsx", true, ia32MovsxR16, ia32MovsxM16},
        {"movzx", false, ia32MovzxR8, ia32MovzxM8},
        {"movzx", true, ia32MovzxR16, ia32MovzxM16},
    };
    std::vector<Form> forms;
    for (const auto& k : kinds) {
        for (size_t to = 0; to < 8; ++to) {
            const std::string head = std::string(k.mnemonic) + " " + kReg32[to] + ", ";
            for (size_t from = 0; from < (k.word ? 8 : 4); ++from) {
                forms.push_back({head + (k.word ? kReg16[from] : kReg8[from]), [=] { k.reg(reg(to), reg(from)); }});
            }
            forms.push_back({head + (k.word ? "word" : "byte") + " ptr " + kMem, [=] { k.mem(reg(to), kAddr); }});
        }
    }
    expectForms(forms);
}

TEST(Ia32EmitterForms, Arithmetic)
{
    // The order matters: the opcodes in shortForms at the end of this test are matched to these
    // rows by index.
    const struct {
        Ia32Alu op;
        const char* name;
    } ops[] = {{ALU_ADD, "add"}, {ALU_OR, "or"}, {ALU_SBB, "sbb"}, {ALU_AND, "and"},
               {ALU_SUB, "sub"}, {ALU_XOR, "xor"}, {ALU_CMP, "cmp"}};
    std::vector<Form> forms;
    for (const auto& o : ops) {
        const std::string name = o.name;
        const Ia32Alu op = o.op;
        for (size_t r = 0; r < 8; ++r) {
            const std::string n = kReg32[r];
            // Small immediates too: the encoding never shrinks them.
            forms.push_back({name + " " + n + ", " + hex(kImm), [=] { ia32AluRI(op, reg(r), kImm); }});
            forms.push_back({name + " " + n + ", 1", [=] { ia32AluRI(op, reg(r), 1); }});
            // The two memory directions differ by one opcode bit, so both are checked: memory as
            // destination here, as source on the next line.
            forms.push_back({name + " dword ptr " + kMem + ", " + n, [=] { ia32AluMR(op, kAddr, reg(r)); }});
            forms.push_back({name + " " + n + ", dword ptr " + kMem, [=] { ia32AluRM(op, reg(r), kAddr); }});
            for (size_t s = 0; s < 8; ++s) {
                forms.push_back({name + " " + n + ", " + kReg32[s], [=] { ia32AluRR(op, reg(r), reg(s)); }});
            }
        }
        forms.push_back({name + " dword ptr " + kMem + ", " + hex(kImm), [=] { ia32AluMI(op, kAddr, kImm); }});
    }
    for (size_t r = 0; r < 8; ++r) {
        const std::string n = kReg32[r];
        forms.push_back({"inc " + n, [=] { ia32IncR(reg(r)); }});
        forms.push_back({"dec " + n, [=] { ia32DecR(reg(r)); }});
        for (size_t s = 0; s < 8; ++s) {
            // Swapping the operands of test would give the same flags, but the text comparison
            // still fixes which register goes into which field.
            forms.push_back({"test " + n + ", " + kReg32[s], [=] { ia32TestRR(reg(r), reg(s)); }});
        }
    }
    for (size_t r = 0; r < 8; ++r) {
        const std::string n = kReg32[r];
        // As with the arithmetic immediates, both a large and a small value are tried, since test
        // has no one-byte form for 32-bit operands.
        forms.push_back({"test " + n + ", " + hex(kImm), [=] { ia32TestRI(reg(r), kImm); }});
        forms.push_back({"test " + n + ", 3", [=] { ia32TestRI(reg(r), 3); }});
        forms.push_back({"bt dword ptr " + kMem + ", " + n, [=] { ia32BtMR(kAddr, reg(r)); }});
    }
    forms.push_back({"cmp byte ptr " + kMem + ", 0x5a", [] { ia32CmpM8I(kAddr, 0x5A); }});
    forms.push_back({"cmp byte ptr " + kMem + ", 0", [] { ia32CmpM8I(kAddr, 0); }});
    forms.push_back({"inc dword ptr " + kMem, [] { ia32IncM(kAddr); }});
    forms.push_back({"dec dword ptr " + kMem, [] { ia32DecM(kAddr); }});
    forms.push_back({"cdq", [] { ia32Cdq(); }});
    expectForms(forms);

    // Each operation's own opcode: eax short forms, then 81 /n.
    const Bytes shortForms = {0x05, 0x0D, 0x1D, 0x25, 0x2D, 0x35, 0x3D};
    // The disassembler prints the same text for the short and the general form, so the bytes are
    // compared as well. Each opcode is 8 times the operation number plus 5: or is 1 and gives
    // 0x0D, cmp is 7 and gives 0x3D. The value 7 still takes four bytes.
    for (size_t i = 0; i < std::size(ops); ++i) {
        EXPECT_EQ(emit([&] { ia32AluRI(ops[i].op, EAX, 7); }), (Bytes{shortForms[i], 7, 0, 0, 0})) << ops[i].name;
    }
}

TEST(Ia32EmitterForms, UnaryMultiplyAndDivide)
{
    // These operations share one opcode and differ in a 3-bit field of the next byte. A wrong
    // number would still decode as a valid instruction, and the name is what exposes it.
    const struct {
        Ia32Unary op;
        const char* name;
    } ops[] = {{UNARY_NOT, "not"}, {UNARY_NEG, "neg"}, {UNARY_MUL, "mul"},
               {UNARY_IMUL, "imul"}, {UNARY_DIV, "div"}, {UNARY_IDIV, "idiv"}};
    std::vector<Form> forms;
    for (const auto& o : ops) {
        const Ia32Unary op = o.op;
        for (size_t r = 0; r < 8; ++r) {
            forms.push_back({std::string(o.name) + " " + kReg32[r], [=] { ia32UnaryR(op, reg(r)); }});
        }
        forms.push_back({std::string(o.name) + " dword ptr " + kMem, [=] { ia32UnaryM(op, kAddr); }});
    }
    expectForms(forms);
}

TEST(Ia32EmitterForms, Shifts)
{
    const struct {
        Ia32Shift op;
        const char* name;
        uint8_t one;  // the opcode of a shift by 1
    } ops[] = {{SHIFT_SHL, "shl", 0xD1}, {SHIFT_SHR, "shr", 0xD1}, {SHIFT_SAR, "sar", 0xC1}};
    std::vector<Form> forms;
    for (const auto& o : ops) {
        const Ia32Shift op = o.op;
        for (size_t r = 0; r < 8; ++r) {
            const std::string head = std::string(o.name) + " " + kReg32[r] + ", ";
            // 1 has a shorter encoding, 2 is the first count without it, 9 is the last one printed
            // in decimal, and 31 is the largest the processor uses for a 32-bit operand.
            for (uint8_t count : {1, 2, 9, 31}) {
                forms.push_back({head + hex(count), [=] { ia32ShiftRI(op, reg(r), count); }});
            }
            forms.push_back({head + "cl", [=] { ia32ShiftRCl(op, reg(r)); }});
        }
        // Both encodings of a shift by one print alike, so the opcode byte is checked here: sar
        // keeps the form with a count byte, shl and shr use the short one.
        EXPECT_EQ(emit([&] { ia32ShiftRI(o.op, EDX, 1); })[0], o.one) << o.name;
    }
    expectForms(forms);
}

TEST(Ia32EmitterForms, FlagsJumpsCallsAndStack)
{
    // Base for the expected targets. It matches the address passed to the disassembler because
    // emit starts each form at the beginning of the buffer.
    const uint32_t at = low32(buffer);
    std::vector<Form> forms;
    for (size_t r = 0; r < 4; ++r) {
        // The set instructions write a byte register, so they share the limit of four.
        forms.push_back({std::string("setl ") + kReg8[r], [=] { ia32Setcc(COND_L, reg(r)); }});
        forms.push_back({std::string("setb ") + kReg8[r], [=] { ia32Setcc(COND_B, reg(r)); }});
    }
    const struct {
        Ia32Cond cond;
        const char* name;
    } conds[] = {{COND_E, "je"},   {COND_NE, "jne"}, {COND_G, "jg"},   {COND_GE, "jge"},
                 {COND_L, "jl"},   {COND_LE, "jle"}, {COND_AE, "jae"}, {COND_NS, "jns"}};
    for (const auto& c : conds) {
        const Ia32Cond cond = c.cond;
        // The argument counts from the end of the instruction, which is 6 bytes long here, 2 for
        // the short jumps and 5 for a near jmp.
        forms.push_back({std::string(c.name) + " " + hex(at + 6 + 0x100), [=] { ia32Jcc32(cond, 0x100); }});
        forms.push_back({std::string(c.name) + " " + hex(at + 6 - 0x10), [=] { ia32Jcc32(cond, -0x10); }});
    }
    // 0x7F and, on the next line, -0x80 are the two ends of what a signed byte can hold.
    forms.push_back({"je " + hex(at + 2 + 0x7F), [] { ia32Jcc8(COND_E, 0x7F); }});
    forms.push_back({"jne " + hex(at + 2 - 0x80), [] { ia32Jcc8(COND_NE, -0x80); }});
    forms.push_back({"jmp " + hex(at + 2 + 0x10), [] { ia32Jmp8(0x10); }});
    forms.push_back({"jmp " + hex(at + 5 + 0x1000), [] { ia32Jmp32(0x1000); }});
    forms.push_back({"jmp " + hex(at + 5 - 0x10), [] { ia32Jmp32(-0x10); }});
    for (size_t r = 0; r < 8; ++r) {
        const std::string n = kReg32[r];
        forms.push_back({"jmp " + n, [=] { ia32JmpR(reg(r)); }});
        forms.push_back({"call " + n, [=] { ia32CallR(reg(r)); }});
        forms.push_back({"push " + n, [=] { ia32PushR(reg(r)); }});
        forms.push_back({"pop " + n, [=] { ia32PopR(reg(r)); }});
    }
    // Unlike the jumps, ia32Call takes an absolute target and works out the distance itself. One
    // target lies after the call and one before it, so both signs are covered.
    forms.push_back({"call " + hex(at + 0x4000), [=] { ia32Call(at + 0x4000); }});
    forms.push_back({"call " + hex(at - 0x4000), [=] { ia32Call(at - 0x4000); }});
    forms.push_back({"call dword ptr " + kMem, [] { ia32CallM(kAddr); }});
    forms.push_back({"push dword ptr " + kMem, [] { ia32PushM(kAddr); }});
    forms.push_back({"push " + hex(kImm), [] { ia32PushI(kImm); }});
    // Keeps the 5-byte push even for a small value; the decoded text is the same for the shorter
    // form, and DocumentedExamples checks the bytes.
    forms.push_back({"push 1", [] { ia32PushI(1); }});
    forms.push_back({"ret", [] { ia32Ret(); }});
    expectForms(forms);
}

#if defined(__i386__)
// ---- the emitted code run by the processor (32-bit build) -----------------

// A page written, then made executable: never both at once.
struct CodePage {
    // A failed mapping gives MAP_FAILED, not null; the test checks for it before anything is
    // emitted.
    uint8_t* page = static_cast<uint8_t*>(
        mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ~CodePage() { munmap(page, 4096); }
    // Returns void because the ASSERT macros leave the function with a plain return. If the page
    // cannot be made executable, the code is not called.
    void run()
    {
        ASSERT_EQ(mprotect(page, 4096, PROT_READ | PROT_EXEC), 0);
        reinterpret_cast<void (*)()>(page)();
        // Makes the page writable again, so the next program can be emitted into it.
        ASSERT_EQ(mprotect(page, 4096, PROT_READ | PROT_WRITE), 0);
    }
};

// Inputs and results of the programs. The address is fixed for the whole run, so it can be built
// into the emitted code.
uint32_t cell[4];
// Serves as a table of words for the indexed load and as a map of bits for the bit test.
const uint32_t table[4] = {11, 22, 33, 44};
uint32_t called[2];

// With cdecl the arguments are pushed from last to first and the caller removes them. The
// attribute states what the emitted call depends on.
void __attribute__((cdecl)) hostRoutine(uint32_t a, uint32_t b)
{
    called[0] = a;
    called[1] = b;
}

uint32_t addr(const void* p) { return low32(p); }

// Each program leaves its result in cell[0] (and cell[1]); the callee-saved
// registers it uses are pushed and popped around it.
TEST(Ia32EmitterRun, EmittedCodeComputesWhatItSays)
{
    CodePage code;
    ASSERT_NE(code.page, MAP_FAILED);
    const struct {
        const char* what;
        std::function<void()> body;
        // Stored in cell[0] and cell[1] before the run; out0 and out1 are what must be there
        // afterwards. In the first program 0x20 + 0xFFFFFFF0 wraps around to 0x10.
        uint32_t in0, in1;
        uint32_t out0, out1;
    } programs[] = {
        {"in-place add and inc", [] { ia32AluMI(ALU_ADD, addr(&cell[0]), 0xFFFFFFF0); ia32IncM(addr(&cell[1])); },
         0x20, 7, 0x10, 8},
        {"signed divide of the remainder", [] {
             ia32MovRM(EAX, addr(&cell[0]));
             ia32MovRM(ECX, addr(&cell[1]));
             // Spreads the sign of eax through edx and so must come after eax is loaded; idiv
             // divides the 64-bit pair. Division truncates toward zero: -7 / 2 is -3, remainder
             // -1.
             ia32Cdq();
             ia32UnaryR(UNARY_IDIV, ECX);
             ia32MovMR(addr(&cell[0]), EAX);
             ia32MovMR(addr(&cell[1]), EDX);
         }, uint32_t(-7), 2, uint32_t(-3), uint32_t(-1)},
        {"unsigned multiply, high word in edx", [] {
             ia32MovRM(EAX, addr(&cell[0]));
             // 0x80000000 * 6 = 0x300000000, which leaves 0 in eax and 3 in edx.
             ia32UnaryM(UNARY_MUL, addr(&cell[1]));
             ia32MovMR(addr(&cell[0]), EAX);
             ia32MovMR(addr(&cell[1]), EDX);
         }, 0x80000000, 6, 0, 3},
        {"indexed table load", [] {
             // The C++ caller expects ebx unchanged, so it is saved here and restored before the
             // ret that the loop appends.
             ia32PushR(EBX);
             ia32MovRI(EDX, addr(table));
             ia32MovRM(EBX, addr(&cell[0]));
             // Index 2 with scale 4 reads table[2], which is 33.
             ia32MovRIndexed(EAX, EDX, EBX, 2);
             ia32MovMR(addr(&cell[0]), EAX);
             ia32PopR(EBX);
         }, 2, 0, 33, 0},
        {"shift by cl, sign-extend a byte", [] {
             ia32MovRM(EAX, addr(&cell[0]));
             ia32MovRM(ECX, addr(&cell[1]));
             // The processor uses the low five bits of cl, so 0x84 shifts by 4. The copied sign
             // bits turn 0x80000000 into 0xF8000000.
             ia32ShiftRCl(SHIFT_SAR, EAX);
             ia32MovMR(addr(&cell[0]), EAX);
             ia32MovsxM8(EAX, addr(&cell[1]));
             ia32MovMR(addr(&cell[1]), EAX);
         }, 0x80000000, 0x84, 0xF8000000, 0xFFFFFF84},
        {"setl and sbb of an unsigned compare", [] {
             ia32MovRM(EAX, addr(&cell[0]));
             ia32AluRM(ALU_CMP, EAX, addr(&cell[1]));
             ia32Setcc(COND_L, EAX);
             // setl writes al alone; the upper bits still hold part of the loaded value and have
             // to be cleared.
             ia32AluRI(ALU_AND, EAX, 0xFF);
             ia32MovRM(ECX, addr(&cell[0]));
             // The and above changed the flags, so the comparison is made again for the unsigned
             // result.
             ia32AluRM(ALU_CMP, ECX, addr(&cell[1]));
             // Subtracting a register from itself with borrow gives -1 if the carry is set and 0
             // if not; the neg then makes it 1 or 0. As unsigned numbers 0xFFFFFFFF is not below
             // 1, so the result is 0, while the signed setl gives 1.
             ia32AluRR(ALU_SBB, ECX, ECX);
             ia32UnaryR(UNARY_NEG, ECX);
             ia32MovMR(addr(&cell[0]), EAX);
             ia32MovMR(addr(&cell[1]), ECX);
         }, uint32_t(-1), 1, 1, 0},
        {"a skipped division (je over it, patched)", [] {
             ia32MovRM(ECX, addr(&cell[1]));
             ia32AluRI(ALU_CMP, ECX, 0);
             uint8_t* skip = ia32Jcc8(COND_E, 0);
             ia32MovRM(EAX, addr(&cell[0]));
             // The unsigned division takes edx as the upper half of the dividend, so it has to be
             // zero.
             ia32AluRR(ALU_XOR, EDX, EDX);
             ia32UnaryR(UNARY_DIV, ECX);
             ia32MovMR(addr(&cell[0]), EAX);
             // The target is the position after the store. With a divisor of 0 the jump is taken,
             // no division fault occurs, and cell[0] keeps its 100.
             ia32PatchRel8(skip);
         }, 100, 0, 100, 0},
        {"a halfword stored through a base register, a bit of a map tested", [] {
             ia32MovRI(EDX, addr(&cell[0]));
             ia32MovRM(EAX, addr(&cell[1]));
             // Replaces only the lower half: 0x12340000 becomes 0x12348001. Loading that halfword
             // with its sign then gives 0xFFFF8001.
             ia32MovB16R(EDX, EAX);
             ia32MovsxRB16(ECX, EDX);
             ia32MovRI(EAX, 33);
             // A bit number from a register may reach past the addressed word: 33 means bit 1 of
             // the next one. It is set in 22 (binary 10110), so the carry is set and the sbb
             // yields 0xFFFFFFFF.
             ia32BtMR(addr(table), EAX);   // bit 1 of table[1] = 22
             ia32AluRR(ALU_SBB, EAX, EAX);
             ia32MovMR(addr(&cell[1]), EAX);
             ia32MovMR(addr(&cell[0]), ECX);
         }, 0x12340000, 0x8001, 0xFFFF8001, 0xFFFFFFFF},
        {"a cdecl call with pushed arguments", [] {
             // The second parameter is pushed first, so hostRoutine receives cell[0] as a and
             // 0x1234 as b.
             ia32PushI(0x1234);
             ia32PushM(addr(&cell[0]));
             ia32Call(addr(reinterpret_cast<const void*>(hostRoutine)));
             // Removes the two pushed arguments. Without this the final ret would take one of them
             // as its return address.
             ia32AluRI(ALU_ADD, ESP, 8);
             ia32MovMI(addr(&cell[1]), 0x55);
             // Changes the lower half of cell[0] and leaves the upper: 0xABCD0000 becomes
             // 0xABCDBEEF. It follows the push, so the routine still saw the old value.
             ia32MovM16I(addr(&cell[0]), 0xBEEF);
         }, 0xABCD0000, 0, 0xABCDBEEF, 0x55},
    };
    for (const auto& p : programs) {
        // The page is writable at this point: it was mapped that way, and run() restores it
        // afterwards.
        ia32SetOutput(code.page);
        p.body();
        // The bodies do not end with a return of their own, so it is added here for all of them.
        ia32Ret();
        cell[0] = p.in0;
        cell[1] = p.in1;
        code.run();
        EXPECT_EQ(cell[0], p.out0) << p.what;
        EXPECT_EQ(cell[1], p.out1) << p.what;
    }
    // Filled in by hostRoutine during the last program; together the two values confirm the order
    // of the arguments.
    EXPECT_EQ(called[0], 0xABCD0000u);
    EXPECT_EQ(called[1], 0x1234u);
}
#endif

}  // namespace
