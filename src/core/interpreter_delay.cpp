// The load delay, modelled where it can be seen: a load in the delay slot of
// a taken branch, against the first instruction at the branch target.
#include "core/interpreter.h"
#include "core/interpreter_internal.h"

namespace {

// What the target instruction makes of the load into register n.
enum class Seen {
    Normal,   // does not read n: the load completes first
    Old,      // reads n: it sees the value from before the load
    Drop,     // reads n and overwrites it: the load has no effect at all
};

constexpr Seen oldIf(bool reads) { return reads ? Seen::Old : Seen::Normal; }
constexpr Seen dropIf(bool writes, bool reads) { return reads ? (writes ? Seen::Drop : Seen::Old) : Seen::Normal; }

constexpr Seen special(uint32_t t, bool rs, bool rt, bool rd)
{
    switch (t & 63) {
    case 0x00: case 0x02: case 0x03:   // SLL, SRL, SRA
        return dropIf(rd, rt);
    case 0x04: case 0x06: case 0x07:   // SLLV, SRLV, SRAV
    case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27:
    case 0x2A: case 0x2B:
        return dropIf(rd, rs || rt);
    case 0x08: case 0x11: case 0x13:   // JR, MTHI, MTLO
        return oldIf(rs);
    case 0x09:   // JALR
        return dropIf(rd, rs);
    case 0x18: case 0x19: case 0x1A: case 0x1B:   // MULT, MULTU, DIV, DIVU
        return oldIf(rs || rt);
    default:
        return Seen::Normal;
    }
}

constexpr Seen classify(uint32_t t, uint32_t n)
{
    // A load into r0 leaves nothing to see but its bus read, which must happen.
    if (n == 0) return Seen::Normal;
    const bool rs = ((t >> 21) & 31) == n;
    const bool rt = ((t >> 16) & 31) == n;
    const bool rd = ((t >> 11) & 31) == n;
    switch (t >> 26) {
    case 0x00: return special(t, rs, rt, rd);
    case 0x01: {   // BLTZ, BGEZ, BLTZAL, BGEZAL all read rs
        const uint32_t kind = (t >> 16) & 31;
        return (kind == 0x00 || kind == 0x01 || kind == 0x10 || kind == 0x11) ? oldIf(rs) : Seen::Normal;
    }
    case 0x04: case 0x05:   // BEQ, BNE
        return oldIf(rs || rt);
    case 0x06: case 0x07:   // BLEZ, BGTZ
    case 0x32: case 0x3A:   // LWC2, SWC2
        return oldIf(rs);
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E:   // immediate arithmetic
    case 0x20: case 0x21: case 0x23: case 0x24: case 0x25:   // LB, LH, LW, LBU, LHU
        return dropIf(rt, rs);
    case 0x22: case 0x26:   // LWL, LWR merge into rt, taking the loaded value as it arrives
        return rt ? Seen::Normal : oldIf(rs);
    case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2E:   // stores
        return oldIf(rs || rt);
    case 0x12: {   // MFC2, CFC2, MTC2, CTC2
        const uint32_t kind = (t >> 21) & 31;
        const bool transfer = (t & 63) == 0 && (kind == 0 || kind == 2 || kind == 4 || kind == 6);
        return transfer ? oldIf(rt) : Seen::Normal;
    }
    default:
        return Seen::Normal;
    }
}

// The examples every reader of the rules above checks first.
static_assert(classify(0x00000000, 8) == Seen::Normal);   // NOP
static_assert(classify(0x01031021, 8) == Seen::Old);      // ADDU v0, t0, v1
static_assert(classify(0x25080001, 8) == Seen::Drop);     // ADDIU t0, t0, 1
static_assert(classify(0x25080001, 0) == Seen::Normal);

// The load, then on to the branch target, or to the guest's handler when
// the load raised an exception (which moved branchTarget there).
void runLoad(uint32_t target)
{
    branchTarget = target;
    inDelaySlot = 1;
    intExecute(cpuState.code);
    cpuState.pc = branchTarget;
}

}  // namespace

void intLoadDelayResolve(uint32_t reg, uint32_t target)
{
    const uint8_t* p = intCodePointer(target);
    switch (classify(p ? memLoad32(p) : 0, reg)) {
    case Seen::Normal:
        runLoad(target);
        inDelaySlot = 0;
        cpuTestEvents();
        break;
    case Seen::Old:
        intLoadDelayOld(reg, target);
        break;
    case Seen::Drop:
        // No bus read: the load never happens.
        cpuState.pc = target;
        inDelaySlot = 0;
        cpuTestEvents();
        break;
    }
}

void intLoadDelayOld(uint32_t reg, uint32_t target)
{
    const uint32_t old = cpuState.gpr[reg];
    runLoad(target);
    const uint32_t loaded = cpuState.gpr[reg];
    const uint32_t resets = intResetCount;
    cpuTestEvents();
    // An exception taken here (or a state loaded) goes elsewhere: the load
    // has completed and the target instruction does not run now.
    if (resets != intResetCount || cpuState.pc != target) {
        inDelaySlot = 0;
        return;
    }
    cpuState.gpr[reg] = old;
    intLateLoad = {true, reg, loaded};
    intStep();
    // Whatever the target wrote to the register, the load's value wins.
    intCommitLateLoad();
    inDelaySlot = 0;
}

void intCommitLateLoad()
{
    if (!intLateLoad.pending) return;
    cpuState.gpr[intLateLoad.reg] = intLateLoad.value;
    intLateLoad.pending = false;
}
