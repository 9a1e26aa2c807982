// The x86-64 code generator. Guest registers live in cpuState, addressed
// from rbx; the arithmetic, logic, shifts, multiplies, moves of hi and lo,
// the plain loads and stores and the branches and jumps are translated
// inline, and blocks go straight on to the next. Every other instruction
// runs the interpreter's own routine from the block; a taken branch whose
// delay slot is a load or such an instruction completes through the
// interpreter's branch routines (load delay, delay-slot exceptions), and a
// branch in a delay slot hands the whole branch to the interpreter, so both
// backends behave the same.
#include <cstddef>

#include "bus/io.h"
#include "bus/memory.h"
#include "bus/timers.h"
#include "core/emu_config.h"
#include "core/cpu.h"
#include "core/interpreter.h"
#include "core/interpreter_internal.h"
#include "recompiler/rec_code_map.h"
#include "recompiler/rec_driver.h"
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

constexpr uint32_t rsOf(uint32_t c) { return (c >> 21) & 31; }
constexpr uint32_t rtOf(uint32_t c) { return (c >> 16) & 31; }
constexpr uint32_t rdOf(uint32_t c) { return (c >> 11) & 31; }
constexpr uint32_t saOf(uint32_t c) { return (c >> 6) & 31; }
constexpr uint32_t immSigned(uint32_t c) { return uint32_t(int32_t(int16_t(c & 0xFFFF))); }
constexpr uint32_t immZero(uint32_t c) { return c & 0xFFFF; }

// Where control enters and leaves generated code, and where a block that
// has stored pc goes on to the next one or leaves.
const uint8_t* enterStub = nullptr;
const uint8_t* leaveStub = nullptr;
const uint8_t* nextStub = nullptr;
const uint8_t* lookupStub = nullptr;
// cpuTestEvents behind a test of whether it has anything to do.
const uint8_t* eventsStub = nullptr;
// Cycles of this block path already added to cpuState.cycle.
uint32_t synced = 0;
// Whether the data a link, the event test and the inline memory paths
// read is within reach of 32-bit addresses.
bool inlineLinks = false;
bool inlineEvents = false;
bool inlineMemory = false;

// ---- Host routines called from generated code ----

uint32_t read8s(uint32_t a) { return uint32_t(int32_t(int8_t(memRead8(a)))); }
uint32_t read8u(uint32_t a) { return memRead8(a); }
uint32_t read16s(uint32_t a) { return uint32_t(int32_t(int16_t(memRead16(a)))); }
uint32_t read16u(uint32_t a) { return memRead16(a); }
uint32_t read32(uint32_t a) { return memRead32(a); }
// A narrow store puts the whole register on the bus, as the CPU does.
void write8(uint32_t a, uint32_t v) { memStoreByte(a, v); }
void write16(uint32_t a, uint32_t v) { memStoreHalf(a, v); }
void write32(uint32_t a, uint32_t v) { memWrite32(a, v); }

// One instruction by the interpreter's routine; non-zero when the block
// must end (the instruction moved pc, or code changed).
uint32_t interpret(uint32_t code)
{
    blockEnded = 0;
    intExecute(code);
    return uint32_t(blockEnded) | recCodeChanged;
}

// The interpreter from pc through its next taken branch.
void interpretBranch() { interpreterBackend.runBlock(); }

// ---- Kinds of instructions ----

enum class Kind { Inline, Load, Store, Branch, Routine, Interpreter };

Kind kindOf(uint32_t c)
{
    const uint32_t op = c >> 26;
    switch (op) {
    case 0x00:
        switch (c & 63) {
        case 0x00: case 0x02: case 0x03: case 0x04: case 0x06: case 0x07:
        case 0x10: case 0x11: case 0x12: case 0x13: case 0x18: case 0x19:
        case 0x21: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27: case 0x2A: case 0x2B:
            return Kind::Inline;
        case 0x08: case 0x09:
            return Kind::Branch;
        default:   // SYSCALL, BREAK, the divisions, the trapping ADD and SUB, undefined codes
            return Kind::Routine;
        }
    case 0x01: {
        const uint32_t rt = rtOf(c);
        return (rt == 0x00 || rt == 0x01 || rt == 0x10 || rt == 0x11) ? Kind::Branch : Kind::Interpreter;
    }
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07:
        return Kind::Branch;
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F:
        return Kind::Inline;
    case 0x20: case 0x21: case 0x23: case 0x24: case 0x25:
        return Kind::Load;
    case 0x28: case 0x29: case 0x2B:
        return Kind::Store;
    default:   // ADDI, the coprocessors, LWL/LWR/SWL/SWR, LWC2/SWC2, hooks
        return Kind::Routine;
    }
}

