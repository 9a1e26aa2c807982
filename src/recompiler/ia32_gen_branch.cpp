// Branches, jumps, SYSCALL and the hook instruction: each ends the block
// with its delay slot and a tail. Cycles are added before the event check
// and before a call that may run guest-visible work, as the interpreter
// counts an instruction before it runs. Only a taken branch tests events.
#include <algorithm>
#include <iterator>

#include "core/emu_config.h"
#include "core/interpreter.h"
#include "core/interpreter_internal.h"
#include "hlebios/hle.h"
#include "recompiler/ia32_gen.h"

namespace {

// Where a branch goes: a constant, or the run-time value in the target cell.
struct Target {
    bool cell;
    uint32_t address;
};

// Whatever moves pc itself: branches, jumps, SYSCALL and the hook. After a
// branch not taken such a word starts the next block; in the delay slot of
// a taken one the interpreter completes the branch.
bool endsBlock(uint32_t code)
{
    const uint32_t op = code >> 26;
    if (op == 0x00) {
        const uint32_t funct = code & 63;
        return funct == 0x08 || funct == 0x09 || funct == 0x0C;   // JR, JALR, SYSCALL
    }
    return (op >= 0x01 && op <= 0x07) || op == 0x3B;
}

// Coprocessor instructions may raise an exception, which in a delay slot
// has the delay flag and lets the branch go on only where the built-in BIOS
// takes it in place.
bool isCoprocessor(uint32_t code)
{
    const uint32_t op = code >> 26;
    return (op >= 0x10 && op <= 0x13) || (op >= 0x30 && op <= 0x33) || (op >= 0x38 && op <= 0x3B);
}

void pushTarget(Target target)
{
    if (target.cell) ia32PushM(ia32Addr(&recBranchTarget));
    else ia32PushI(target.address);
}

void storePc(Target target)
{
    if (target.cell) {
        ia32MovRM(EAX, ia32Addr(&recBranchTarget));
        ia32MovMR(ia32Field(cpuState.pc), EAX);
    } else {
        ia32MovMI(ia32Field(cpuState.pc), target.address);
    }
}

// The interpreter completes the branch whose delay slot, in cpuState.code,
// loads reg: the load's effect on the target's first instruction.
void loadDelayTail(uint32_t slot, uint32_t reg, Target target)
{
    ia32Flush();
    ia32MovMI(ia32Field(cpuState.code), slot);
    ia32MovMI(ia32Field(cpuState.pc), recCompile.pc);
    ia32SyncCycles();
    ia32PadArgs(8);
    pushTarget(target);
    ia32PushI(reg);
    ia32CallAndPop(ia32Routine(&intLoadDelayCheck), 8);
    ia32PopAndLookUp();
}

// The interpreter runs the delay slot (its fetch counts its cycle) and
// whatever it starts.
void interpreterSlotTail(Target target)
{
    ia32Flush();
    ia32MovMI(ia32Field(cpuState.pc), recCompile.pc - 4);
    ia32SyncCycles(ia32BlockCycles() - 1);
    ia32PadArgs(4);
    pushTarget(target);
    ia32CallAndPop(ia32Routine(&intCompleteBranch), 4);
    ia32PopAndLookUp();
}

// The delay slot of a taken branch, then the tail to target.
void takenPath(Target target)
{
    const uint32_t slot = recFetch(recCompile.pc);
    recCompile.pc += 4;
    if (intIsDelayedLoad(slot)) return loadDelayTail(slot, rtOf(slot), target);
    if (endsBlock(slot) || isCoprocessor(slot)) return interpreterSlotTail(target);
    ia32TranslateWord(slot);
    ia32Flush();
    storePc(target);
    ia32StoreCode();
    ia32SyncCycles();
    ia32Call(ia32Addr(ia32EventsStub));
    if (target.cell) ia32PopAndLookUp();
    else ia32PopAndGoOn(target.address);
}

// The delay slot of a branch not taken, then the tail to the word after it.
// A delay slot that branches itself starts the next block instead.
void notTakenPath()
{
    const uint32_t slotPc = recCompile.pc;
    const uint32_t slot = recFetch(slotPc);
    if (endsBlock(slot)) {
        ia32Flush();
        ia32LeaveTo(slotPc);
        return;
    }
    recCompile.pc += 4;
    ia32TranslateWord(slot);
    ia32Flush();
    ia32LeaveTo(recCompile.pc);
}

void singlePath(bool taken, uint32_t target)
{
    recCompile.branch = 1;
    if (taken) takenPath({false, target});
    else notTakenPath();
}

// Both paths behind a jcc to the taken one: the compile pc and the constant
// table are those of the branch for each.
void bothPaths(Ia32Cond takenIf, uint32_t target)
{
    recCompile.branch = 1;
    uint8_t* taken = ia32Jcc32(takenIf, 0);
    const uint32_t pc = recCompile.pc;
    RecConstant saved[32];
    std::copy(recConstants, recConstants + 32, saved);
    const uint32_t stackBytes = recCompile.stackBytes, synced = ia32Synced;
    notTakenPath();
    recCompile.pc = pc;
    recCompile.branch = 1;
    std::copy(saved, saved + 32, recConstants);
    recCompile.stackBytes = stackBytes;
    ia32Synced = synced;
    ia32PatchRel32(taken);
    takenPath({false, target});
    recCompile.pc = pc + 4;
}

uint32_t branchDestination(uint32_t code) { return recCompile.pc + (immSigned(code) << 2); }

// cmp dword [r], 0 (rs of the zero-compare branches).
void compareWithZero(uint32_t r) { ia32AluMI(ALU_CMP, ia32Gpr(r), 0); }

}  // namespace

