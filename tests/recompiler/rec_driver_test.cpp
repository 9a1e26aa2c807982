// The recompiler's driver on hand-built code: block length, lookup through
// mirrors, invalidation of changed code wherever it is written from, the
// buffer flush and the unrecoverable error.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "core/cpu.h"
#include "core/interpreter.h"
#include "machine.h"
#include "mips_words.h"
#include "platform/messages.h"
#include "recompiler/rec_code_map.h"
#include "recompiler/rec_driver.h"
#include "recompiler/recompiler.h"

namespace {

using namespace mips;

constexpr uint32_t kCode = 0x80010000;

std::string boxes;
void captureBox(const char* text) { boxes += text; }

MachineConfig recompilerConfig()
{
    MachineConfig config;
    config.adjust = [](EmuConfig& c) { c.Cpu = 0; };
    return config;
}

void put(uint32_t address, const std::vector<uint32_t>& words)
{
    for (size_t i = 0; i < words.size(); i++) memStore32(ram + ((address + 4 * i) & 0x1FFFFF), words[i]);
}

class RecDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(machine.ok());
        ASSERT_EQ(currentBackend, &recompilerBackend);
        cpuState.pc = kCode;
    }

    // Runs blocks until pc reaches `until` (or too many blocks ran).
    void runTo(uint32_t until)
    {
        for (int i = 0; i < 10000 && cpuState.pc != until && !cpuShouldStop(); i++) currentBackend->runBlock();
        ASSERT_EQ(cpuState.pc, until);
    }

    TestMachine machine{recompilerConfig()};
};

TEST_F(RecDriver, StraightRunOf600InstructionsIsSplit500And100)
{
    std::vector<uint32_t> code(600, addiu(T0, T0, 1));
    code.insert(code.end(), {j(kCode + 0x1000), NOP});
    put(kCode, code);
    const uint32_t cycle = cpuState.cycle;
    currentBackend->runBlock();
    EXPECT_EQ(cpuState.pc, kCode + 2000);
    EXPECT_EQ(cpuState.cycle - cycle, 500u);
    EXPECT_EQ(cpuState.gpr[T0], 500u);
    // The other 100, then the jump and its delay slot.
    currentBackend->runBlock();
    EXPECT_EQ(cpuState.pc, kCode + 0x1000);
    EXPECT_EQ(cpuState.cycle - cycle, 602u);
    EXPECT_EQ(cpuState.gpr[T0], 600u);
}

TEST_F(RecDriver, MirroredAddressesShareOneEntryButRunTheirOwnAddresses)
{
    EXPECT_EQ(recBlockEntry(0x00001000), recBlockEntry(0x80001000));
    EXPECT_EQ(recBlockEntry(0x00001000), recBlockEntry(0xA0001000));
    EXPECT_EQ(recBlockEntry(0x00001000), recBlockEntry(0x00201000));
    put(0x1000, {addiu(T0, 0, 7), j(0x1010), NOP});
    cpuState.pc = 0xA0001000;
    currentBackend->runBlock();
    ASSERT_NE(*recBlockEntry(0x80001000), 0u);
    EXPECT_EQ(cpuState.gpr[T0], 7u);
    EXPECT_EQ(cpuState.pc, 0xA0001010u);
    // The same code through KSEG0 jumps within KSEG0 and links there.
    put(0x1000, {addiu(T0, 0, 7), 0x0C000404, NOP});   // jal 0x1010
    for (uint32_t base : {0x80000000u, 0xA0000000u, 0x00000000u, 0x80000000u}) {
        SCOPED_TRACE(base);
        cpuState.pc = base | 0x1000;
        currentBackend->runBlock();
        EXPECT_EQ(cpuState.pc, base | 0x1010);
        EXPECT_EQ(cpuState.gpr[RA], base | 0x100C);
    }
}