// ---- Pieces of code ----

void syncCycles(uint32_t upTo)
{
    if (upTo > synced) {
        x64AluMI(ALU_ADD, kCycle, upTo - synced);
        synced = upTo;
    }
}

void leave() { x64JmpTo(nextStub); }

// The tests of recNextBlock that let a block go straight on to the next:
// linking allowed, no stop requested or due, not paused.
void linkTests()
{
    x64CmpByteZero(&recLinking);
    x64JccTo(CC_E, nextStub);
    x64CmpByteZero(const_cast<const bool*>(&cpuStopRequested));
    x64JccTo(CC_NE, nextStub);
    x64CmpByteZero(&cpuStopArmed);
    uint8_t* unarmed = x64Jcc(CC_E);
    x64Load(RAX, kCycle);
    x64AluRAbs(ALU_SUB, RAX, &cpuStopCycle);
    x64JccTo(CC_NS, nextStub);
    x64Patch(unarmed);
    x64CmpAbsZero(&runState);
    x64JccTo(CC_E, nextStub);
}

// With the entry in eax: into that block, or through nextStub when none is
// compiled.
void enterEntry()
{
    x64TestRR(RAX, RAX);
    x64JccTo(CC_E, nextStub);
    x64StoreByteAbs(&recCodeChanged, 0);
    x64JmpR(RAX);
}

// With pc stored, goes straight on to the block at target when pc is still
// target, that block is compiled and the link tests pass; otherwise through
// nextStub.
void goOn(uint32_t target)
{
    const uint32_t* entry = recBlockEntry(target);
    if (!inlineLinks || !entry) {
        leave();
        return;
    }
    x64AluMI(ALU_CMP, kPc, target);
    x64JccTo(CC_NE, nextStub);
    linkTests();
    // A block that a mirror of target compiled holds that mirror's addresses.
    x64LoadAbs(RAX, entry + REC_PC_TABLE_OFFSET / 4);
    x64AluRI(ALU_CMP, RAX, target);
    x64JccTo(CC_NE, nextStub);
    x64LoadAbs(RAX, entry);
    enterEntry();
}

// The same for whatever pc holds (a register jump), looked up through the
// page table: emitted once, jumped to by the tails.
void emitLookupStub()
{
    if (!inlineLinks) {
        x64JmpTo(nextStub);
        return;
    }
    linkTests();
    x64Load(RAX, kPc);
    x64MovRR(RCX, RAX);
    x64ShiftRI(SHIFT_SHR, RCX, 16);
    x64LoadAbs64(RDX, &recPageTable);
    x64LoadTable64(RDX, RDX, RCX);
    x64TestRR64(RDX, RDX);
    x64JccTo(CC_E, nextStub);
    x64AluRI(ALU_AND, RAX, 0xFFFC);
    x64AddRR64(RDX, RAX);
    x64LoadFrom(RCX, RDX, int32_t(REC_PC_TABLE_OFFSET));
    x64AluRM(ALU_CMP, RCX, kPc);
    x64JccTo(CC_NE, nextStub);
    x64LoadFrom(RAX, RDX, 0);
    enterEntry();
}

// Leaves at pc with the state the interpreter would show there.
void exitAt(uint32_t pc, uint32_t code, uint32_t cycles)
{
    syncCycles(cycles);
    x64StoreI(kPc, pc);
    x64StoreI(kCode, code);
    goOn(pc);
}

void load(X64Reg to, uint32_t r) { x64Load(to, gpr(r)); }

