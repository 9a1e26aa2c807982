// The IA-32 code generator's entry points for the driver, the primary
// translator table and what every translation shares.
#include <algorithm>
#include <array>

#include "core/interpreter_internal.h"
#include "recompiler/ia32_gen.h"

// Emits nothing: the guest register's cell in memory stays stale until ia32Flush or a side exit
// writes the constant back. Writes to r0 are ignored.
void ia32SetConstant(uint32_t r, uint32_t v)
{
    if (r == 0) return;
    recConstants[r] = {1, v};
}

// Forgets the constant without writing it back, so it suits only a register whose memory is about
// to be overwritten, as in ia32Store.
void ia32Drop(uint32_t r)
{
    if (r != 0) recConstants[r].known = 0;
}

namespace {

// Leaves the table as it is, so a side exit can store the values while the path that stays goes on
// using them.
void writeBackConstants()
{
    for (uint32_t r = 1; r < 32; ++r) {
        if (ia32Known(r)) ia32MovMI(ia32Gpr(r), ia32Value(r));
    }
}

}  // namespace

// Afterwards memory holds the only copy of each register, as needed before a routine that reads or
// changes them there.
void ia32Flush()
{
    writeBackConstants();
    for (uint32_t r = 1; r < 32; ++r) recConstants[r].known = 0;
}

void ia32Load(Ia32Reg to, uint32_t r)
{
    if (ia32Known(r)) ia32MovRI(to, ia32Value(r));
    else ia32MovRM(to, ia32Gpr(r));
}

void ia32Store(uint32_t r, Ia32Reg from)
{
    if (r == 0) return;
    ia32Drop(r);
    ia32MovMR(ia32Gpr(r), from);
}

void ia32StoreValue(uint32_t m, uint32_t r)
{
    if (ia32Known(r)) {
        ia32MovMI(m, ia32Value(r));
    } else {
        ia32MovRM(EAX, ia32Gpr(r));
        ia32MovMR(m, EAX);
    }
}

// Comes before the pushes, with the same argBytes as the call after them, which works out the same
// pad again to remove or count it.
void ia32PadArgs(uint32_t argBytes)
{
    if (const uint32_t pad = ia32ArgPad(argBytes)) ia32AluRI(ALU_SUB, ESP, pad);
}

// The arguments stay on the stack and are counted in stackBytes; the block's tail pops them all
// with one add.
void ia32CallHost(uint32_t routine, uint32_t argBytes)
{
    ia32SyncCycles();
    ia32Call(routine);
    recCompile.stackBytes += argBytes + ia32ArgPad(argBytes);
}

// Pops at once and leaves stackBytes alone, so it can stand on a path that rejoins another. It
// adds no cycles: the caller sees to that.
void ia32CallAndPop(uint32_t routine, uint32_t argBytes)
{
    ia32Call(routine);
    if (const uint32_t bytes = argBytes + ia32ArgPad(argBytes)) ia32AluRI(ALU_ADD, ESP, bytes);
}

void ia32CallLibrary(uint32_t cell, uint32_t argBytes)
{
    ia32SyncCycles();
    ia32CallM(cell);
    // Only the pad is popped here, because the library routine removes its own arguments.
    if (const uint32_t pad = ia32ArgPad(argBytes)) ia32AluRI(ALU_ADD, ESP, pad);
}

void ia32JccTo(Ia32Cond cond, const uint8_t* target)
{
    // The displacement counts from the end of the six-byte jcc: from 0x1000 to 0x0F00 it is 0x0F00
    // - 0x1006 = -0x106. The jmp below has five bytes.
    ia32Jcc32(cond, int32_t(target - (ia32Output() + 6)));
}

void ia32JmpTo(const uint8_t* target) { ia32Jmp32(int32_t(target - (ia32Output() + 5))); }

// The compile pc is already past the word being translated, so that word is counted: start
// 0x80010000 and pc 0x8001000C give 3.
uint32_t ia32BlockCycles() { return (recCompile.pc - recCompile.start) / 4; }

namespace {

// The word last translated on the path being emitted: the interpreter
// leaves the last instruction it ran in cpuState.code.
uint32_t lastWord;

}  // namespace

void ia32StoreCode() { ia32MovMI(ia32Field(cpuState.code), lastWord); }

// Cycles of this block already added to cpuState.cycle on the path being emitted. It is
// compile-time state, so code that emits a side path must put it back for the other one.
uint32_t ia32Synced;

