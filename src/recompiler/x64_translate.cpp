// The x86-64 code generator. Guest registers live in cpuState, addressed
// from rbx, and within a block in host registers; the arithmetic, logic,
// shifts, multiplies and divisions, moves of hi and lo, the plain loads and
// stores, the moves of coprocessor 0, the geometry engine's moves, loads,
// stores and commands (through its own routines), and the branches and
// jumps are translated inline. A block's end compares the cycle count with
// cpuCheckCycle once and, while nothing is due, jumps straight into the
// next block (linked once it is compiled); otherwise it goes through the
// driver, with the event test after a taken branch. Every other
// instruction runs the interpreter's own routine from the block; a taken
// branch whose delay slot is a load, a coprocessor's instruction or one of
// those completes through the interpreter's branch routines (load delay,
// delay-slot exceptions), and a branch in a delay slot hands the whole
// branch to the interpreter, so both backends behave the same.
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "bus/io.h"
#include "bus/memory.h"
#include "bus/timers.h"
#include "core/emu_config.h"
#include "core/cpu.h"
#include "core/cpu_fields.h"
#include "core/gte.h"
#include "core/interpreter.h"
#include "core/interpreter_internal.h"
#include "recompiler/rec_code_map.h"
#include "recompiler/rec_driver.h"
#include "recompiler/rec_links.h"
#include "recompiler/x64_emit.h"

