// Coprocessor 0 and the geometry engine (coprocessor 2): plain moves
// inline, the rest through the interpreter's and the engine's routines,
// which read the instruction from cpuState.code and the registers from
// CpuState (so the constant table is written back first).
#include <array>

#include "core/gte.h"
#include "core/interpreter.h"
#include "recompiler/ia32_gen.h"

namespace {

// A routine that reads the instruction word and the guest registers.
void callWithCode(uint32_t code, uint32_t routine)
{
    ia32Flush();
    ia32MovMI(ia32Field(cpuState.code), code);
    ia32SyncCycles();
    ia32Call(routine);
}

void moveFromCop0(uint32_t code)
{
    const uint32_t t = rtOf(code);
    if (t == 0) return;
    ia32MovRM(EAX, ia32Field(cpuState.cp0[rdOf(code)]));
    ia32Store(t, EAX);
}

// Status and Cause writes have effects (cache isolation, a software
// interrupt): the interpreter's routine makes them.
void moveToCop0(uint32_t code)
{
    const uint32_t d = rdOf(code);
    if (d == CP0_STATUS || d == CP0_CAUSE) ia32Interpret(code);
    else ia32StoreValue(ia32Field(cpuState.cp0[d]), rtOf(code));
}

void returnFromException(uint32_t)
{
    const uint32_t status = ia32Field(cpuState.cp0[CP0_STATUS]);
    ia32MovRM(EAX, status);
    ia32MovRR(ECX, EAX);
    ia32AluRI(ALU_AND, EAX, 0xFFFFFFF0);
    ia32AluRI(ALU_AND, ECX, 0x3C);
    ia32ShiftRI(SHIFT_SHR, ECX, 2);
    ia32AluRR(ALU_OR, EAX, ECX);
    ia32MovMR(status, EAX);
}

constexpr std::array<Ia32Translator, 32> kCop0 = [] {
    std::array<Ia32Translator, 32> t{};
    t[0x00] = moveFromCop0;
    t[0x02] = moveFromCop0;
    t[0x04] = moveToCop0;
    t[0x06] = moveToCop0;
    t[0x10] = returnFromException;
    return t;
}();

constexpr uint32_t CU2 = 0x40000000;

using GteRoutine = void (*)();

// The engine's own moves: its registers read and write with their rules
// (extension, the FIFO, IRGB, LZCS, FLAG), which stay in one place.
constexpr std::array<GteRoutine, 32> kMoves = [] {
    std::array<GteRoutine, 32> t{};
    t[0x00] = gteMFC2;
    t[0x02] = gteCFC2;
    t[0x04] = gteMTC2;
    t[0x06] = gteCTC2;
    return t;
}();


}  // namespace

// User mode needs CU0, except to read registers 16-31.
void ia32TranslateCop0(uint32_t code)
{
    if (!(rsOf(code) == 0 && rdOf(code) >= 16)) ia32RaiseIf(0x10000002, 0x2, code);
    if (const Ia32Translator t = kCop0[rsOf(code)]) t(code);
}

// Every command gets its word in cpuState.code: the engine reads its shift
// and saturation bits there.
void ia32TranslateCop2(uint32_t code)
{
    ia32RaiseIf(CU2, 0, code);
    const uint32_t funct = functOf(code);
    const GteRoutine r = funct == 0 ? kMoves[rsOf(code)] : kGteCommands[funct];
    if (r && r != gteNoCommand) callWithCode(code, ia32Routine(r));
}

void ia32TranslateLwc2(uint32_t code)
{
    ia32RaiseIf(CU2, 0, code);
    callWithCode(code, ia32Routine(&gteLWC2));
}

void ia32TranslateSwc2(uint32_t code)
{
    ia32RaiseIf(CU2, 0, code);
    callWithCode(code, ia32Routine(&gteSWC2));
    ia32LeaveIfCodeChanged();
}