void address(uint32_t c)
{
    load(RDI, rsOf(c));
    if (immSigned(c)) x64Lea(RDI, RDI, int32_t(immSigned(c)));
}

void aluRegisters(uint32_t c, X64Alu op, bool invert)
{
    if (!rdOf(c)) return;
    load(RAX, rsOf(c));
    x64AluRM(op, RAX, gpr(rtOf(c)));
    if (invert) x64Not(RAX);
    x64Store(gpr(rdOf(c)), RAX);
}

void compareRegisters(uint32_t c, X64Cond cc)
{
    if (!rdOf(c)) return;
    load(RAX, rsOf(c));
    x64AluRM(ALU_CMP, RAX, gpr(rtOf(c)));
    x64SetccZx(cc, RAX);
    x64Store(gpr(rdOf(c)), RAX);
}

void shiftImmediate(uint32_t c, X64Shift op)
{
    if (!rdOf(c)) return;
    load(RAX, rtOf(c));
    if (saOf(c)) x64ShiftRI(op, RAX, uint8_t(saOf(c)));
    x64Store(gpr(rdOf(c)), RAX);
}

void shiftVariable(uint32_t c, X64Shift op)
{
    if (!rdOf(c)) return;
    load(RCX, rsOf(c));
    load(RAX, rtOf(c));
    x64ShiftRCl(op, RAX);
    x64Store(gpr(rdOf(c)), RAX);
}

void aluImmediate(uint32_t c, X64Alu op, uint32_t imm)
{
    if (!rtOf(c)) return;
    load(RAX, rsOf(c));
    if (imm || op == ALU_AND) x64AluRI(op, RAX, imm);
    x64Store(gpr(rtOf(c)), RAX);
}

void compareImmediate(uint32_t c, X64Cond cc)
{
    if (!rtOf(c)) return;
    load(RAX, rsOf(c));
    x64AluRI(ALU_CMP, RAX, immSigned(c));
    x64SetccZx(cc, RAX);
    x64Store(gpr(rtOf(c)), RAX);
}

void move(int32_t to, int32_t from, uint32_t r)
{
    if (!r && to != kLo && to != kHi) return;
    x64Load(RAX, from);
    x64Store(to, RAX);
}

void multiply(uint32_t c, bool isSigned)
{
    load(RAX, rsOf(c));
    x64MulM(isSigned, gpr(rtOf(c)));
    x64Store(kLo, RAX);
    x64Store(kHi, RDX);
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
        case 0x10: move(gpr(rdOf(c)), kHi, rdOf(c)); return;
        case 0x11: move(kHi, gpr(rsOf(c)), 1); return;
        case 0x12: move(gpr(rdOf(c)), kLo, rdOf(c)); return;
        case 0x13: move(kLo, gpr(rsOf(c)), 1); return;
        case 0x18: multiply(c, true); return;
        case 0x19: multiply(c, false); return;
        case 0x21: aluRegisters(c, ALU_ADD, false); return;
        case 0x23: aluRegisters(c, ALU_SUB, false); return;
        case 0x24: aluRegisters(c, ALU_AND, false); return;
        case 0x25: aluRegisters(c, ALU_OR, false); return;
        case 0x26: aluRegisters(c, ALU_XOR, false); return;
        case 0x27: aluRegisters(c, ALU_OR, true); return;
        case 0x2A: compareRegisters(c, CC_L); return;
        case 0x2B: compareRegisters(c, CC_B); return;
        default: return;
        }
    case 0x09: aluImmediate(c, ALU_ADD, immSigned(c)); return;
    case 0x0A: compareImmediate(c, CC_L); return;
    case 0x0B: compareImmediate(c, CC_B); return;
    case 0x0C: aluImmediate(c, ALU_AND, immZero(c)); return;
    case 0x0D: aluImmediate(c, ALU_OR, immZero(c)); return;
    case 0x0E: aluImmediate(c, ALU_XOR, immZero(c)); return;
    case 0x0F:
        if (rtOf(c)) x64StoreI(gpr(rtOf(c)), immZero(c) << 16);
        return;
    default: return;
    }
}

// Plain memory is read and written inline, through the page tables as the
// bus does; the I/O page, unmapped pages and unaligned accesses call the
// bus with cpuState.cycle up to date, as device registers read and
// schedule against it.

