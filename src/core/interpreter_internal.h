// What the interpreter's files share: the routine tables, the state of the
// branch being completed and the steps that execute instructions.
#pragma once

#include <array>
#include <cstdint>

#include "bus/memory.h"
#include "core/cpu.h"

// An instruction routine; it decodes its fields from the word it is given
// (the same word as cpuState.code).
using IntRoutine = void (*)(uint32_t code);

// The primary table (by bits 31-26) followed by the SPECIAL table (by bits
// 5-0), so that SPECIAL words cost no second lookup: slot 0 is not used.
extern const std::array<IntRoutine, 128> intDispatchTable;

// Runs one instruction. The word 0 (a no-op, which fills many delay slots)
// skips the dispatch.
inline void intExecute(uint32_t code)
{
    if (const uint32_t op = code >> 26)
        intDispatchTable[op](code);
    else if (code != 0)
        intDispatchTable[64 + (code & 63)](code);
}

// Host bytes of the instruction word at a guest address through the fetch
// page table, or null where no code can be fetched. The low two bits of the
// address play no part, so that a fetch never reads past its page.
inline const uint8_t* intCodePointer(uint32_t address)
{
    const uint8_t* page = fetchPageTable[address >> 16];
    return page ? page + (address & 0xFFFC) : nullptr;
}

// A fetch from where no code can be: the instruction bus error, with
// ExceptPC at the address (at the branch for a delay slot). Leaves pc at the
// handler and ends the block.
void intFetchBusError(uint32_t address);

// 1 while a taken branch's delay-slot instruction runs, and while the
// instruction at the target of a delayed load runs within the branch.
extern int inDelaySlot;
// Set to 1 by every taken branch or jump, by hooks and by exceptions the
// instructions raise: whatever moves pc or runs other guest code ends the
// block.
extern int blockEnded;
// Target of the branch being completed.
extern uint32_t branchTarget;

// A branch or jump taken while inDelaySlot is 1 (its own stream is not
// finished) waits here until the run loop completes it, so that chains of
// such branches never nest on the host stack.
extern bool intBranchPending;
extern uint32_t intPendingTarget;
// Where pc must stand when the pending branch is completed.
extern uint32_t intPendingPc;

// A load whose value the instruction at the branch target must not see yet:
// it is written back once that instruction has read its operands.
struct IntLateLoad {
    bool pending;
    uint32_t reg;
    uint32_t value;
};
extern IntLateLoad intLateLoad;

// Bumped by every backend reset (a state load among others): a sequence
// that sees it change leaves the new state alone.
extern uint32_t intResetCount;

// Completes a taken branch: the delay slot, then the target; in a delay
// slot, leaves it pending.
void intTakeBranch(uint32_t target);
// One instruction at pc, with the pause check.
void intStep();
// Whether a delay-slot word loads a general register (and so needs the
// look at the branch target): LB, LH, LWL, LW, LBU, LHU, LWR, MFC0, CFC0,
// MFC2, CFC2. LWC2 loads a GTE register, which nothing at the target can
// see early.
inline bool intIsDelayedLoad(uint32_t code)
{
    const uint32_t op = code >> 26;
    const bool rs0or2 = (((code >> 21) & 31) & ~2u) == 0;
    if (op >= 0x20 && op <= 0x26) return true;
    if (op == 0x10) return rs0or2;
    if (op == 0x12) return (code & 63) == 0 && rs0or2;
    return false;
}
// Completes a branch to `target` whose delay-slot load into `reg` is in
// cpuState.code; a branch taken at the target is left pending.
void intLoadDelayResolve(uint32_t reg, uint32_t target);
void intLoadDelayOld(uint32_t reg, uint32_t target);
// Writes back a late load that is still waiting.
void intCommitLateLoad();

// After an exception raised by the instruction in a delay slot: unless the
// built-in BIOS took it in place, the handler it went to and not the branch
// target comes next.
void intExceptionTaken();