void ia32SyncCycles(uint32_t upTo)
{
    // With 3 synced, a call for 5 adds 2 and a second call for 5 adds nothing, so no cycle counts
    // twice.
    if (upTo <= ia32Synced) return;
    ia32AluMI(ALU_ADD, ia32Field(cpuState.cycle), upTo - ia32Synced);
    ia32Synced = upTo;
}

void ia32SyncCycles() { ia32SyncCycles(ia32BlockCycles()); }

// The caller writes the constants back first. pc is stored even though it is constant, because
// ia32PopAndGoOn compares the cell with it.
void ia32LeaveTo(uint32_t pc)
{
    ia32MovMI(ia32Field(cpuState.pc), pc);
    ia32StoreCode();
    ia32SyncCycles();
    ia32PopAndGoOn(pc);
}

void ia32LeaveBlock()
{
    ia32StoreCode();
    ia32SyncCycles();
    ia32PopAndLookUp();
}

void ia32LeaveIfCodeChanged()
{
    // In a delay slot the branch's tail is still to come, and leaving for the word after the slot
    // would lose the target.
    if (recCompile.branch) return;
    ia32MovzxM8(EAX, ia32Addr(&recCodeChanged));
    ia32TestRR(EAX, EAX);
    uint8_t* stay = ia32Jcc32(COND_E, 0);
    const uint32_t synced = ia32Synced;
    writeBackConstants();
    ia32LeaveTo(recCompile.pc);
    // The exit's add runs only when the exit is taken, so the staying path still owes those
    // cycles.
    ia32Synced = synced;
    ia32PatchRel32(stay);
}

namespace {

// One instruction by the interpreter's routine: non-zero when it moved pc,
// ran other guest code or discarded compiled code.
uint32_t runWord(uint32_t code)
{
    // Cleared first, so that a non-zero value afterwards comes from this instruction.
    blockEnded = 0;
    intExecute(code);
    return uint32_t(blockEnded) | recCodeChanged;
}

}  // namespace

void ia32Interpret(uint32_t code)
{
    ia32Flush();
    // The interpreter expects pc to be past the instruction it runs.
    ia32MovMI(ia32Field(cpuState.pc), recCompile.pc);
    ia32MovMI(ia32Field(cpuState.code), code);
    ia32PadArgs(4);
    ia32PushI(code);
    ia32CallHost(ia32Routine(&runWord), 4);
    ia32TestRR(EAX, EAX);
    uint8_t* stay = ia32Jcc32(COND_E, 0);
    // ia32CallHost has already synced the cycles, so this exit adds none and both paths agree on
    // the count.
    ia32LeaveBlock();
    ia32PatchRel32(stay);
}

// Interprets the word, which raises the exception, when (Status & mask) == raises. With mask
// 0x10000002 and raises 2, that is user mode with CU0 clear; a Status with both bits set gives
// 0x10000002 and passes.
void ia32RaiseIf(uint32_t mask, uint32_t raises, uint32_t code)
{
    ia32MovRM(EAX, ia32Field(cpuState.cp0[CP0_STATUS]));
    ia32AluRI(ALU_AND, EAX, mask);
    ia32AluRI(ALU_CMP, EAX, raises);
    uint8_t* usable = ia32Jcc32(COND_NE, 0);
    // The usable path jumps over the flush, the pushes and the cycle add, so the constants, stack
    // count and synced count must return to their values at the jump.
    RecConstant saved[32];
    std::copy(recConstants, recConstants + 32, saved);
    const uint32_t stackBytes = recCompile.stackBytes, synced = ia32Synced;
    ia32Interpret(code);
    std::copy(saved, saved + 32, recConstants);
    recCompile.stackBytes = stackBytes;
    ia32Synced = synced;
    ia32PatchRel32(usable);
}

