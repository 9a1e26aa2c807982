// What the IA-32 code generator's files share: instruction fields, the
// constant table's operations, host addresses as generated code embeds them,
// calls to host routines and the ways out of a block.
#pragma once

#include <cstdint>

#include "core/cpu.h"
#include "core/cpu_fields.h"
#include "recompiler/ia32_emitter.h"
#include "recompiler/rec_driver.h"

static_assert(sizeof(void*) == 4, "the IA-32 code generator embeds whole host addresses in 32 bits");

using Ia32Translator = void (*)(uint32_t code);

// Host addresses as operands.
inline uint32_t ia32Addr(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
template <typename F>
uint32_t ia32Routine(F* f) { return uint32_t(reinterpret_cast<uintptr_t>(f)); }
inline uint32_t ia32Gpr(uint32_t r) { return ia32Addr(&cpuState.gpr[r]); }
inline uint32_t ia32Field(const uint32_t& field) { return ia32Addr(&field); }

// The constant table.
inline bool ia32Known(uint32_t r) { return recConstants[r].known != 0; }
inline uint32_t ia32Value(uint32_t r) { return recConstants[r].value; }
// r becomes the constant v (nothing for r0, which stays 0).
void ia32SetConstant(uint32_t r, uint32_t v);
// Code is emitted that writes r: its constant is forgotten.
void ia32Drop(uint32_t r);
// Every known register written back to CpuState and forgotten.
void ia32Flush();

// Source register r into a host register (its constant or its word).
void ia32Load(Ia32Reg to, uint32_t r);
// Host register into destination r, which is dropped (nothing for r0).
void ia32Store(uint32_t r, Ia32Reg from);
// Destination r from an immediate or a register that holds it.
void ia32StoreValue(uint32_t m, uint32_t r);

// Calls out of generated code find the stack 16-byte aligned, as the host
// ABI has it: blocks run with esp on a 16-byte boundary (the entry stub puts
// it there) and a call's arguments are padded to 16 bytes before they are
// pushed, so whatever stays on the stack keeps the boundary.
constexpr uint32_t ia32ArgPad(uint32_t argBytes) { return (16 - argBytes % 16) % 16; }
// sub esp, the pad of `argBytes` of arguments about to be pushed.
void ia32PadArgs(uint32_t argBytes);
// A cdecl call whose padded arguments stay on the stack until the block's
// tail pops them all.
void ia32CallHost(uint32_t routine, uint32_t argBytes);
// A cdecl call whose padded arguments are popped at once: on a path that
// joins another with the stack as it was.
void ia32CallAndPop(uint32_t routine, uint32_t argBytes);
// A library function through its pointer cell: it removes its own
// arguments (stdcall), and the pad goes at once, so that what stays
// counted is whole 16-byte units.
void ia32CallLibrary(uint32_t cell, uint32_t argBytes);

// Jumps to code emitted before (the shared stubs).
void ia32JccTo(Ia32Cond cond, const uint8_t* target);
void ia32JmpTo(const uint8_t* target);

// Guest instructions from the block start to compile pc (delay slot and
// all): the cycles of a path that leaves the block there.
uint32_t ia32BlockCycles();
// Cycles of the path being emitted that are already in cpuState.cycle.
// Host routines are called with the count through their instruction, as
// the interpreter counts each instruction before it runs.
extern uint32_t ia32Synced;
void ia32SyncCycles(uint32_t upTo);
void ia32SyncCycles();
// The end of every way out: cpuState.code as the interpreter leaves it
// (the last word run), the block's cycles added (ia32SyncCycles), then the
// pushed arguments popped and on to the block at pc: at a pc known here
// straight into its block when that is compiled and linking is allowed, at
// one stored by generated code or a routine through the page table, else
// back to the execute loop.
void ia32StoreCode();
void ia32PopAndGoOn(uint32_t pc);
void ia32PopAndLookUp();
// pc stored as `pc`, then the way out at a known pc.
void ia32LeaveTo(uint32_t pc);
// pc as a routine or generated code stored it.
void ia32LeaveBlock();
// After code that may have written guest memory: when that discarded a
// compiled block, the block is left at compile pc with every known
// register written back (the table itself is kept for the code that
// follows). Not needed in a delay slot, whose tail leaves anyway.
void ia32LeaveIfCodeChanged();

// The stubs at the start of the code buffer (ia32_gen_link.cpp), emitted
// after every reset and full flush.
void ia32EmitStubs();
// Entered by the host with the entry of a block as its argument.
extern const uint8_t* ia32EnterStub;
// Called from a taken branch's tail: cpuTestEvents when it has work.
extern const uint8_t* ia32EventsStub;
// Jumped to at the end of a block, with pc stored and the stack at block
// level: the next block through recNextBlock, or back to the host.
extern const uint8_t* ia32NextStub;
// The same with eax the entry of the block at pc (0: not compiled), which
// is entered directly when linking is allowed.
extern const uint8_t* ia32LinkStub;
// The same for whatever pc holds, found through the page table.
extern const uint8_t* ia32LookupStub;

// Translates one word by its primary opcode (a delay slot among others).
void ia32TranslateWord(uint32_t code);

// The interpreter's routine runs the word (constants written back, pc after
// it, cpuState.code the word); the block is left when the routine moved pc,
// ran other guest code or discarded compiled code. Never in the delay slot
// of a taken branch, which the interpreter runs whole.
void ia32Interpret(uint32_t code);
// When Status & mask equals `raises`, the word's routine raises its
// exception (coprocessor unusable) and the block is left; otherwise the
// code that follows runs with the constant table as it was.
void ia32RaiseIf(uint32_t mask, uint32_t raises, uint32_t code);
// Whether the word is a hook of the built-in BIOS (else it is SWC3).
bool ia32IsHook(uint32_t code);

// Translator tables.
void ia32TranslateSpecial(uint32_t code);
void ia32TranslateRegimm(uint32_t code);
void ia32TranslateCop0(uint32_t code);
void ia32TranslateCop2(uint32_t code);
void ia32TranslateLwc2(uint32_t code);
void ia32TranslateSwc2(uint32_t code);

// Per family (ia32_gen_alu.cpp, ia32_gen_memory.cpp, ia32_gen_branch.cpp).
void ia32AluImmediate(uint32_t code);
void ia32Lui(uint32_t code);
void ia32Load8(uint32_t code);
void ia32Load16(uint32_t code);
void ia32Load32(uint32_t code);
void ia32LoadLeftRight(uint32_t code);
void ia32Store8(uint32_t code);
void ia32Store16(uint32_t code);
void ia32Store32(uint32_t code);
void ia32StoreLeftRight(uint32_t code);
void ia32Jump(uint32_t code);
void ia32BranchEqual(uint32_t code);
void ia32BranchZero(uint32_t code);
void ia32Hook(uint32_t code);

// SPECIAL functions.
void ia32Shift(uint32_t code);
void ia32ShiftVariable(uint32_t code);
void ia32JumpRegister(uint32_t code);
void ia32Syscall(uint32_t code);
void ia32MoveHiLo(uint32_t code);
void ia32Multiply(uint32_t code);
void ia32Divide(uint32_t code);
void ia32AluRegister(uint32_t code);