// Changed code runs as changed, whether the first word or one in the middle
// of a block was written, and from whichever writer.
TEST_F(RecDriver, WrittenCodeIsRecompiled)
{
    struct Case {
        const char* writer;
        uint32_t word;   // index of the word changed
        void (*write)(uint32_t address, uint32_t value);
    };
    const Case cases[] = {
        {"memWrite32, first word", 0, [](uint32_t a, uint32_t v) { memWrite32(a, v); }},
        {"memWrite32, middle word", 2, [](uint32_t a, uint32_t v) { memWrite32(a, v); }},
        {"memWrite16 through a mirror", 2, [](uint32_t a, uint32_t v) { memWrite16(a ^ 0x80600000, uint16_t(v)); }},
        {"memWrite8 into the last word", 3, [](uint32_t a, uint32_t v) { memWrite8(a, uint8_t(v)); }},
        {"bulk copy", 1, [](uint32_t a, uint32_t v) { memCopyIn(a, &v, 4); }},
        {"invalidate after a write through memPointer",
         2, [](uint32_t a, uint32_t v) {
             memStore32(memPointer(a), v);
             currentBackend->invalidate(a, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        machine.reset();
        // Four instructions adding 1 each; the changed one adds 0x10 (an
        // immediate whose low byte differs, so that byte writes show too).
        put(kCode, {addiu(T0, T0, 1), addiu(T0, T0, 1), addiu(T0, T0, 1), addiu(T0, T0, 1), j(kCode + 0x40), NOP});
        cpuState.pc = kCode;
        runTo(kCode + 0x40);
        EXPECT_EQ(cpuState.gpr[T0], 4u);
        c.write(kCode + 4 * c.word, addiu(T0, T0, 0x10));
        cpuState.pc = kCode;
        runTo(kCode + 0x40);
        EXPECT_EQ(cpuState.gpr[T0], 4u + 3 + 0x10);
    }
}

TEST_F(RecDriver, StoreIntoTheRunningBlockIsSeenByItsNextInstructions)
{
    // sw t1, 12(s0) replaces the addiu t0 at kCode + 12 with addiu t0, t0, 0x100.
    put(kCode, {lui(S0, kCode >> 16), sw(T1, 12, S0), addiu(T0, T0, 1), addiu(T0, T0, 1), j(kCode + 0x40), NOP});
    cpuState.gpr[T1] = addiu(T0, T0, 0x100);
    runTo(kCode + 0x40);
    EXPECT_EQ(cpuState.gpr[T0], 0x101u);
}

TEST_F(RecDriver, StoreInADelaySlotOverTheBranchTarget)
{
    // The jump's delay slot rewrites the jump's target before it runs.
    put(kCode, {lui(S0, kCode >> 16), j(kCode + 0x20), sw(T1, 0x20, S0)});
    put(kCode + 0x20, {addiu(T0, T0, 1), j(kCode + 0x40), NOP});
    cpuState.gpr[T1] = addiu(T0, T0, 0x55);
    // The target ran once before, so its block is compiled when it changes.
    cpuState.pc = kCode + 0x20;
    runTo(kCode + 0x40);
    cpuState.pc = kCode;
    runTo(kCode + 0x40);
    EXPECT_EQ(cpuState.gpr[T0], 0x56u);
}

TEST_F(RecDriver, JumpInADelaySlotAfterAJumpWhoseSlotTheInterpreterRuns)
{
    // jal with BREAK in its slot to a bgtz whose slot is a jalr: the jalr's
    // link is written and both jumps complete.
    put(kCode, {0x0C000000 | ((kCode + 0x100) >> 2 & 0x03FFFFFF), 0x0000000D});
    put(kCode + 0x100, {immediate(0x07, T3, 0, 7), special(0x09, S4, 0, T1)});
    put(kCode + 0x120, {j(kCode + 0x200), NOP});
    cpuState.gpr[T3] = 3;
    cpuState.gpr[S4] = kCode + 0x120;
    runTo(kCode + 0x200);
    EXPECT_EQ(cpuState.gpr[T1], kCode + 0x10C);
    EXPECT_EQ(cpuState.gpr[RA], kCode + 8);
}

TEST_F(RecDriver, FullBufferIsFlushed)
{
    put(kCode, {addiu(T0, T0, 1), j(kCode + 0x40), NOP});
    currentBackend->runBlock();
    EXPECT_LT(recCodeUsed(), 0x1000u);
    recOut = recCodeStart + 0x7F0000;
    cpuState.pc = kCode + 0x40;
    put(kCode + 0x40, {j(kCode + 0x80), NOP});
    currentBackend->runBlock();
    EXPECT_EQ(*recBlockEntry(kCode), 0u);
    EXPECT_LT(recCodeUsed(), 0x1000u);
    EXPECT_EQ(cpuState.pc, kCode + 0x80);
}

TEST_F(RecDriver, BlockOfScratchpadAccessesCompiledNearTheBufferEndFits)
{
    // 240 stores and two loads of the scratchpad (whose paths may follow
    // the block's end) compiled with some 64 KB of the buffer left: the
    // code stays within the buffer and every store lands.
    constexpr int kStores = 240;
    std::vector<uint32_t> code{lui(S0, 0x1F80)};
    for (int i = 0; i < kStores; i++) code.insert(code.end(), {addiu(T0, T0, 1), sw(T0, 4 * i, S0)});
    const uint32_t end = kCode + 0x1000;
    code.insert(code.end(), {lw(T1, 0, S0), lw(T2, 4 * (kStores - 1), S0), j(end), NOP});
    put(kCode, code);
    cpuState.gpr[T0] = 0;
    recOut = recCodeStart + REC_FLUSH_USED - 0x1000;
    runTo(end);
    EXPECT_EQ(cpuState.gpr[T0], uint32_t(kStores));
    EXPECT_EQ(cpuState.gpr[T1], 1u);
    EXPECT_EQ(cpuState.gpr[T2], uint32_t(kStores));
    for (int i = 0; i < kStores; i++) ASSERT_EQ(memRead32(0x1F800000 + 4 * i), uint32_t(i + 1)) << i;
}

TEST_F(RecDriver, ConstantlyRewrittenCodeNeverRunsStale)
{
    // Each round rewrites the immediate of the instruction at kCode + 8 and
    // runs it: the code buffer fills and is flushed several times.
    put(kCode, {NOP, NOP, addiu(T0, 0, 0), j(kCode + 0x40), NOP});
    int flushes = 0;
    for (uint32_t round = 0; flushes < 2; round++) {
        memWrite32(kCode + 8, addiu(T0, 0, int32_t(round & 0x7FFF)));
        const uint32_t used = recCodeUsed();
        cpuState.pc = kCode;
        runTo(kCode + 0x40);
        ASSERT_EQ(cpuState.gpr[T0], round & 0x7FFF);
        if (recCodeUsed() < used) flushes++;
    }
}

// Where the bus fetches no instructions, the console raises the
// instruction bus error, as the interpreter does; the BIOS image's handler
// then runs.
TEST(RecDriverImage, CodeOutsideRamAndBiosRaisesTheInstructionBusError)
{
    MachineConfig config = recompilerConfig();
    config.bios = KIVO_GUEST_DIR "/testrom.rom";
    TestMachine machine(config);
    ASSERT_TRUE(machine.ok());
    for (uint32_t pc : {0x1F000000u, 0x1F800000u, 0x00800000u, 0xBF801070u}) {
        SCOPED_TRACE(pc);
        uint32_t cause[2], exceptPc[2], status[2];
        for (const CpuBackend* backend : {&interpreterBackend, &recompilerBackend}) {
            const int i = backend == &recompilerBackend;
            currentBackend = backend;
            machine.reset();
            cpuState.pc = pc;
            currentBackend->runBlock();
            cause[i] = cpuState.cp0[CP0_CAUSE];
            exceptPc[i] = cpuState.cp0[CP0_EXCEPTPC];
            status[i] = cpuState.cp0[CP0_STATUS];
        }
        EXPECT_EQ(cause[1] & 0x7C, 0x18u);
        EXPECT_EQ(exceptPc[1], pc);
        EXPECT_EQ(cause[1], cause[0]);
        EXPECT_EQ(exceptPc[1], exceptPc[0]);
        EXPECT_EQ(status[1], status[0]);
        EXPECT_FALSE(recUnrecoverable);
    }
}

// With the built-in BIOS, whose handler resumes where the fetch failed, the
// bus error would repeat for ever: the recompiler stops with its message.
TEST_F(RecDriver, EndlessBusErrorIsAnUnrecoverableError)
{
    messagesSetBoxSink(captureBox);
    boxes.clear();
    for (uint32_t pc : {0x1F000000u, 0x1F800000u, 0x00800000u}) {
        SCOPED_TRACE(pc);
        machine.reset();
        cpuState.pc = pc;
        cpuClearStop();
        cpuStopAfter(1000000);
        currentBackend->run();
        EXPECT_TRUE(recUnrecoverable);
        EXPECT_TRUE(cpuStopRequested);
        EXPECT_EQ(cpuState.pc, 0xBFC00000u);   // the machine was reset
    }
    cpuClearStop();
    messagesSetBoxSink(nullptr);
    EXPECT_NE(boxes.find("Unrecoverable error while running recompiler\n"), std::string::npos);
    machine.reset();
    EXPECT_FALSE(recUnrecoverable);
}

TEST_F(RecDriver, BlockRunningOffTheEndOfRamStopsAtTheUnmappedPage)
{
    // RAM's last mirror ends at 0x807FFFFF: the block ends there, and only
    // running on past it raises the bus error.
    put(0x807FFFF8, {addiu(T0, T0, 1), addiu(T0, T0, 1)});
    cpuState.pc = 0x807FFFF8;
    currentBackend->runBlock();
    EXPECT_EQ(cpuState.pc, 0x80800000u);
    EXPECT_EQ(cpuState.gpr[T0], 2u);
    EXPECT_FALSE(recUnrecoverable);
}

// Any words at all, entered anywhere, with the cycle limit armed: the host
// never crashes (the sanitizers watch every access), every run ends, and
// code outside RAM and the BIOS ends in the recompiler's message.
TEST_F(RecDriver, RandomWordsAnywhereNeverCrashTheHost)
{
    messagesSetBoxSink([](const char*) {});
    std::mt19937 rng(5);
    for (int n = 0; n < 2000; n++) {
        SCOPED_TRACE(n);
        machine.reset();
        for (uint32_t& r : cpuState.gpr) r = rng() % 4 ? 0x80000000 | (rng() & 0x1FFFFC) : rng();
        cpuState.cp0[CP0_STATUS] = rng();
        const uint32_t start = rng() % 3 ? 0x80000000 | (rng() & 0x1FFFFC) : rng();
        for (uint32_t area : {start, cpuState.gpr[T0], cpuState.gpr[RA]}) {
            for (uint32_t i = 0; i < 0x400; i += 4) {
                uint8_t* p = memPointer((area & ~3u) + i);
                if (p && p >= ram && p + 4 <= ram + RAM_SIZE) memStore32(p, rng());
            }
        }
        cpuState.pc = start;
        const uint32_t cycle = cpuState.cycle;
        cpuClearStop();
        cpuStopAfter(20000);
        currentBackend->run();
        cpuClearStop();
        if (!recUnrecoverable) {
            EXPECT_LT(cpuState.cycle - cycle, 20000u + 2 * REC_BLOCK_INSTRUCTIONS);
        }
    }
    messagesSetBoxSink(nullptr);
}

// A pause and a stop request made at vertical blanks (by the front end's
// message pump) while a loop runs in linked code: no guest instruction runs
// while paused, the run ends at the request, and both backends end in the
// same state.
struct PumpScript {
    int blanks = 0;
    int pausedPumps = 0;
    uint32_t pausedCycle = 0;
    bool cycleMovedWhilePaused = false;
};
PumpScript script;

void scriptedPump(bool paused)
{
    if (paused) {
        if (script.pausedPumps++ == 0) script.pausedCycle = cpuState.cycle;
        script.cycleMovedWhilePaused |= cpuState.cycle != script.pausedCycle;
        if (script.pausedPumps == 3) runState = 1;
        return;
    }
    ++script.blanks;
    if (script.blanks == 2) runState = 0;
    if (script.blanks == 4) cpuRequestStop();
}

TEST(RecDriverRun, PauseAndStopArriveWhileLinkedCodeRuns)
{
    TestMachine machine(recompilerConfig());
    ASSERT_TRUE(machine.ok());
    CpuState end[2];
    for (const CpuBackend* backend : {&interpreterBackend, &recompilerBackend}) {
        SCOPED_TRACE(backend == &recompilerBackend ? "recompiler" : "interpreter");
        currentBackend = backend;
        machine.reset();
        // t0 counts rounds of a two-block loop for ever.
        put(kCode, {addiu(T0, T0, 1), bne(T0, 0, 3), NOP, NOP, NOP, j(kCode), NOP});
        cpuState.pc = kCode;
        script = {};
        messagesSetPump(scriptedPump);
        cpuClearStop();
        cpuStopAfter(50'000'000);   // far beyond the fourth blank: a safety net only
        currentBackend->run();
        messagesSetPump(nullptr);
        EXPECT_TRUE(cpuStopRequested);
        EXPECT_EQ(script.blanks, 4);
        EXPECT_EQ(script.pausedPumps, 3);
        EXPECT_FALSE(script.cycleMovedWhilePaused);
        EXPECT_EQ(runState, 1);
        // Four frames of loop rounds ran.
        EXPECT_GT(cpuState.gpr[T0], 100000u);
        cpuClearStop();
        end[backend == &recompilerBackend] = cpuState;
    }
    EXPECT_EQ(end[1].gpr[T0], end[0].gpr[T0]);
    EXPECT_EQ(end[1].pc, end[0].pc);
    EXPECT_EQ(end[1].cycle, end[0].cycle);
    currentBackend = &recompilerBackend;
}

// A loop whose linked blocks are rewritten from outside while it runs (at
// each vertical blank): the new code runs from the next round on, never
// the old translation through a stale link.
TEST(RecDriverRun, LinksToRewrittenOrFlushedBlocksAreUndone)
{
    TestMachine machine(recompilerConfig());
    ASSERT_TRUE(machine.ok());
    // kCode jumps to kCode + 0x20, which adds its immediate to t0 and jumps back.
    put(kCode, {j(kCode + 0x20), NOP});
    put(kCode + 0x20, {addiu(T0, T0, 1), j(kCode), NOP});
    static int blanks;
    blanks = 0;
    messagesSetPump([](bool paused) {
        if (paused) return;
        ++blanks;
        // Blank 1: the increment becomes 0x100 (a write over a linked
        // block); blank 2: everything is flushed and the increment 0x10000;
        // blank 3: stop.
        if (blanks == 1) {
            cpuState.gpr[T1] = cpuState.gpr[T0];
            memWrite32(kCode + 0x20, addiu(T0, T0, 0x100));
        } else if (blanks == 2) {
            cpuState.gpr[T2] = cpuState.gpr[T0];
            currentBackend->reset();
            memWrite32(kCode + 0x20, addiu(T0, T0, 0x1000));
        } else if (blanks == 3) {
            cpuState.gpr[T3] = cpuState.gpr[T0];
            cpuRequestStop();
        }
    });
    cpuState.pc = kCode;
    cpuClearStop();
    cpuStopAfter(50'000'000);
    currentBackend->run();
    messagesSetPump(nullptr);
    cpuClearStop();
    ASSERT_EQ(blanks, 3);
    const uint32_t before = cpuState.gpr[T1], middle = cpuState.gpr[T2], last = cpuState.gpr[T3];
    // A frame of rounds between blanks, each adding the increment then in
    // place: whole multiples of it, and none of the old increment.
    EXPECT_GT(middle - before, 0x100u * 1000);
    EXPECT_EQ((middle - before) % 0x100, 0u);
    EXPECT_GT(last - middle, 0x1000u * 1000);
    EXPECT_EQ((last - middle) % 0x1000, 0u);
    EXPECT_EQ(cpuState.gpr[T0], last);
}

// Divisions give the console's results where a host divide would fault or
// differ, on their own and as a branch's delay slot.
TEST_F(RecDriver, DivisionsGiveTheConsolesResults)
{
    struct Case {
        uint32_t funct;   // 0x1A DIV, 0x1B DIVU
        uint32_t n, d, lo, hi;
    };
    const Case cases[] = {
        {0x1A, 7, 0, 0xFFFFFFFF, 7},
        {0x1A, 0xFFFFFFF9, 0, 1, 0xFFFFFFF9},
        {0x1A, 0, 0, 0xFFFFFFFF, 0},
        {0x1B, 0x80000000, 0, 0xFFFFFFFF, 0x80000000},
        {0x1A, 0x80000000, 0xFFFFFFFF, 0x80000000, 0},
        {0x1A, 0xFFFFFFF9, 2, 0xFFFFFFFD, 0xFFFFFFFF},
        {0x1B, 0xFFFFFFF9, 2, 0x7FFFFFFC, 1},
        {0x1A, 7, 0xFFFFFFFF, 0xFFFFFFF9, 0},
    };
    for (const Case& c : cases) {
        for (bool inSlot : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.funct << " " << c.n << " / " << c.d << (inSlot ? " in a delay slot" : ""));
            machine.reset();
            const uint32_t divide = special(c.funct, T0, T1, 0);
            if (inSlot) put(kCode, {j(kCode + 0x40), divide});
            else put(kCode, {divide, j(kCode + 0x40), NOP});
            cpuState.gpr[T0] = c.n;
            cpuState.gpr[T1] = c.d;
            cpuState.pc = kCode;
            runTo(kCode + 0x40);
            EXPECT_EQ(cpuState.lo, c.lo);
            EXPECT_EQ(cpuState.hi, c.hi);
        }
    }
}

TEST_F(RecDriver, GuestProgramsCompileIntoTheBuffer)
{
    ASSERT_TRUE(machine.loadExe("cpu_alu"));
    const uint32_t before = recCodeUsed();
    machine.runUntilDone();
    EXPECT_GUEST_PASSED(machine);
    EXPECT_GT(recCodeUsed(), before);
}

}  // namespace