namespace {

// COP1, COP3 and the coprocessor loads and stores nothing answers: with the
// coprocessor usable they do nothing.
template <uint32_t N>
void absentCoprocessor(uint32_t code)
{
    // N = 1 tests 0x20000000, N = 3 tests 0x80000000.
    ia32RaiseIf(0x10000000u << N, 0, code);
}

// The built-in BIOS's hook instruction shares its opcode with SWC3.
void hookOrSwc3(uint32_t code)
{
    if (ia32IsHook(code)) ia32Hook(code);
    else absentCoprocessor<3>(code);
}

// Indexed by the top six bits. An empty entry emits nothing, but the word still counts its cycle
// through the compile pc.
constexpr std::array<Ia32Translator, 64> kPrimary = [] {
    std::array<Ia32Translator, 64> t{};
    t[0x00] = ia32TranslateSpecial;
    t[0x01] = ia32TranslateRegimm;
    t[0x02] = ia32Jump;
    t[0x03] = ia32Jump;
    t[0x04] = ia32BranchEqual;
    t[0x05] = ia32BranchEqual;
    t[0x06] = ia32BranchZero;
    t[0x07] = ia32BranchZero;
    for (uint32_t op = 0x08; op <= 0x0E; ++op) t[op] = ia32AluImmediate;
    t[0x0F] = ia32Lui;
    t[0x10] = ia32TranslateCop0;
    t[0x11] = absentCoprocessor<1>;
    t[0x12] = ia32TranslateCop2;
    t[0x13] = absentCoprocessor<3>;
    t[0x20] = ia32Load8;
    t[0x21] = ia32Load16;
    t[0x22] = ia32LoadLeftRight;
    t[0x23] = ia32Load32;
    t[0x24] = ia32Load8;
    t[0x25] = ia32Load16;
    t[0x26] = ia32LoadLeftRight;
    t[0x28] = ia32Store8;
    t[0x29] = ia32Store16;
    t[0x2A] = ia32StoreLeftRight;
    t[0x2B] = ia32Store32;
    t[0x2E] = ia32StoreLeftRight;
    t[0x30] = absentCoprocessor<0>;
    t[0x31] = absentCoprocessor<1>;
    t[0x32] = ia32TranslateLwc2;
    t[0x33] = absentCoprocessor<3>;
    t[0x38] = absentCoprocessor<0>;
    t[0x39] = absentCoprocessor<1>;
    t[0x3A] = ia32TranslateSwc2;
    t[0x3B] = hookOrSwc3;
    return t;
}();

constexpr std::array<Ia32Translator, 64> kSpecial = [] {
    std::array<Ia32Translator, 64> t{};
    t[0x00] = ia32Shift;
    t[0x02] = ia32Shift;
    t[0x03] = ia32Shift;
    t[0x04] = ia32ShiftVariable;
    t[0x06] = ia32ShiftVariable;
    t[0x07] = ia32ShiftVariable;
    t[0x08] = ia32JumpRegister;
    t[0x09] = ia32JumpRegister;
    t[0x0C] = ia32Syscall;
    for (uint32_t f = 0x10; f <= 0x13; ++f) t[f] = ia32MoveHiLo;
    t[0x18] = ia32Multiply;
    t[0x19] = ia32Multiply;
    t[0x1A] = ia32Divide;
    t[0x1B] = ia32Divide;
    for (uint32_t f = 0x20; f <= 0x27; ++f) t[f] = ia32AluRegister;
    t[0x2A] = ia32AluRegister;
    t[0x2B] = ia32AluRegister;
    return t;
}();

// Emission goes through the emitter's own pointer; the driver's follows it.
struct Emitting {
    // The entry points for the driver make one of these; inner translators must not, since the
    // driver's pointer is stale until the destructor runs.
    Emitting() { ia32SetOutput(recOut, recWriteDelta); }
    ~Emitting() { recOut = ia32Output(); }
};

}  // namespace

int recGenInit() { return 0; }

void recGenReset()
{
    const Emitting emitting;
    // Block tails jump to these stubs by address, so they must exist before a block is translated.
    ia32EmitStubs();
}

void recGenBlockStart() { ia32Synced = 0; }

void ia32TranslateSpecial(uint32_t code)
{
    if (const Ia32Translator t = kSpecial[functOf(code)]) t(code);
}

void ia32TranslateWord(uint32_t code)
{
    // Set before the translator runs, since an exit it emits may store this word. Delay slots come
    // through here too, so a branch's tail stores the slot's word.
    lastWord = code;
    if (const Ia32Translator t = kPrimary[code >> 26]) t(code);
}

void recGenTranslate(uint32_t code)
{
    const Emitting emitting;
    ia32TranslateWord(code);
}

void recGenLengthTail()
{
    const Emitting emitting;
    ia32Flush();
    // The compile pc is the first word not translated, where the next block starts.
    ia32LeaveTo(recCompile.pc);
}

void recGenExecute(uint32_t entry) { reinterpret_cast<void (*)(uint32_t)>(ia32EnterStub)(entry); }
