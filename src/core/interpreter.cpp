// The interpreter backend: fetching, the run loops, the completion of taken
// branches, pause and trace.
#include "core/interpreter.h"

#include "core/disassembler.h"
#include "core/emu_config.h"
#include "core/interpreter_internal.h"
#include "platform/messages.h"
#include "plugins/plugins.h"

int inDelaySlot = 0;
int blockEnded = 0;
uint32_t branchTarget = 0;
bool intBranchPending = false;
uint32_t intPendingTarget = 0;
uint32_t intPendingPc = 0;
IntLateLoad intLateLoad = {};
uint32_t intResetCount = 0;

namespace {

uint32_t traceLeft = 0;
// run and runBlock calls on the host stack: the built-in BIOS runs guest
// routines from inside instructions.
int runDepth = 0;

struct BranchState {
    int inDelaySlot;
    int blockEnded;
    uint32_t branchTarget;
    bool branchPending;
    uint32_t pendingTarget;
    uint32_t pendingPc;
    IntLateLoad lateLoad;
};

BranchState saveBranchState()
{
    return {inDelaySlot, blockEnded, branchTarget, intBranchPending, intPendingTarget, intPendingPc, intLateLoad};
}

void restoreBranchState(const BranchState& s)
{
    inDelaySlot = s.inDelaySlot;
    blockEnded = s.blockEnded;
    branchTarget = s.branchTarget;
    intBranchPending = s.branchPending;
    intPendingTarget = s.pendingTarget;
    intPendingPc = s.pendingPc;
    intLateLoad = s.lateLoad;
}

// A run nested in another (a guest routine run by the built-in BIOS from an
// exception or a hook) starts from a clean branch state and gives the outer
// one back when it ends, unless the machine was reset meanwhile.
struct RunEntry {
    BranchState outer;
    uint32_t resets;
};

RunEntry enterRun()
{
    const RunEntry entry = {saveBranchState(), intResetCount};
    if (++runDepth > 1) restoreBranchState({});
    return entry;
}

void leaveRun(const RunEntry& entry)
{
    if (runDepth > 1 && entry.resets == intResetCount) restoreBranchState(entry.outer);
    --runDepth;
}

[[gnu::noinline]] void traceInstruction(uint32_t code, uint32_t pc)
{
    --traceLeft;
    consolePrintf("%s\n", disInstruction(code, pc));
}

// The fetches outside the run loop's own: delay slots and the target of a
// delayed load.
inline uint32_t fetch()
{
    const uint32_t pc = cpuState.pc;
    const uint8_t* p = intCodePointer(pc);
    cpuState.cycle++;
    if (!p) [[unlikely]] {
        // Runs as a no-op from the handler on.
        intFetchBusError(pc);
        cpuState.code = 0;
        return 0;
    }
    const uint32_t code = memLoad32(p);
    if (traceLeft) [[unlikely]]
        traceInstruction(code, pc);
    cpuState.code = code;
    cpuState.pc = pc + 4;
    return code;
}

bool mustLeaveRun(bool traced)
{
    return intBranchPending || runState == 0 || cpuShouldStop() || (traceLeft != 0) != traced;
}

// The run loop's steps: to the end of one block when `OneBlock`, else on
// through blocks until a pending branch, a pause, a stop or a change of
// tracing needs the caller; while traced, no further than the count. They
// keep pc in a register: within a block nothing but what ends it moves pc
// or runs other guest code, and cpuState gets it before every instruction
// runs. The cycle count is cpuState's own, since a DMA burst started by a
// store holds the CPU and moves it on.
template <bool Traced, bool OneBlock>
void runSteps()
{
    uint32_t pc = cpuState.pc;
    uint8_t* const* const pages = fetchPageTable;
    for (;;) {
        if constexpr (Traced) {
            if (!traceLeft) return;
        }
        const uint8_t* page = pages[pc >> 16];
        ++cpuState.cycle;
        if (page) [[likely]] {
            const uint32_t code = memLoad32(page + (pc & 0xFFFC));
            if constexpr (Traced) traceInstruction(code, pc);
            cpuState.code = code;
            cpuState.pc = pc += 4;
            intExecute(code);
        } else {
            intFetchBusError(pc);
        }
        if (blockEnded) {
            if (OneBlock || mustLeaveRun(Traced)) return;
            blockEnded = 0;
            pc = cpuState.pc;
        }
    }
}

void pause()
{
    gpuLib.GPUupdateLace();
    pumpWindowMessagesPaused();
}

// A pending branch that an exception or a state load moved pc away from
// is dropped.
void takePendingBranch()
{
    intBranchPending = false;
    if (cpuState.pc == intPendingPc) intTakeBranch(intPendingTarget);
}

// Runs up to and including the next taken branch or jump, and with
// `OneBlock` false on as far as runSteps goes. runState changes only where
// events are tested, which ends a block, so it is looked at between blocks.
template <bool OneBlock>
void runBlocks()
{
    blockEnded = 0;
    if (runState == 0) {
        pause();
        return;
    }
    if (intBranchPending) {
        takePendingBranch();
        return;
    }
    if (traceLeft) {
        runSteps<true, true>();
        if (blockEnded) return;
    }
    runSteps<false, OneBlock>();
}

void finishPendingBranches()
{
    while (intBranchPending && !cpuShouldStop()) takePendingBranch();
}

// Out of line, so that intTakeBranch's test of inDelaySlot stays one jump.
[[gnu::noinline]] void deferBranch(uint32_t target)
{
    // The instruction that branches has read its operands: a late load
    // becomes visible before its delay slot runs.
    intCommitLateLoad();
    intBranchPending = true;
    intPendingTarget = target;
    // pc as the branching instruction leaves it; when that instruction is
    // in a delay slot, intTakeBranch moves pc and this on to its target.
    intPendingPc = cpuState.pc;
    blockEnded = 1;
}

// The built-in BIOS takes its own system calls and interrupt work in place,
// leaving pc at ExceptPC + 4: the branch then goes on to its target. What
// it hands on (to the program's own vector, to an exit hook) runs next
// instead, as every exception does with a BIOS image.
bool tookInPlace() { return emuConfig.Hle && cpuState.pc == cpuState.cp0[CP0_EXCEPTPC] + 4; }

int init() { return 0; }

void reset()
{
    ++intResetCount;
    restoreBranchState({});
}

void run()
{
    const RunEntry entry = enterRun();
    while (!cpuShouldStop()) runBlocks<false>();
    leaveRun(entry);
}

void runBlock()
{
    if (cpuShouldStop()) return;
    const RunEntry entry = enterRun();
    do runBlocks<true>();
    while (!blockEnded && !cpuShouldStop());
    // A branch left waiting by this block completes in the same call.
    finishPendingBranches();
    leaveRun(entry);
}

void invalidate(uint32_t, uint32_t) {}

void shutdown() {}

}  // namespace