namespace {

// rbx points this far into cpuState, so that every general register and
// hi and lo are one byte away.
constexpr int32_t kBase = 0x80;
constexpr int32_t field(size_t offset) { return int32_t(offset) - kBase; }
constexpr int32_t gpr(uint32_t r) { return field(offsetof(CpuState, gpr) + 4 * r); }
constexpr int32_t kLo = field(offsetof(CpuState, lo));
constexpr int32_t kHi = field(offsetof(CpuState, hi));
constexpr int32_t kPc = field(offsetof(CpuState, pc));
constexpr int32_t kCode = field(offsetof(CpuState, code));
constexpr int32_t kCycle = field(offsetof(CpuState, cycle));
constexpr int32_t kPending = field(offsetof(CpuState, pending));

// Where control enters and leaves generated code; where a block path that
// stored pc goes on through the driver (the taken branches' with the event
// test first); where a register jump finds its block.
const uint8_t* enterStub = nullptr;
const uint8_t* leaveStub = nullptr;
const uint8_t* takenStub = nullptr;
const uint8_t* nextStub = nullptr;
const uint8_t* plainStub = nullptr;
const uint8_t* lookupStub = nullptr;
// Cycles of this block path already added to cpuState.cycle.
uint32_t synced = 0;
// A block that loops to its own start also counts cycles in r13d (which
// only register jumps use otherwise, and such a block has none), stored to
// cpuState.cycle at every count, so that the rounds do not wait on memory.
bool cycleInRegister = false;
constexpr X64Reg kCycleReg = R13;
// Whether the data the block ends' check and lookup and the inline memory
// paths read is within reach of 32-bit addresses.
bool inlineChecks = false;
bool inlineMemory = false;
// Whether RAM is below 2 GB, where its address goes into the code.
bool directRam = false;

// ---- Host routines called from generated code ----

uint32_t read8s(uint32_t a) { return uint32_t(int32_t(int8_t(memRead8(a)))); }
uint32_t read8u(uint32_t a) { return memRead8(a); }
uint32_t read16s(uint32_t a) { return uint32_t(int32_t(int16_t(memRead16(a)))); }
uint32_t read16u(uint32_t a) { return memRead16(a); }
uint32_t read32(uint32_t a) { return memRead32(a); }
// A loop whose rounds all do the same polls (see startLoop): the bus path
// of its loads marks the round when the load found anything but the
// scratchpad, the interrupt registers or the DMA registers, which change
// only at the events and stores the check comes before.
bool pollLoop = false;
uint8_t pollMoved = 0;

// The I/O block's page holds the scratchpad below its registers: plain
// memory to the bus.
constexpr uint32_t kScratchpadBytes = 0x1000;

bool steadyIo(uint32_t a)
{
    const uint32_t page = a >> 16, offset = a & 0xFFFF;
    if (page != 0x1F80 && page != 0x9F80 && page != 0xBF80) return false;
    return offset < kScratchpadBytes || (offset >= IO_ISTAT && offset < IO_IMASK + 4) || (offset >= ioMadr(0) && offset < IO_DICR + 12);
}

template <uint32_t (*Read)(uint32_t)>
uint32_t polled(uint32_t a)
{
    if (!steadyIo(a)) pollMoved = 1;
    return Read(a);
}

// A narrow store puts the whole register on the bus, as the CPU does.
// Writes to devices may raise interrupts or start transfers: the next block
// end looks.
void write8(uint32_t a, uint32_t v)
{
    memStoreByte(a, v);
    cpuCheckSoon();
}
void write16(uint32_t a, uint32_t v)
{
    memStoreHalf(a, v);
    cpuCheckSoon();
}
void write32(uint32_t a, uint32_t v)
{
    memWrite32(a, v);
    cpuCheckSoon();
}

// One instruction by the interpreter's routine; non-zero when the block
// must end (the instruction moved pc, or code changed).
uint32_t interpret(uint32_t code)
{
    blockEnded = 0;
    intExecute(code);
    cpuCheckSoon();
    return uint32_t(blockEnded) | recCodeChanged;
}

// The interpreter from pc through its next taken branch.
void interpretBranch() { interpreterBackend.runBlock(); }

// A block path that stored pc and code ends here when the check is due or
// its link is not made yet (`field`, the rel32 of its jump; null for paths
// that never link): the event test for a taken branch, then the next
// block's entry, or 0 to return to the execute loop. The jump is linked to
// that block when the path's target still is the pc to run.
uint32_t checkpoint(uint8_t* field, bool events)
{
    const uint32_t target = cpuState.pc;
    if (events) cpuTestEvents();
    const uint32_t entry = recNextBlock();
    recPlanCheck();
    if (entry && field && cpuState.pc == target) recLink(field, entry);
    return entry;
}
uint32_t checkpointTaken(uint8_t* field) { return checkpoint(field, true); }
uint32_t checkpointPlain(uint8_t* field) { return checkpoint(field, false); }

// ---- Kinds of instructions ----

enum class Kind { Inline, Load, Store, Branch, Coprocessor, Routine, Interpreter };

Kind kindOf(uint32_t c)
{
    const uint32_t op = c >> 26;
    switch (op) {
    case 0x00:
        switch (c & 63) {
        case 0x00: case 0x02: case 0x03: case 0x04: case 0x06: case 0x07:
        case 0x10: case 0x11: case 0x12: case 0x13: case 0x18: case 0x19: case 0x1A: case 0x1B:
        case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27: case 0x2A: case 0x2B:
            return Kind::Inline;
        case 0x08: case 0x09:
            return Kind::Branch;
        default:   // SYSCALL, BREAK, undefined codes
            return Kind::Routine;
        }
    case 0x01: {
        const uint32_t rt = rtOf(c);
        return (rt == 0x00 || rt == 0x01 || rt == 0x10 || rt == 0x11) ? Kind::Branch : Kind::Interpreter;
    }
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07:
        return Kind::Branch;
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F:
        return Kind::Inline;
    case 0x20: case 0x21: case 0x23: case 0x24: case 0x25:
        return Kind::Load;
    case 0x28: case 0x29: case 0x2B:
        return Kind::Store;
    case 0x10: case 0x12: case 0x32: case 0x3A:
        return Kind::Coprocessor;
    default:   // COP1, COP3, LWL/LWR/SWL/SWR, the absent coprocessors' loads and stores, hooks
        return Kind::Routine;
    }
}

// ---- Guest registers in host registers ----
//
// Within a block, guest registers live in host registers from their first
// use: loaded then, written back when dirty before every exit and every
// call that reads or changes cpuState's registers (the interpreter's
// routines), and before the bus is called (which keeps the host registers).
// Every block starts with none cached, so linked blocks agree on nothing
// but cpuState. The caller-saved ones are kept across calls on the stack.

constexpr X64Reg kCacheRegs[] = {RBP, R14, R15, R8, R9, R10, R11};
constexpr int kCacheCount = int(sizeof kCacheRegs / sizeof kCacheRegs[0]);
constexpr int kFirstCallerSaved = 3;

struct RegCache {
    int8_t slotOf[32];            // guest register -> slot, -1 when not cached
    int8_t guestIn[kCacheCount];  // slot -> guest register, -1 when free
    bool dirty[kCacheCount];
    uint32_t used[kCacheCount];   // when the slot was last used, for eviction
    uint32_t clock;
};
RegCache cache;

void cacheClear()
{
    for (int8_t& s : cache.slotOf) s = -1;
    for (int i = 0; i < kCacheCount; i++) {
        cache.guestIn[i] = -1;
        cache.dirty[i] = false;
        cache.used[i] = 0;
    }
    cache.clock = 0;
}

void writeBack(int slot)
{
    x64Store(gpr(uint32_t(cache.guestIn[slot])), kCacheRegs[slot]);
}

// Stores every dirty register; with `clean`, they count as clean from here.
void writeBackAll(bool clean)
{
    for (int i = 0; i < kCacheCount; i++) {
        if (cache.guestIn[i] < 0 || !cache.dirty[i]) continue;
        writeBack(i);
        if (clean) cache.dirty[i] = false;
    }
}

void forgetAll()
{
    for (int i = 0; i < kCacheCount; i++) {
        if (cache.guestIn[i] >= 0) cache.slotOf[cache.guestIn[i]] = -1;
        cache.guestIn[i] = -1;
        cache.dirty[i] = false;
    }
}

// The slot of guest register r (not 0), loaded from cpuState unless it is
// about to be written whole.
int slotFor(uint32_t r, bool load)
{
    int slot = cache.slotOf[r];
    if (slot < 0) {
        for (int i = 0; i < kCacheCount && slot < 0; i++) {
            if (cache.guestIn[i] < 0) slot = i;
        }
        if (slot < 0) {
            slot = 0;
            for (int i = 1; i < kCacheCount; i++) {
                if (cache.used[i] < cache.used[slot]) slot = i;
            }
            if (cache.dirty[slot]) writeBack(slot);
            cache.slotOf[cache.guestIn[slot]] = -1;
        }
        cache.guestIn[slot] = int8_t(r);
        cache.slotOf[r] = int8_t(slot);
        cache.dirty[slot] = false;
        if (load) x64Load(kCacheRegs[slot], gpr(r));
    }
    cache.used[slot] = ++cache.clock;
    return slot;
}

// to = guest register r.
void load(X64Reg to, uint32_t r)
{
    if (r == 0) x64AluRR(ALU_XOR, to, to);
    else x64MovRR(to, kCacheRegs[slotFor(r, true)]);
}

// to = to op guest register r.
void combine(X64Alu op, X64Reg to, uint32_t r)
{
    if (r == 0) x64AluRI(op, to, 0);
    else x64AluRR(op, to, kCacheRegs[slotFor(r, true)]);
}

// The host register that guest register r (not 0) is written into.
X64Reg defined(uint32_t r)
{
    const int slot = slotFor(r, false);
    cache.dirty[slot] = true;
    return kCacheRegs[slot];
}

// The host register of guest register r (not 0), to be changed in place.
X64Reg modified(uint32_t r)
{
    const int slot = slotFor(r, true);
    cache.dirty[slot] = true;
    return kCacheRegs[slot];
}

// Guest register r = from; nothing for r0.
void put(uint32_t r, X64Reg from)
{
    if (r) x64MovRR(defined(r), from);
}

void putConstant(uint32_t r, uint32_t value)
{
    if (r) x64MovRI(defined(r), value);
}

// The caller-saved cache registers in use, pushed around a call (with one
// more push when their count is odd, for the stack's alignment).
int pushCallerSaved()
{
    int pushed = 0;
    for (int i = kFirstCallerSaved; i < kCacheCount; i++) {
        if (cache.guestIn[i] >= 0) {
            x64Push(kCacheRegs[i]);
            pushed++;
        }
    }
    if (pushed & 1) x64Push(RDX);
    return pushed;
}

void popCallerSaved(int pushed)
{
    if (pushed & 1) x64Pop(RDX);
    for (int i = kCacheCount - 1; i >= kFirstCallerSaved; i--) {
        if (cache.guestIn[i] >= 0) x64Pop(kCacheRegs[i]);
    }
}

// A call that neither reads nor changes the guest's registers.
void callKeeping(const void* routine)
{
    const int pushed = pushCallerSaved();
    x64Call(routine);
    popCallerSaved(pushed);
}

// ---- Pieces of code ----

void syncCycles(uint32_t upTo)
{
    if (upTo > synced) {
        if (cycleInRegister) {
            x64AluRI(ALU_ADD, kCycleReg, upTo - synced);
            x64Store(kCycle, kCycleReg);
        } else {
            x64AluMI(ALU_ADD, kCycle, upTo - synced);
        }
        synced = upTo;
    }
}

// Flags from the cycle count less cpuCheckCycle: negative while the check
// is not due.
void compareCheckCycle()
{
    if (cycleInRegister) {
        x64AluRAbs(ALU_CMP, kCycleReg, &cpuCheckCycle);
    } else {
        x64Load(RAX, kCycle);
        x64AluRAbs(ALU_SUB, RAX, &cpuCheckCycle);
    }
}

void leave() { x64JmpTo(nextStub); }

// A block end with pc and code to store: while the check is not due the
// path goes straight on through its link; otherwise, and until the link is
// made, it stores them and goes through the driver.
void exitTo(uint32_t pc, uint32_t code, uint32_t cycles, bool taken)
{
    writeBackAll(true);
    syncCycles(cycles);
    const void* stub = taken ? takenStub : plainStub;
    uint8_t* field = nullptr;
    if (inlineChecks) {
        compareCheckCycle();
        uint8_t* due = x64Jcc(CC_NS);
        // Unlinked, the jump goes on to the next instruction.
        field = x64Jmp();
        x64Patch(due);
    }
    x64StoreI(kPc, pc);
    x64StoreI(kCode, code);
    x64MovRI(RDI, uint32_t(uintptr_t(field)));
    x64JmpTo(stub);
}

// Leaves at pc with the state the interpreter would show there, through
// the driver.
void exitAt(uint32_t pc, uint32_t code, uint32_t cycles)
{
    writeBackAll(false);
    syncCycles(cycles);
    x64StoreI(kPc, pc);
    x64StoreI(kCode, code);
    leave();
}

// The block of a register jump, with pc and code stored: found through the
// page table while the check is not due.
void exitToRegister()
{
    if (inlineChecks) {
        compareCheckCycle();
        x64JccTo(CC_S, lookupStub);
    }
    x64MovRI(RDI, 0);
    x64JmpTo(takenStub);
}

// The block at pc, when its entry holds one compiled for pc; otherwise
// through the driver.
void emitLookupStub()
{
    x64Load(RAX, kPc);
    x64MovRR(RCX, RAX);
    x64ShiftRI(SHIFT_SHR, RCX, 16);
    x64LoadAbs64(RDX, &recPageTable);
    x64LoadTable64(RDX, RDX, RCX);
    x64TestRR64(RDX, RDX);
    uint8_t* miss[3];
    miss[0] = x64Jcc(CC_E);
    x64AluRI(ALU_AND, RAX, 0xFFFC);
    x64AddRR64(RDX, RAX);
    x64LoadFrom(RCX, RDX, int32_t(REC_PC_TABLE_OFFSET));
    x64AluRM(ALU_CMP, RCX, kPc);
    miss[1] = x64Jcc(CC_NE);
    x64LoadFrom(RAX, RDX, 0);
    x64TestRR(RAX, RAX);
    miss[2] = x64Jcc(CC_E);
    x64JmpR(RAX);
    for (uint8_t* m : miss) x64Patch(m);
    x64JmpTo(nextStub);
}

void address(uint32_t c)
{
    load(RDI, rsOf(c));
    if (immSigned(c)) x64Lea(RDI, RDI, int32_t(immSigned(c)));
}

void aluRegisters(uint32_t c, X64Alu op, bool invert)
{
    const uint32_t rd = rdOf(c);
    if (!rd) return;
    const bool commutes = op != ALU_SUB;
    if (rd == rsOf(c) || (commutes && rd == rtOf(c))) {
        const X64Reg h = modified(rd);
        combine(op, h, rd == rsOf(c) ? rtOf(c) : rsOf(c));
        if (invert) x64Not(h);
        return;
    }
    load(RAX, rsOf(c));
    combine(op, RAX, rtOf(c));
    if (invert) x64Not(RAX);
    put(rdOf(c), RAX);
}

void compareRegisters(uint32_t c, X64Cond cc)
{
    if (!rdOf(c)) return;
    load(RAX, rsOf(c));
    combine(ALU_CMP, RAX, rtOf(c));
    x64SetccZx(cc, RAX);
    put(rdOf(c), RAX);
}

void shiftImmediate(uint32_t c, X64Shift op)
{
    if (!rdOf(c)) return;
    if (rdOf(c) == rtOf(c)) {
        const X64Reg h = modified(rdOf(c));
        if (saOf(c)) x64ShiftRI(op, h, uint8_t(saOf(c)));
        return;
    }
    load(RAX, rtOf(c));
    if (saOf(c)) x64ShiftRI(op, RAX, uint8_t(saOf(c)));
    put(rdOf(c), RAX);
}

void shiftVariable(uint32_t c, X64Shift op)
{
    if (!rdOf(c)) return;
    load(RCX, rsOf(c));
    load(RAX, rtOf(c));
    x64ShiftRCl(op, RAX);
    put(rdOf(c), RAX);
}

void aluImmediate(uint32_t c, X64Alu op, uint32_t imm)
{
    if (!rtOf(c)) return;
    if (rtOf(c) == rsOf(c)) {
        if (imm || op == ALU_AND) x64AluRI(op, modified(rtOf(c)), imm);
        return;
    }
    load(RAX, rsOf(c));
    if (imm || op == ALU_AND) x64AluRI(op, RAX, imm);
    put(rtOf(c), RAX);
}

void compareImmediate(uint32_t c, X64Cond cc)
{
    if (!rtOf(c)) return;
    load(RAX, rsOf(c));
    x64AluRI(ALU_CMP, RAX, immSigned(c));
    x64SetccZx(cc, RAX);
    put(rtOf(c), RAX);
}

// Guest register r from hi or lo (`field`).
void moveFrom(uint32_t r, int32_t field)
{
    if (!r) return;
    x64Load(RAX, field);
    put(r, RAX);
}

void moveTo(int32_t field, uint32_t r)
{
    load(RAX, r);
    x64Store(field, RAX);
}

// Multiplies and divides take rs in eax and rt in ecx and leave lo in eax
// and hi in edx.
void takeOperands(uint32_t c)
{
    load(RAX, rsOf(c));
    load(RCX, rtOf(c));
}

void storeLoHi()
{
    x64Store(kLo, RAX);
    x64Store(kHi, RDX);
}

void multiply(uint32_t c, bool isSigned)
{
    takeOperands(c);
    x64MulR(isSigned, RCX);
    storeLoHi();
}

// The console's results where the host's divide would fault: by 0, the
// dividend in hi and all ones in lo (1 for a negative dividend in DIV); by
// -1 in DIV, the negated dividend (0x80000000 stays itself) and hi 0.
void divide(uint32_t c, bool isSigned)
{
    takeOperands(c);
    x64TestRR(RCX, RCX);
    uint8_t* byZero = x64Jcc(CC_E);
    uint8_t* byMinusOne = nullptr;
    if (isSigned) {
        x64AluRI(ALU_CMP, RCX, 0xFFFFFFFF);
        byMinusOne = x64Jcc(CC_E);
        x64Cdq();
    } else {
        x64AluRR(ALU_XOR, RDX, RDX);
    }
    x64DivR(isSigned, RCX);
    uint8_t* done[2];
    done[0] = x64Jmp();
    x64Patch(byZero);
    x64MovRR(RDX, RAX);
    if (isSigned) {
        x64ShiftRI(SHIFT_SAR, RAX, 31);
        x64AluRR(ALU_ADD, RAX, RAX);
        x64Not(RAX);
        done[1] = x64Jmp();
        x64Patch(byMinusOne);
        x64Neg(RAX);
        x64AluRR(ALU_XOR, RDX, RDX);
    } else {
        x64MovRI(RAX, 0xFFFFFFFF);
        done[1] = nullptr;
    }
    for (uint8_t* d : done) {
        if (d) x64Patch(d);
    }
    storeLoHi();
}

void translateInline(uint32_t c)
{
    switch (c >> 26) {
    case 0x00:
        switch (c & 63) {
        case 0x00: shiftImmediate(c, SHIFT_SHL); return;
        case 0x02: shiftImmediate(c, SHIFT_SHR); return;
        case 0x03: shiftImmediate(c, SHIFT_SAR); return;
        case 0x04: shiftVariable(c, SHIFT_SHL); return;
        case 0x06: shiftVariable(c, SHIFT_SHR); return;
        case 0x07: shiftVariable(c, SHIFT_SAR); return;
        case 0x10: moveFrom(rdOf(c), kHi); return;
        case 0x11: moveTo(kHi, rsOf(c)); return;
        case 0x12: moveFrom(rdOf(c), kLo); return;
        case 0x13: moveTo(kLo, rsOf(c)); return;
        case 0x18: multiply(c, true); return;
        case 0x19: multiply(c, false); return;
        case 0x1A: divide(c, true); return;
        case 0x1B: divide(c, false); return;
        case 0x20:
        case 0x21: aluRegisters(c, ALU_ADD, false); return;
        case 0x22:
        case 0x23: aluRegisters(c, ALU_SUB, false); return;
        case 0x24: aluRegisters(c, ALU_AND, false); return;
        case 0x25: aluRegisters(c, ALU_OR, false); return;
        case 0x26: aluRegisters(c, ALU_XOR, false); return;
        case 0x27: aluRegisters(c, ALU_OR, true); return;
        case 0x2A: compareRegisters(c, CC_L); return;
        case 0x2B: compareRegisters(c, CC_B); return;
        default: return;
        }
    case 0x08:
    case 0x09: aluImmediate(c, ALU_ADD, immSigned(c)); return;
    case 0x0A: compareImmediate(c, CC_L); return;
    case 0x0B: compareImmediate(c, CC_B); return;
    case 0x0C: aluImmediate(c, ALU_AND, immZero(c)); return;
    case 0x0D: aluImmediate(c, ALU_OR, immZero(c)); return;
    case 0x0E: aluImmediate(c, ALU_XOR, immZero(c)); return;
    case 0x0F:
        putConstant(rtOf(c), immZero(c) << 16);
        return;
    default: return;
    }
}

// ---- The geometry engine's registers ----

constexpr int32_t gteDataRegister(uint32_t r) { return field(offsetof(CpuState, gteData) + 4 * r); }

// eax = the engine's data register reg, read back by its rules.
void gteRead(uint32_t reg)
{
    switch (kGteDataKinds[reg]) {
    case GteDataKind::Word: x64Load(RAX, gteDataRegister(reg)); break;
    case GteDataKind::Signed16:
        x64Load(RAX, gteDataRegister(reg));
        x64MovsxW(RAX, RAX);
        break;
    case GteDataKind::Unsigned16:
        x64Load(RAX, gteDataRegister(reg));
        x64MovzxW(RAX, RAX);
        break;
    case GteDataKind::Special:
        x64MovRI(RDI, reg);
        callKeeping(reinterpret_cast<const void*>(gteReadData));
        break;
    }
}

// The engine's data register reg = esi, kept by its rules.
void gteWrite(uint32_t reg)
{
    switch (kGteDataKinds[reg]) {
    case GteDataKind::Word: break;
    case GteDataKind::Signed16: x64MovsxW(RSI, RSI); break;
    case GteDataKind::Unsigned16: x64MovzxW(RSI, RSI); break;
    case GteDataKind::Special:
        x64MovRI(RDI, reg);
        callKeeping(reinterpret_cast<const void*>(gteWriteData));
        return;
    }
    x64Store(gteDataRegister(reg), RSI);
}

// Plain memory is read and written inline, through the page tables as the
// bus does; the I/O page, unmapped pages and unaligned accesses call the
// bus with cpuState.cycle up to date, as device registers read and
// schedule against it.
//
// Only RAM's case runs on the main line, straight through with no jump
// taken: the other sides of an access (the page tables, the scratchpad, the
// interrupt registers, the bus, a store over compiled code) are emitted
// after the block's end, each with the compile state its instruction had,
// and jump back.

struct SidePath {
    RegCache cache;
    uint32_t synced;
    uint32_t count;
    bool cycleInRegister;
    std::function<void()> emit;
};
std::vector<SidePath> sidePaths;

// Host bytes a side path takes at most (some 400 for a store's); an
// instruction adds one at most.
constexpr uint32_t kSideRoom = REC_INSTRUCTION_ROOM;

void later(std::function<void()> emit)
{
    sidePaths.push_back({cache, synced, recCompile.count, cycleInRegister, std::move(emit)});
}

// At the block's end.
void emitSidePaths()
{
    const RegCache keptCache = cache;
    const uint32_t keptSynced = synced, keptCount = recCompile.count;
    const bool keptCycle = cycleInRegister;
    for (SidePath& p : sidePaths) {
        cache = p.cache;
        synced = p.synced;
        recCompile.count = p.count;
        cycleInRegister = p.cycleInRegister;
        p.emit();
    }
    sidePaths.clear();
    cache = keptCache;
    synced = keptSynced;
    recCompile.count = keptCount;
    cycleInRegister = keptCycle;
}

// Whether the block must end here for the side paths to fit the buffer:
// the driver keeps room for the next instruction's main line only.
bool sidePathsCrowd()
{
    return REC_CODE_SIZE - recCodeUsed() < (sidePaths.size() + 1) * kSideRoom + REC_INSTRUCTION_ROOM;
}

// With the address in edi: eax = its offset in RAM when it is aligned and
// in KUSEG's or KSEG0's window of RAM and its mirrors, the addresses with
// bits 23-30 clear (for a store: while RAM takes writes); the others go to
// the page tables through the jumps added to `table`.
void ramPath(uint32_t bytes, bool store, uint8_t* (&table)[2])
{
    x64TestRI(RDI, 0x7F800000 | (bytes - 1));
    table[0] = x64Jcc(CC_NE);
    if (store) {
        x64CmpAbs(&ramWritable, 1);
        table[1] = x64Jcc(CC_NE);
    }
    x64MovRR(RAX, RDI);
    x64AluRI(ALU_AND, RAX, RAM_SIZE - 1);
}

// The page tables' path: with the address in edi, rcx = its host page and
// eax = the offset in it, the jumps to the bus (misaligned, unmapped) added
// to `slow`; the jump taken for the page of the scratchpad and the I/O
// registers is returned.
template <size_t N>
uint8_t* pagePath(uint8_t** const* table, uint32_t bytes, uint8_t* (&slow)[N], size_t& count)
{
    if (bytes > 1) {
        x64TestRI(RDI, bytes - 1);
        slow[count++] = x64Jcc(CC_NE);
    }
    x64MovRR(RAX, RDI);
    x64ShiftRI(SHIFT_SHR, RAX, 16);
    // The tables and the I/O block stay where memInit put them until the
    // next memInit, which a backend init (a flush) follows: below 2 GB
    // their addresses go into the code.
    if (x64Reachable(*table)) {
        x64LoadTableAbs64(RCX, *table, RAX);
    } else {
        x64LoadAbs64(RCX, table);
        x64LoadTable64(RCX, RCX, RAX);
    }
    x64TestRR64(RCX, RCX);
    slow[count++] = x64Jcc(CC_E);
    if (x64Reachable(IoBlock)) x64CmpRI64(RCX, uint32_t(uintptr_t(IoBlock)));
    else x64CmpRAbs64(RCX, &IoBlock);
    uint8_t* io = x64Jcc(CC_E);
    x64MovzxW(RAX, RDI);
    return io;
}

// At the jump pagePath returns, with the I/O block's page in rcx: eax =
// the offset of an access to the scratchpad (of KUSEG: the mirrors have no
// page), which holds no code and raises nothing; the jump taken for the
// registers is returned.
uint8_t* scratchpadPath()
{
    x64MovzxW(RAX, RDI);
    x64AluRI(ALU_CMP, RAX, kScratchpadBytes);
    return x64Jcc(CC_AE);
}

// The bus routine, with the cycles of this instruction counted for it only
// (a transfer it starts may add the cycles the CPU waits for it).
void busCall(const void* routine)
{
    writeBackAll(false);
    const uint32_t ahead = recCompile.count - synced;
    if (ahead) x64AluMI(ALU_ADD, kCycle, ahead);
    callKeeping(routine);
    if (ahead) x64AluMI(ALU_SUB, kCycle, ahead);
    if (cycleInRegister) x64Load(kCycleReg, kCycle);
}

// With the address of load c (LB, LH, LW, LBU, LHU or LWC2) in edi: eax =
// what it reads.
void loadValue(uint32_t c)
{
    struct Width {
        X64Width inlineWidth;
        uint32_t bytes;
        uint32_t (*bus)(uint32_t);
        uint32_t (*polledBus)(uint32_t);
    };
    Width w;
    switch (c >> 26) {
    case 0x20: w = {LOAD_S8, 1, read8s, polled<read8s>}; break;
    case 0x21: w = {LOAD_S16, 2, read16s, polled<read16s>}; break;
    case 0x24: w = {LOAD_U8, 1, read8u, polled<read8u>}; break;
    case 0x25: w = {LOAD_U16, 2, read16u, polled<read16u>}; break;
    default: w = {LOAD_32, 4, read32, polled<read32>}; break;
    }
    const void* bus = reinterpret_cast<const void*>(pollLoop ? w.polledBus : w.bus);
    if (!inlineMemory) {
        busCall(bus);
        return;
    }
    uint8_t* slow[3] = {};
    size_t count = 0;
    uint8_t* table[2] = {};
    uint8_t* io = nullptr;
    if (directRam) {
        ramPath(w.bytes, false, table);
        x64LoadAt(w.inlineWidth, RAX, ram, RAX);
    } else {
        io = pagePath(&readPageTable, w.bytes, slow, count);
        x64LoadIndexed(w.inlineWidth, RAX, RCX, RAX);
    }
    const uint8_t* back = recOut;
    later([=]() mutable {
        if (table[0]) {
            x64Patch(table[0]);
            io = pagePath(&readPageTable, w.bytes, slow, count);
            x64LoadIndexed(w.inlineWidth, RAX, RCX, RAX);
            x64JmpTo(back);
        }
        x64Patch(io);
        if (w.bytes == 4) {
            // The interrupt status and mask, which programs poll, read as
            // the bus reads them, first; then the scratchpad; the rest of
            // the page through the bus.
            x64MovRR(RAX, RDI);
            x64AluRI(ALU_AND, RAX, ~4u);
            x64AluRI(ALU_CMP, RAX, 0x1F800000 | IO_ISTAT);
            uint8_t* other = x64Jcc(CC_NE);
            x64MovzxW(RAX, RDI);
            x64LoadIndexed(LOAD_32, RAX, RCX, RAX);
            x64AluRI(ALU_AND, RAX, IO_IRQ_BITS);
            x64JmpTo(back);
            x64Patch(other);
        }
        slow[count++] = scratchpadPath();
        x64LoadIndexed(w.inlineWidth, RAX, RCX, RAX);
        x64JmpTo(back);
        for (size_t i = 0; i < count; i++) x64Patch(slow[i]);
        busCall(bus);
        x64JmpTo(back);
    });
}

void translateLoad(uint32_t c)
{
    address(c);
    loadValue(c);
    put(rtOf(c), RAX);
}

// With the RAM offset of a store in rcx: the carry flag = whether its word
// holds compiled code.
void codeTest()
{
    x64ShiftRI(SHIFT_SHR, RCX, 2);
    x64MovRR(RAX, RCX);
    x64ShiftRI(SHIFT_SHR, RAX, 5);
    x64LoadTableAbs32(RAX, recCodeBits, RAX);
    x64BtRR(RAX, RCX);
}

// After codeTest found code under a store of `bytes`: recCodeWritten.
void codeWritten(uint32_t bytes)
{
    x64ShiftRI(SHIFT_SHL, RCX, 2);
    x64MovRR(RDI, RCX);
    x64MovRI(RSI, bytes);
    callKeeping(reinterpret_cast<const void*>(recCodeWritten));
}

// A store that discarded compiled code ends the block after itself, unless
// it is a delay slot, after which only the tail follows; the jump taken
// when it discarded none is returned (null for a delay slot).
uint8_t* leaveIfChanged(uint32_t c, uint32_t pc, bool delaySlot)
{
    if (delaySlot) return nullptr;
    x64CmpByteZero(&recCodeChanged);
    uint8_t* same = x64Jcc(CC_E);
    const uint32_t keep = synced;
    exitAt(pc + 4, c, recCompile.count);
    synced = keep;
    return same;
}

// With the host page of a store in rcx and its offset in eax: rcx = the
// offset in RAM, the flags of its compare with RAM's size (only RAM holds
// compiled code).
void ramOffsetOfPage()
{
    x64AddRR64(RCX, RAX);
    if (x64Reachable(ram)) x64SubRI64(RCX, uint32_t(uintptr_t(ram)));
    else x64SubRAbs64(RCX, &ram);
    x64CmpRI64(RCX, RAM_SIZE);
}

// SWC2 stores the engine's register rt.
void translateStore(uint32_t c, uint32_t pc, bool delaySlot)
{
    uint32_t bytes;
    void (*bus)(uint32_t, uint32_t);
    switch (c >> 26) {
    case 0x28: bytes = 1; bus = write8; break;
    case 0x29: bytes = 2; bus = write16; break;
    default: bytes = 4; bus = write32; break;
    }
    if ((c >> 26) == 0x3A) {
        gteRead(rtOf(c));
        x64MovRR(RSI, RAX);
    } else {
        load(RSI, rtOf(c));
    }
    address(c);
    if (!inlineMemory) {
        busCall(reinterpret_cast<const void*>(bus));
        if (uint8_t* same = leaveIfChanged(c, pc, delaySlot)) x64Patch(same);
        return;
    }
    uint8_t* slow[3] = {};
    size_t count = 0;
    uint8_t* table[2] = {};
    uint8_t* io = nullptr;
    uint8_t* notRam = nullptr;
    if (directRam) {
        ramPath(bytes, true, table);
        x64StoreAt(bytes, ram, RAX, RSI);
        x64MovRR(RCX, RAX);
    } else {
        io = pagePath(&writePageTable, bytes, slow, count);
        x64StoreIndexed(bytes, RCX, RAX, RSI);
        ramOffsetOfPage();
        notRam = x64Jcc(CC_AE);
    }
    codeTest();
    uint8_t* code = x64Jcc(CC_B);
    if (notRam) x64Patch(notRam);
    const uint8_t* back = recOut;
    later([=]() mutable {
        uint8_t* check[2] = {};
        x64Patch(code);
        codeWritten(bytes);
        check[0] = x64Jmp();
        if (table[0]) {
            for (uint8_t* t : table) {
                if (t) x64Patch(t);
            }
            io = pagePath(&writePageTable, bytes, slow, count);
            x64StoreIndexed(bytes, RCX, RAX, RSI);
            ramOffsetOfPage();
            x64JccTo(CC_AE, back);
            codeTest();
            x64JccTo(CC_AE, back);
            codeWritten(bytes);
            check[1] = x64Jmp();
        }
        x64Patch(io);
        slow[count++] = scratchpadPath();
        x64StoreIndexed(bytes, RCX, RAX, RSI);
        x64JmpTo(back);
        for (size_t i = 0; i < count; i++) x64Patch(slow[i]);
        busCall(reinterpret_cast<const void*>(bus));
        for (uint8_t* k : check) {
            if (k) x64Patch(k);
        }
        if (uint8_t* same = leaveIfChanged(c, pc, delaySlot)) x64Patch(same);
        x64JmpTo(back);
    });
}

// Whether this block has found the geometry engine usable already: Status
// changes only by the interpreter's routines and exceptions, and those end
// the block or clear this.
bool cu2Usable = false;

// The interpreter's routine for c at pc, with the registers written back
// (with `clean`, they count as clean from here).
void callInterpreter(uint32_t c, uint32_t pc, bool clean)
{
    writeBackAll(clean);
    syncCycles(recCompile.count);
    x64StoreI(kPc, pc + 4);
    x64StoreI(kCode, c);
    x64MovRI(RDI, c);
    x64Call(reinterpret_cast<const void*>(interpret));
}

void translateRoutine(uint32_t c, uint32_t pc)
{
    callInterpreter(c, pc, true);
    forgetAll();
    x64TestRR(RAX, RAX);
    x64JccTo(CC_NE, nextStub);
    cu2Usable = false;
}

// ---- The coprocessors ----
//
// The moves of coprocessor 0 and the geometry engine's moves, loads,
// stores and commands run inline or call the engine's own routines, none
// of which touches the general registers or the cycle count. What the
// interpreter's routine would refuse (the coprocessor unusable) it still
// does, from a side path that leaves the block; so do writes to Status and
// Cause, which may take a software interrupt and unmask a pending one.

constexpr int32_t cp0Register(uint32_t r) { return field(offsetof(CpuState, cp0) + 4 * r); }
constexpr int32_t kStatus = cp0Register(CP0_STATUS);
constexpr uint32_t kCu0 = 0x10000000, kCu2 = 0x40000000, kKernelUser = 0x2;

// Instruction c at pc raises coprocessor unusable when Status & mask is
// `unusable`: then the interpreter's routine raises it and the block ends.
void unlessUnusable(uint32_t c, uint32_t pc, uint32_t mask, uint32_t unusable)
{
    x64Load(RAX, kStatus);
    x64AluRI(ALU_AND, RAX, mask);
    x64AluRI(ALU_CMP, RAX, unusable);
    uint8_t* usable = x64Jcc(CC_NE);
    const uint32_t keep = synced;
    callInterpreter(c, pc, false);
    leave();
    synced = keep;
    x64Patch(usable);
}

// MFC0 and CFC0, MTC0 and CTC0 to registers without effects. User mode
// needs CU0, except to read registers 16-31 with MFC0.
void translateCop0(uint32_t c, uint32_t pc)
{
    const uint32_t rs = rsOf(c), rt = rtOf(c), rd = rdOf(c);
    const bool read = rs == 0 || rs == 2;
    const bool write = (rs == 4 || rs == 6) && rd != CP0_STATUS && rd != CP0_CAUSE;
    if (!read && !write) {
        translateRoutine(c, pc);
        return;
    }
    if (!(rs == 0 && rd >= 16)) unlessUnusable(c, pc, kCu0 | kKernelUser, kKernelUser);
    if (write) {
        load(RAX, rt);
        x64Store(cp0Register(rd), RAX);
    } else if (rt) {
        x64Load(defined(rt), cp0Register(rd));
    }
}

// COP2 by its function field, then for 0 by rs: MFC2, CFC2, MTC2, CTC2.
// A command reads its shift and saturation bits from cpuState.code.
void translateCop2(uint32_t c)
{
    const uint32_t rt = rtOf(c), rd = rdOf(c);
    const uint32_t funct = functOf(c);
    if (funct != 0) {
        const GteCommand command = kGteCommands[funct];
        if (command == gteNoCommand) return;
        x64StoreI(kCode, c);
        callKeeping(reinterpret_cast<const void*>(command));
        return;
    }
    switch (rsOf(c)) {
    case 0x00:
        if (!rt) return;
        gteRead(rd);
        put(rt, RAX);
        return;
    case 0x02:
        if (!rt) return;
        x64MovRI(RDI, rd);
        callKeeping(reinterpret_cast<const void*>(gteReadControl));
        put(rt, RAX);
        return;
    case 0x04:
        load(RSI, rt);
        gteWrite(rd);
        return;
    case 0x06:
        load(RSI, rt);
        x64MovRI(RDI, rd);
        callKeeping(reinterpret_cast<const void*>(gteWriteControl));
        return;
    default: return;
    }
}

// An instruction of coprocessor 0 or the geometry engine at pc, not in a
// delay slot.
void translateCoprocessor(uint32_t c, uint32_t pc)
{
    const uint32_t op = c >> 26;
    if (op == 0x10) {
        translateCop0(c, pc);
        return;
    }
    if (!cu2Usable) {
        unlessUnusable(c, pc, kCu2, 0);
        cu2Usable = true;
    }
    switch (op) {
    case 0x32:
        address(c);
        loadValue(c);
        x64MovRR(RSI, RAX);
        gteWrite(rtOf(c));
        return;
    case 0x3A: translateStore(c, pc, false); return;
    default: translateCop2(c); return;
    }
}

// The block ends before the instruction at pc, which the interpreter runs.
void handToInterpreter(uint32_t pc)
{
    writeBackAll(true);
    syncCycles(recCompile.count - 1);
    x64StoreI(kPc, pc);
    x64Call(reinterpret_cast<const void*>(interpretBranch));
    leave();
    recCompile.branch = 1;
}

// The delay slot must lie in the same run of block-table words as its
// branch, so that a write to it discards this block.
bool delaySlotCovered(uint32_t pc)
{
    uint32_t* here = recBlockEntry(pc);
    return here && recBlockEntry(pc + 4) == here + 1;
}

// The tails of a branch at pc whose delay slot is a load or needs the
// interpreter's routine: taken, the interpreter completes the branch from
// the delay slot on (with its load-delay rules and the delay-slot flag of
// exceptions); not taken, the slot is an ordinary instruction. A register
// target is in r13d.
void translateSlotByInterpreter(uint32_t slot, uint32_t pc, uint32_t target, bool registerTarget, bool conditional)
{
    writeBackAll(true);
    uint8_t* notTaken = nullptr;
    if (conditional) {
        x64TestRR(R12, R12);
        notTaken = x64Jcc(CC_E);
    }
    const uint32_t keep = synced;
    if (intIsDelayedLoad(slot)) {
        // As the interpreter leaves a fetched delay slot; a branch at the
        // target that the load-delay rules run is completed too.
        syncCycles(recCompile.count + 1);
        x64StoreI(kPc, pc + 8);
        x64StoreI(kCode, slot);
        x64MovRI(RDI, rtOf(slot));
        if (registerTarget) x64MovRR(RSI, R13);
        else x64MovRI(RSI, target);
        x64Call(reinterpret_cast<const void*>(intLoadDelayCheck));
    } else {
        syncCycles(recCompile.count);
        x64StoreI(kPc, pc + 4);
        if (registerTarget) x64MovRR(RDI, R13);
        else x64MovRI(RDI, target);
        x64Call(reinterpret_cast<const void*>(intTakeBranch));
    }
    leave();
    recCompile.count++;
    recCompile.pc += 4;
    if (conditional) {
        synced = keep;
        x64Patch(notTaken);
        switch (kindOf(slot)) {
        case Kind::Load: translateLoad(slot); break;
        case Kind::Coprocessor: translateCoprocessor(slot, pc + 4); break;
        default: translateRoutine(slot, pc + 4); break;
        }
        exitTo(pc + 8, slot, recCompile.count, false);
    }
    recCompile.branch = 1;
}

// A block that branches back to its own start (a loop of one block) loads
// the registers it names first and goes round again from there, keeping
// them in host registers, while the check is not due and nothing changed
// its code (a store in the delay slot is not followed by the test). A
// polling loop's round that read nothing that can change before the check
// is due stands for every round until then: it adds their cycles, and
// their steps to the registers that count the rounds, at once.
const uint8_t* loopHead = nullptr;
int8_t loopSlots[32];
// The registers that count a polling loop's rounds (each stepped by one
// ADDIU of itself, which nothing else reads), and their steps.
uint32_t loopCounters = 0;
int32_t loopSteps[32];

void loopBack(bool slotStores)
{
    writeBackAll(true);
    if (!loopHead || !inlineChecks || std::memcmp(loopSlots, cache.slotOf, sizeof loopSlots) != 0) return;
    syncCycles(recCompile.count);
    uint8_t* changed = nullptr;
    if (slotStores) {
        x64CmpByteZero(&recCodeChanged);
        changed = x64Jcc(CC_NE);
    }
    compareCheckCycle();
    if (!pollLoop) {
        x64JccTo(CC_S, loopHead);
    } else {
        uint8_t* due = x64Jcc(CC_NS);
        x64CmpByteZero(&pollMoved);
        x64JccTo(CC_NE, loopHead);
        // The rounds until the check is due: ceil((cpuCheckCycle - cycle) / cycles of a round).
        const uint32_t round = recCompile.count;
        x64LoadAbs(RAX, &cpuCheckCycle);
        x64AluRR(ALU_SUB, RAX, kCycleReg);
        x64AluRI(ALU_ADD, RAX, round - 1);
        x64AluRR(ALU_XOR, RDX, RDX);
        x64MovRI(RCX, round);
        x64DivR(false, RCX);
        for (uint32_t r = 1; r < 32; r++) {
            if (!(loopCounters & (1u << r))) continue;
            const X64Reg h = kCacheRegs[cache.slotOf[r]];
            x64ImulRI(RDX, RAX, loopSteps[r]);
            x64AluRR(ALU_ADD, h, RDX);
            x64Store(gpr(r), h);
        }
        x64MulR(false, RCX);
        x64AluRR(ALU_ADD, kCycleReg, RAX);
        x64Store(kCycle, kCycleReg);
        x64Patch(due);
    }
    if (changed) x64Patch(changed);
}

// The guest register an inline instruction writes (0: none or r0).
uint32_t writtenBy(uint32_t c)
{
    const uint32_t op = c >> 26;
    if (op != 0x00) return rtOf(c);   // ALU with an immediate, LUI
    switch (c & 63) {
    case 0x11: case 0x13: case 0x18: case 0x19: case 0x1A: case 0x1B: return 0;   // hi and lo only
    default: return rdOf(c);
    }
}

// Registers an instruction of a loop may read, as a bit mask (a field that
// names none may count).
uint32_t readBy(uint32_t c)
{
    const uint32_t op = c >> 26;
    uint32_t read = 1u << rsOf(c);
    if (op == 0x00 || op == 0x04 || op == 0x05) read |= 1u << rtOf(c);
    return read & ~1u;
}

// The registers an instruction that runs inline names, as a bit mask.
uint32_t namedBy(uint32_t c)
{
    uint32_t named = 1u << rsOf(c) | 1u << rtOf(c);
    if ((c >> 26) == 0x00) named |= 1u << rdOf(c);
    return named & ~1u;
}

// At a block's start: when the block is a loop of inline instructions
// naming at most as many registers as there are to cache them, their loads
// and the loop's head.
void startLoop()
{
    loopHead = nullptr;
    pollLoop = false;
    const uint32_t start = recCompile.start;
    uint32_t named = 0;
    // What the rounds write, and read before they write it: when no
    // register is both but the counters, no store is made and hi and lo are
    // left alone, every round does the same as the one before but for the
    // counters' steps.
    uint32_t written = 0, writtenTwice = 0, readFirst = 0, stepped = 0, readOtherwise = 0;
    bool alike = true;
    const auto step = [&](uint32_t c, bool branch) {
        const uint32_t op = c >> 26, r = rtOf(c);
        const bool counts = !branch && (op == 0x08 || op == 0x09) && rsOf(c) == r && r != 0;
        if (counts) {
            stepped |= 1u << r;
            loopSteps[r] = int32_t(immSigned(c));
        } else {
            readOtherwise |= readBy(c);
        }
        readFirst |= readBy(c) & ~written;
        if (!branch) {
            const uint32_t w = 1u << writtenBy(c);
            writtenTwice |= written & w;
            written |= w;
        }
        const uint32_t funct = functOf(c);
        if (kindOf(c) == Kind::Store || (op == 0x00 && funct >= 0x10 && funct <= 0x1B)) alike = false;
    };
    for (uint32_t pc = start; pc - start < 4 * REC_BLOCK_INSTRUCTIONS; pc += 4) {
        const uint32_t c = recFetch(pc);
        const Kind kind = kindOf(c);
        if (kind == Kind::Branch) {
            const uint32_t op = c >> 26;
            const bool links = op == 0x01 && (rtOf(c) & 0x10);
            if (op < 0x01 || op > 0x07 || op == 0x03 || links || !delaySlotCovered(pc)) return;
            const uint32_t target = op == 0x02 ? ((pc + 4) & 0xF0000000) | ((c & 0x03FFFFFF) << 2)
                                               : pc + 4 + (immSigned(c) << 2);
            const uint32_t slot = recFetch(pc + 4);
            const Kind slotKind = kindOf(slot);
            if (target != start || (slotKind != Kind::Inline && slotKind != Kind::Store)) return;
            named |= (op == 0x02 ? 0 : namedBy(c)) | namedBy(slot);
            if (op != 0x02) step(c, true);
            step(slot, false);
            break;
        }
        if (kind != Kind::Inline && kind != Kind::Load && kind != Kind::Store) return;
        named |= namedBy(c);
        step(c, false);
    }
    if (__builtin_popcount(named) > kCacheCount || !inlineChecks) return;
    for (uint32_t r = 1; r < 32; r++) {
        if (named & (1u << r)) slotFor(r, true);
    }
    cycleInRegister = true;
    x64Load(kCycleReg, kCycle);
    std::memcpy(loopSlots, cache.slotOf, sizeof loopSlots);
    loopHead = recOut;
    loopCounters = stepped & ~readOtherwise & ~writtenTwice;
    pollLoop = alike && (readFirst & written & ~loopCounters & ~1u) == 0 && x64Reachable(&pollMoved);
    if (pollLoop) x64StoreByteAbs(&pollMoved, 0);
}

// A branch or jump at pc whose delay slot runs inline. Its condition and
// target are taken before the delay slot runs: r12d holds whether it is
// taken, r13d a register target.
void translateBranch(uint32_t c, uint32_t pc)
{
    const uint32_t slot = recFetch(pc + 4);
    const Kind slotKind = kindOf(slot);
    // A branch in the delay slot waits for the interpreter's run loop.
    if (!delaySlotCovered(pc) || slotKind == Kind::Branch || slotKind == Kind::Interpreter) {
        handToInterpreter(pc);
        return;
    }
    const uint32_t link = pc + 8;
    const uint32_t op = c >> 26;
    uint32_t target = pc + 4 + (immSigned(c) << 2);
    const bool registerTarget = op == 0x00;
    const bool conditional = op != 0x00 && op != 0x02 && op != 0x03;
    // The condition compares rs with rt (BEQ, BNE) or with 0; taken on cc.
    X64Cond cc;
    switch (op) {
    case 0x01: cc = (rtOf(c) & 1) ? CC_GE : CC_L; break;
    case 0x04: cc = CC_E; break;
    case 0x05: cc = CC_NE; break;
    case 0x06: cc = CC_LE; break;
    default: cc = CC_G; break;
    }
    const bool linksRa = op == 0x03 || (op == 0x01 && (rtOf(c) & 0x10));
    auto compare = [&] {
        load(RAX, rsOf(c));
        if (op == 0x04 || op == 0x05) combine(ALU_CMP, RAX, rtOf(c));
        else x64AluRI(ALU_CMP, RAX, 0);
    };
    // An inline delay slot that leaves the compared registers alone lets the
    // compare wait until the jump that uses it; otherwise r12d keeps it.
    const uint32_t written = slotKind == Kind::Inline ? writtenBy(slot) : 0;
    const bool slotInline = slotKind == Kind::Inline || slotKind == Kind::Store;
    const bool lateCompare = conditional && slotInline &&
                             (written == 0 || (written != rsOf(c) && (written != rtOf(c) || op < 0x04 || op > 0x05))) &&
                             !(linksRa && rsOf(c) == 31);
    if (conditional && !lateCompare) {
        compare();
        x64SetccZx(cc, R12);
    }
    if (registerTarget) {
        load(R13, rsOf(c));
        if ((c & 63) == 0x09) putConstant(rdOf(c), link);
    } else if (!conditional) {
        target = ((pc + 4) & 0xF0000000) | ((c & 0x03FFFFFF) << 2);
    }
    if (linksRa) putConstant(31, link);

    if (!slotInline) {
        translateSlotByInterpreter(slot, pc, target, registerTarget, conditional);
        return;
    }
    recCompile.count++;
    recCompile.pc += 4;
    if (slotKind == Kind::Store) translateStore(slot, pc + 4, true);
    else translateInline(slot);
    writeBackAll(true);

    uint8_t* notTaken = nullptr;
    if (lateCompare) {
        compare();
        notTaken = x64Jcc(X64Cond(cc ^ 1));
    } else if (conditional) {
        x64TestRR(R12, R12);
        notTaken = x64Jcc(CC_E);
    }
    const uint32_t keep = synced;
    if (registerTarget) {
        syncCycles(recCompile.count);
        x64Store(kPc, R13);
        x64StoreI(kCode, slot);
        exitToRegister();
    } else {
        if (target == recCompile.start) loopBack(slotKind == Kind::Store);
        exitTo(target, slot, recCompile.count, true);
    }
    if (conditional) {
        synced = keep;
        x64Patch(notTaken);
        exitTo(link, slot, recCompile.count, false);
    }
    recCompile.branch = 1;
}

}  // namespace