void ia32Jump(uint32_t code)
{
    const uint32_t target = (recCompile.pc & 0xF0000000) | ((code & 0x03FFFFFF) << 2);
    if ((code >> 26) == 0x03) ia32SetConstant(RA, recCompile.pc + 4);
    singlePath(true, target);
}

void ia32JumpRegister(uint32_t code)
{
    const uint32_t s = rsOf(code), d = rdOf(code);
    const bool link = functOf(code) == 0x09;
    recCompile.branch = 1;
    if (ia32Known(s)) {
        const uint32_t target = ia32Value(s);
        if (link) ia32SetConstant(d, recCompile.pc + 4);
        takenPath({false, target});
        return;
    }
    ia32MovRM(EAX, ia32Gpr(s));
    ia32MovMR(ia32Addr(&recBranchTarget), EAX);
    if (link) ia32SetConstant(d, recCompile.pc + 4);
    takenPath({true, 0});
}

void ia32BranchEqual(uint32_t code)
{
    const uint32_t s = rsOf(code), t = rtOf(code);
    const bool equal = (code >> 26) == 0x04;
    const uint32_t target = branchDestination(code);
    if (s == t || (ia32Known(s) && ia32Known(t))) {
        const bool same = s == t || ia32Value(s) == ia32Value(t);
        return singlePath(same == equal, target);
    }
    if (ia32Known(s)) {
        ia32AluMI(ALU_CMP, ia32Gpr(t), ia32Value(s));
    } else if (ia32Known(t)) {
        ia32AluMI(ALU_CMP, ia32Gpr(s), ia32Value(t));
    } else {
        ia32MovRM(EAX, ia32Gpr(s));
        ia32AluRM(ALU_CMP, EAX, ia32Gpr(t));
    }
    bothPaths(equal ? COND_E : COND_NE, target);
}

void ia32BranchZero(uint32_t code)
{
    const uint32_t s = rsOf(code);
    const bool greater = (code >> 26) == 0x07;   // BGTZ, else BLEZ
    const uint32_t target = branchDestination(code);
    if (ia32Known(s)) {
        const int32_t v = int32_t(ia32Value(s));
        return singlePath(greater ? v > 0 : v <= 0, target);
    }
    compareWithZero(s);
    bothPaths(greater ? COND_G : COND_LE, target);
}

void ia32TranslateRegimm(uint32_t code)
{
    const uint32_t kind = rtOf(code), s = rsOf(code);
    if (kind != 0x00 && kind != 0x01 && kind != 0x10 && kind != 0x11) return;
    const bool geZero = kind & 1, link = kind & 0x10;
    const uint32_t target = branchDestination(code);
    // The link is written whether or not the branch is taken, after rs
    // has been read.
    if (ia32Known(s)) {
        const int32_t v = int32_t(ia32Value(s));
        if (link) ia32SetConstant(RA, recCompile.pc + 4);
        return singlePath(geZero ? v >= 0 : v < 0, target);
    }
    compareWithZero(s);
    if (link) ia32SetConstant(RA, recCompile.pc + 4);
    bothPaths(geZero ? COND_GE : COND_L, target);
}

void ia32Syscall(uint32_t)
{
    ia32Flush();
    ia32MovRI(EAX, recCompile.pc - 4);
    ia32MovMR(ia32Field(cpuState.pc), EAX);
    ia32StoreCode();
    ia32SyncCycles();
    ia32PadArgs(8);
    ia32PushI(0);   // never in a delay slot: the interpreter runs those
    ia32PushI(0x20);
    ia32CallAndPop(ia32Routine(&cpuException), 8);
    recCompile.branch = 2;
    ia32PopAndLookUp();
}

// The built-in BIOS is chosen at reset, which discards every block.
bool ia32IsHook(uint32_t code)
{
    const uint32_t n = code & 0xFFFF;
    return emuConfig.Hle && !(code & 0x03FF0000) && n < std::size(hleHooks) && hleHooks[n];
}

void ia32Hook(uint32_t code)
{
    const uint32_t n = code & 0xFFFF;
    ia32Flush();
    ia32StoreCode();
    ia32SyncCycles();
    ia32MovRI(EAX, ia32Routine(hleHooks[n]));
    ia32CallR(EAX);
    recCompile.branch = 2;
    ia32PopAndLookUp();
}