// With the address in edi: rcx = the host page from `table`, eax = the
// offset in it; the jumps to the bus path are added to `slow`. Whatever
// page maps the scratchpad and I/O block goes to the bus.
template <size_t N>
void pagePath(uint8_t** const* table, uint32_t bytes, uint8_t* (&slow)[N], size_t& count)
{
    if (bytes > 1) {
        x64TestRI(RDI, bytes - 1);
        slow[count++] = x64Jcc(CC_NE);
    }
    x64MovRR(RAX, RDI);
    x64ShiftRI(SHIFT_SHR, RAX, 16);
    x64LoadAbs64(RCX, table);
    x64LoadTable64(RCX, RCX, RAX);
    x64TestRR64(RCX, RCX);
    slow[count++] = x64Jcc(CC_E);
    x64CmpRAbs64(RCX, &IoBlock);
    slow[count++] = x64Jcc(CC_E);
    x64MovzxW(RAX, RDI);
}

// The bus routine, with the cycles of this instruction counted for it only.
void busCall(const void* routine)
{
    const uint32_t ahead = recCompile.count - synced;
    if (ahead) x64AluMI(ALU_ADD, kCycle, ahead);
    x64Call(routine);
    if (ahead) x64AluMI(ALU_SUB, kCycle, ahead);
}

void translateLoad(uint32_t c)
{
    struct Width {
        X64Width inlineWidth;
        uint32_t bytes;
        uint32_t (*bus)(uint32_t);
    };
    Width w;
    switch (c >> 26) {
    case 0x20: w = {LOAD_S8, 1, read8s}; break;
    case 0x21: w = {LOAD_S16, 2, read16s}; break;
    case 0x23: w = {LOAD_32, 4, read32}; break;
    case 0x24: w = {LOAD_U8, 1, read8u}; break;
    default: w = {LOAD_U16, 2, read16u}; break;
    }
    address(c);
    if (!inlineMemory) {
        syncCycles(recCompile.count);
        x64Call(reinterpret_cast<const void*>(w.bus));
    } else {
        uint8_t* slow[3];
        size_t count = 0;
        pagePath(&readPageTable, w.bytes, slow, count);
        x64LoadIndexed(w.inlineWidth, RAX, RCX, RAX);
        uint8_t* done = x64Jmp();
        for (size_t i = 0; i < count; i++) x64Patch(slow[i]);
        busCall(reinterpret_cast<const void*>(w.bus));
        x64Patch(done);
    }
    if (rtOf(c)) x64Store(gpr(rtOf(c)), RAX);
}

// A store that discarded compiled code ends the block after itself, unless
// it is a delay slot, after which only the tail follows.
void translateStore(uint32_t c, uint32_t pc, bool delaySlot)
{
    uint32_t bytes;
    void (*bus)(uint32_t, uint32_t);
    switch (c >> 26) {
    case 0x28: bytes = 1; bus = write8; break;
    case 0x29: bytes = 2; bus = write16; break;
    default: bytes = 4; bus = write32; break;
    }
    address(c);
    load(RSI, rtOf(c));
    uint8_t* plain[2] = {};
    if (!inlineMemory) {
        syncCycles(recCompile.count);
        x64Call(reinterpret_cast<const void*>(bus));
    } else {
        uint8_t* slow[3];
        size_t count = 0;
        pagePath(&writePageTable, bytes, slow, count);
        x64StoreIndexed(bytes, RCX, RAX, RSI);
        // Over compiled code? Only RAM holds any.
        x64AddRR64(RCX, RAX);
        x64SubRAbs64(RCX, &ram);
        x64CmpRI64(RCX, RAM_SIZE);
        plain[0] = x64Jcc(CC_AE);
        x64ShiftRI(SHIFT_SHR, RCX, 2);
        x64BtAbs(recCodeBits, RCX);
        plain[1] = x64Jcc(CC_AE);
        x64ShiftRI(SHIFT_SHL, RCX, 2);
        x64MovRR(RDI, RCX);
        x64MovRI(RSI, bytes);
        x64Call(reinterpret_cast<const void*>(recCodeWritten));
        uint8_t* check = x64Jmp();
        for (size_t i = 0; i < count; i++) x64Patch(slow[i]);
        busCall(reinterpret_cast<const void*>(bus));
        x64Patch(check);
    }
    if (!delaySlot) {
        x64CmpByteZero(&recCodeChanged);
        uint8_t* same = x64Jcc(CC_E);
        const uint32_t keep = synced;
        exitAt(pc + 4, c, recCompile.count);
        synced = keep;
        x64Patch(same);
    }
    for (uint8_t* p : plain) {
        if (p) x64Patch(p);
    }
}