int recGenInit()
{
    const void* checkData[] = {&cpuCheckCycle, &recPageTable, recBiosBlocks + (REC_PC_TABLE_OFFSET + REC_BIOS_TABLE_SIZE) / 4};
    inlineChecks = true;
    for (const void* p : checkData) inlineChecks = inlineChecks && x64Reachable(p);
    const void* memoryData[] = {&readPageTable, &writePageTable, &ram, &IoBlock, recCodeBits + REC_CODE_MAP_WORDS};
    inlineMemory = true;
    for (const void* p : memoryData) inlineMemory = inlineMemory && x64Reachable(p);
    return 0;
}

void recGenReset()
{
    directRam = inlineMemory && x64Reachable(ram + RAM_SIZE) && x64Reachable(&ramWritable);
    enterStub = recOut;
    // Seven pushes after the return address: calls from generated code see
    // the stack 16-byte aligned.
    for (X64Reg r : {RBX, RBP, R12, R13, R14, R15, RAX}) x64Push(r);
    x64MovRI64(RBX, uint64_t(reinterpret_cast<uintptr_t>(&cpuState)) + kBase);
    x64JmpR(RDI);
    leaveStub = recOut;
    for (X64Reg r : {RAX, R15, R14, R13, R12, RBP, RBX}) x64Pop(r);
    x64Ret();
    // The checkpoints give the next entry back in eax (the upper half of rax
    // is undefined), or 0 to leave.
    takenStub = recOut;
    x64Call(reinterpret_cast<const void*>(checkpointTaken));
    uint8_t* taken = x64Jmp();
    nextStub = recOut;
    x64MovRI(RDI, 0);
    plainStub = recOut;
    x64Call(reinterpret_cast<const void*>(checkpointPlain));
    x64Patch(taken);
    x64TestRR(RAX, RAX);
    x64JccTo(CC_E, leaveStub);
    x64MovRR(RAX, RAX);
    x64JmpR(RAX);
    lookupStub = recOut;
    emitLookupStub();
}

void recGenBlockStart()
{
    synced = 0;
    cycleInRegister = false;
    cu2Usable = false;
    cacheClear();
    startLoop();
}

void recGenTranslate(uint32_t code)
{
    const uint32_t pc = recCompile.pc - 4;
    switch (kindOf(code)) {
    case Kind::Inline: translateInline(code); break;
    case Kind::Load: translateLoad(code); break;
    case Kind::Store: translateStore(code, pc, false); break;
    case Kind::Branch: translateBranch(code, pc); break;
    case Kind::Coprocessor: translateCoprocessor(code, pc); break;
    case Kind::Routine: translateRoutine(code, pc); break;
    case Kind::Interpreter: handToInterpreter(pc); break;
    }
    if (!recCompile.branch && sidePathsCrowd()) {
        exitTo(recCompile.pc, code, recCompile.count, false);
        recCompile.branch = 1;
    }
    if (recCompile.branch) emitSidePaths();
}

void recGenLengthTail()
{
    exitTo(recCompile.pc, cpuState.code, recCompile.count, false);
    emitSidePaths();
}

void recGenExecute(uint32_t entry)
{
    reinterpret_cast<void (*)(uintptr_t)>(const_cast<uint8_t*>(enterStub))(entry);
}