const CpuBackend interpreterBackend = {init, reset, run, runBlock, invalidate, shutdown};

void intStep()
{
    if (runState == 0) {
        pause();
        return;
    }
    intExecute(fetch());
}

void intTakeBranch(uint32_t target)
{
    if (inDelaySlot) {
        deferBranch(target);
        return;
    }
    blockEnded = 1;
    inDelaySlot = 1;
    branchTarget = target;
    // A no-op, the commonest delay slot, needs no look at the target.
    if (const uint32_t code = fetch()) {
        if (intIsDelayedLoad(code)) {
            intLoadDelayResolve((code >> 16) & 31, target);
            return;
        }
        intExecute(code);
    }
    inDelaySlot = 0;
    cpuState.pc = branchTarget;
    intPendingPc = branchTarget;
    // The last call, so that it is a jump.
    cpuTestEvents();
}

void intFetchBusError(uint32_t address)
{
    cpuState.pc = address;
    cpuException(0x18, inDelaySlot);
    intExceptionTaken();
}

void intExceptionTaken()
{
    blockEnded = 1;
    if (inDelaySlot && !tookInPlace()) branchTarget = cpuState.pc;
}

void intLoadDelayCheck(uint32_t reg, uint32_t target)
{
    branchTarget = target;
    intLoadDelayResolve(reg, target);
    finishPendingBranches();
}

void intCompleteBranch(uint32_t target)
{
    intTakeBranch(target);
    finishPendingBranches();
}

void intSetTrace(uint32_t count) { traceLeft = count; }