void translateRoutine(uint32_t c, uint32_t pc)
{
    syncCycles(recCompile.count);
    x64StoreI(kPc, pc + 4);
    x64StoreI(kCode, c);
    x64MovRI(RDI, c);
    x64Call(reinterpret_cast<const void*>(interpret));
    x64TestRR(RAX, RAX);
    x64JccTo(CC_NE, nextStub);
}

// The block ends before the instruction at pc, which the interpreter runs.
void handToInterpreter(uint32_t pc)
{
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
        if (kindOf(slot) == Kind::Load) translateLoad(slot);
        else translateRoutine(slot, pc + 4);
        exitAt(pc + 8, slot, recCompile.count);
    }
    recCompile.branch = 1;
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
    const uint32_t offsetTarget = pc + 4 + (immSigned(c) << 2);
    uint32_t target = offsetTarget;
    bool registerTarget = false;
    bool conditional = true;
    X64Cond cc = CC_E;
    const uint32_t op = c >> 26;
    switch (op) {
    case 0x00:   // JR, JALR
        registerTarget = true;
        conditional = false;
        load(R13, rsOf(c));
        if ((c & 63) == 0x09 && rdOf(c)) x64StoreI(gpr(rdOf(c)), link);
        break;
    case 0x01: {
        const uint32_t rt = rtOf(c);
        cc = (rt & 1) ? CC_GE : CC_L;
        load(RAX, rsOf(c));
        x64AluRI(ALU_CMP, RAX, 0);
        x64SetccZx(cc, R12);
        if (rt & 0x10) x64StoreI(gpr(31), link);
        break;
    }
    case 0x02: case 0x03:
        conditional = false;
        target = ((pc + 4) & 0xF0000000) | ((c & 0x03FFFFFF) << 2);
        if (op == 0x03) x64StoreI(gpr(31), link);
        break;
    case 0x04: case 0x05:
        load(RAX, rsOf(c));
        x64AluRM(ALU_CMP, RAX, gpr(rtOf(c)));
        x64SetccZx(op == 0x04 ? CC_E : CC_NE, R12);
        break;
    default:   // BLEZ, BGTZ
        load(RAX, rsOf(c));
        x64AluRI(ALU_CMP, RAX, 0);
        x64SetccZx(op == 0x06 ? CC_LE : CC_G, R12);
        break;
    }

    if (slotKind != Kind::Inline && slotKind != Kind::Store) {
        translateSlotByInterpreter(slot, pc, target, registerTarget, conditional);
        return;
    }
    recCompile.count++;
    recCompile.pc += 4;
    if (slotKind == Kind::Store) translateStore(slot, pc + 4, true);
    else translateInline(slot);

    uint8_t* notTaken = nullptr;
    if (conditional) {
        x64TestRR(R12, R12);
        notTaken = x64Jcc(CC_E);
    }
    const uint32_t keep = synced;
    syncCycles(recCompile.count);
    if (registerTarget) x64Store(kPc, R13);
    else x64StoreI(kPc, target);
    x64StoreI(kCode, slot);
    x64Call(eventsStub);
    if (registerTarget) x64JmpTo(lookupStub);
    else goOn(target);
    if (conditional) {
        synced = keep;
        x64Patch(notTaken);
        exitAt(link, slot, recCompile.count);
    }
    recCompile.branch = 1;
}

