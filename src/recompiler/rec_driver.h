// The recompiler's driver, shared by its two code generators (x86-64 in the
// main build, IA-32 in the 32-bit build; exactly one is linked). The driver
// owns the block tables, the page table, the code buffer, the compile state
// and the constant table, looks blocks up, compiles and runs them, and
// discards them when guest code changes. A code generator translates guest
// instructions into the buffer and writes the blocks' tails.
//
// Order of one compilation (recCompileBlock): full flush when the buffer is
// nearly full, align the output pointer, store it into the entry of pc,
// recGenBlockStart, then for each guest word: fetch, count, store it into
// cpuState.code, recGenTranslate; the block is complete when the translator
// set recCompile.branch (it emitted its own tail) or, after
// REC_BLOCK_INSTRUCTIONS words, the driver calls recGenLengthTail. The
// length tail also ends a block before a word whose page is not mapped and
// when the buffer has no room for another instruction, so that neither is
// ever compiled into.
#pragma once

#include <cstdint>

#include "core/cpu.h"

// ---- What the driver provides ----

constexpr uint32_t REC_CODE_SIZE = 0x800000;
// More bytes used than this and the next compilation flushes everything.
constexpr uint32_t REC_FLUSH_USED = 0x7EFFFF;
// Room one translated instruction (with a tail) may take at most; the
// compile loop ends a block rather than let it pass the buffer's end.
constexpr uint32_t REC_INSTRUCTION_ROOM = 0x400;
constexpr uint32_t REC_BLOCK_INSTRUCTIONS = 500;
constexpr uint32_t REC_BLOCK_ALIGN = 32;
constexpr uint32_t REC_RAM_TABLE_SIZE = 0x200000;
constexpr uint32_t REC_BIOS_TABLE_SIZE = 0x80000;

// Block tables: one 32-bit entry per guest word at the word's byte offset,
// holding the host address of the block that starts there (0: none). The
// execute view of the code buffer lies below 4 GB on every host, so an
// entry always holds a whole address; the tables themselves lie below 2 GB,
// where generated code reaches them with 32-bit absolute addresses.
extern uint32_t* recRamBlocks;
extern uint32_t* recBiosBlocks;
// One pointer per 64 KB guest page into the block tables (null: no code can
// run there): the pages the bus fetches instructions from, so RAM pages of
// all three segments and their mirrors share the RAM table and the BIOS
// windows the BIOS table.
extern uint8_t** recPageTable;

// Entry of guest address pc, or null when its page has no table.
inline uint32_t* recBlockEntry(uint32_t pc)
{
    uint8_t* page = recPageTable[pc >> 16];
    return page ? reinterpret_cast<uint32_t*>(page + (pc & 0xFFFC)) : nullptr;
}

// Beside every entry, this far on, the guest address its block was compiled
// for: mirrors share the entry, but a block's code holds its own addresses
// (links, exits), so it runs only when entered at that address.
constexpr uint32_t REC_PC_TABLE_OFFSET = 0x400000;
inline uint32_t& recBlockPc(uint32_t* entry) { return entry[REC_PC_TABLE_OFFSET / 4]; }

// Whether the entry holds a block compiled for pc.
inline bool recBlockFor(uint32_t* entry, uint32_t pc) { return *entry != 0 && recBlockPc(entry) == pc; }

// The code buffer, mapped twice: generated code runs from the execute view
// and is written through the write view, so no page is ever writable and
// executable at once. recOut is the emitter's output pointer, an address
// in the execute view; recEmitByte writes through the other.
extern uint8_t* recCodeStart;
extern uint8_t* recOut;
extern intptr_t recWriteDelta;   // write view minus execute view

inline void recEmitByte(uint8_t b) { *(recOut++ + recWriteDelta) = b; }
inline uint8_t* recWritable(uint8_t* executable) { return executable + recWriteDelta; }
inline uint32_t recCodeUsed() { return uint32_t(recOut - recCodeStart); }

// Compile state, live while one block is translated.
struct RecCompileState {
    uint32_t pc;           // guest address of the next word to translate
    uint32_t start;        // guest address of the block's first word
    uint32_t count;        // guest words translated so far
    int branch;            // 0; 1 after a branch, 2 after SYSCALL or a hook: the tail is emitted
    uint32_t stackBytes;   // argument bytes pushed and not yet popped (IA-32)
};
extern RecCompileState recCompile;

// Run-time target of a register jump, written by generated code.
extern uint32_t recBranchTarget;

// Guest registers whose values are known at compile time. r0 is always the
// known constant 0.
struct RecConstant {
    uint32_t known;
    uint32_t value;
};
extern RecConstant recConstants[32];
void recClearConstants();

// Set when invalidation discarded a compiled block. The driver clears it
// before it enters a block; generated code tests it after whatever may have
// written guest memory (its own stores, calls into the interpreter and the
// bus) and leaves the block at the next instruction when it is set, so that
// a block never runs on over code that has changed under it.
extern uint8_t recCodeChanged;

// Discards every compiled block that covers any of `words` guest words from
// address on (the recompiler's invalidate operation).
void recInvalidate(uint32_t address, uint32_t words);

// 1 while blocks may run on into the next without returning: under run,
// never in a nested runBlock (which runs one block only).
extern uint8_t recLinking;

// Entry of the block at pc, compiled if need be, when the block that just
// stored pc may go straight on to it; 0 when control must return to the
// execute loop first (a stop request, a pause, a nested run, which runs one
// block only, or no room to compile without a flush). Blocks that link
// directly call it at their ends.
uint32_t recNextBlock();

// Sets cpuCheckCycle for blocks that go on into the next without the
// event test: the cycle at which the root counters, a scheduled event or
// the armed stop are next due; now while the test has something to do on
// every branch (a pending interrupt, the console hooks) or blocks must not
// go on (no linking, paused, stop requested).
void recPlanCheck();

// Compiles the block at pc unless it is compiled; false when pc has no
// block table or the buffer has no room without a flush.
bool recCompileAt(uint32_t pc);

// What compilation has produced since start-up.
struct RecStatistics {
    uint64_t blocks;
    uint64_t instructions;   // guest words translated
    uint64_t bytes;          // host code emitted, alignment included
};
extern RecStatistics recStatistics;

// Word of guest code at address for the compiler (0 when unmapped).
uint32_t recFetch(uint32_t address);

// ---- What a code generator provides ----

// Once at backend init, after the buffer exists; 0 or -1.
int recGenInit();
// After every reset and full flush, with recOut at the buffer's start: the
// generator may emit shared code (entry stubs) there before the first block.
void recGenReset();
// Before the first word of a block, with recOut at its entry.
void recGenBlockStart();
// Translates the word in cpuState.code, the one at recCompile.pc - 4.
void recGenTranslate(uint32_t code);
// Leaves the block at recCompile.pc without an event check: constants
// written back, pc stored, the block's cycles added.
void recGenLengthTail();
// Runs the block whose code starts at entry; returns once it returned.
void recGenExecute(uint32_t entry);