// Called with the stack as a function sees it. Nothing is due when the root
// counters' next update, the device events, a pending enabled interrupt
// and the console hooks all have nothing to do: the common case of a taken
// branch returns at once, everything else goes to cpuTestEvents itself.
void emitEventsStub()
{
    if (!inlineEvents) {
        x64JmpTo(reinterpret_cast<const void*>(cpuTestEvents));
        return;
    }
    uint8_t* due[4];
    x64Load(RAX, kCycle);
    x64AluRAbs(ALU_SUB, RAX, &timerNextStart);
    x64AluRAbs(ALU_CMP, RAX, &timerNextDelta);
    due[0] = x64Jcc(CC_AE);
    x64AluMI(ALU_CMP, kPending, 0);
    due[1] = x64Jcc(CC_NE);
    x64LoadAbs64(RCX, &IoBlock);
    x64LoadFrom(RAX, RCX, int32_t(IO_ISTAT));
    x64AluRFrom(ALU_AND, RAX, RCX, int32_t(IO_IMASK));
    due[2] = x64Jcc(CC_NE);
    x64CmpAbsZero(&emuConfig.PsxOut);
    uint8_t* quiet = x64Jcc(CC_E);
    x64CmpAbsZero(&emuConfig.Hle);
    due[3] = x64Jcc(CC_E);
    x64Patch(quiet);
    x64Ret();
    for (uint8_t* field : due) x64Patch(field);
    x64JmpTo(reinterpret_cast<const void*>(cpuTestEvents));
}

}  // namespace

int recGenInit()
{
    const void* linkData[] = {&recLinking, const_cast<const bool*>(&cpuStopRequested), &cpuStopArmed, &cpuStopCycle,
                              &runState, &recCodeChanged, &recPageTable,
                              recBiosBlocks + (REC_PC_TABLE_OFFSET + REC_BIOS_TABLE_SIZE) / 4};
    inlineLinks = true;
    for (const void* p : linkData) inlineLinks = inlineLinks && x64Reachable(p);
    const void* memoryData[] = {&readPageTable, &writePageTable, &ram, &IoBlock, recCodeBits + REC_CODE_MAP_WORDS};
    inlineMemory = true;
    for (const void* p : memoryData) inlineMemory = inlineMemory && x64Reachable(p);
    const void* eventData[] = {&timerNextStart, &timerNextDelta, &IoBlock, &emuConfig.PsxOut, &emuConfig.Hle};
    inlineEvents = true;
    for (const void* p : eventData) inlineEvents = inlineEvents && x64Reachable(p);
    return 0;
}

void recGenReset()
{
    enterStub = recOut;
    for (X64Reg r : {RBX, R12, R13, R14, R15}) x64Push(r);
    x64MovRI64(RBX, uint64_t(reinterpret_cast<uintptr_t>(&cpuState)) + kBase);
    x64JmpR(RDI);
    leaveStub = recOut;
    for (X64Reg r : {R15, R14, R13, R12, RBX}) x64Pop(r);
    x64Ret();
    eventsStub = recOut;
    emitEventsStub();
    nextStub = recOut;
    x64Call(reinterpret_cast<const void*>(recNextBlock));
    x64TestRR(RAX, RAX);
    x64JccTo(CC_E, leaveStub);
    // The entry comes back in eax; the upper half of rax is undefined.
    x64MovRR(RAX, RAX);
    x64JmpR(RAX);
    lookupStub = recOut;
    emitLookupStub();
}

void recGenBlockStart() { synced = 0; }

void recGenTranslate(uint32_t code)
{
    const uint32_t pc = recCompile.pc - 4;
    switch (kindOf(code)) {
    case Kind::Inline: translateInline(code); break;
    case Kind::Load: translateLoad(code); break;
    case Kind::Store: translateStore(code, pc, false); break;
    case Kind::Branch: translateBranch(code, pc); break;
    case Kind::Routine: translateRoutine(code, pc); break;
    case Kind::Interpreter: handToInterpreter(pc); break;
    }
}

void recGenLengthTail() { exitAt(recCompile.pc, cpuState.code, recCompile.count); }

void recGenExecute(uint32_t entry)
{
    reinterpret_cast<void (*)(uintptr_t)>(const_cast<uint8_t*>(enterStub))(entry);
}
