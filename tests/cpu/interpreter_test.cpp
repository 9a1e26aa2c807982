// What the guest cannot see of the interpreter: cycle counts, where events
// are tested, how runs end, pause, hooks, trace output, bus reads of loads
// in delay slots, and branches that complete without nesting.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "core/cpu.h"
#include "core/gte.h"
#include "core/interpreter.h"
#include "hlebios/hle.h"
#include "machine.h"
#include "mips_words.h"
#include "platform/messages.h"
#include "plugins/plugins.h"

namespace {

using namespace mips;

// Runs short hand-assembled programs from guest RAM and checks the registers, cycle counter,
// console text and callback counts they leave. A typical test builds a TestMachine, writes words
// with place, sets registers and pc in the global cpuState, and then runs one block or a number of
// cycles. The stop request, run state, message pump and plugin entries are global too, so the
// fixture puts them back afterwards. Branch offsets count in words from the delay slot: b(2) at
// offset 0 leads to 0x0C.
constexpr uint32_t kCode = 0x80010000;
constexpr uint32_t kData = 0x80100000;
const std::string kTestBios = KIVO_GUEST_DIR "/testrom.rom";

// Writes the words one after another from the address on, through the guest's memory map. A braced
// list in a call picks this overload; the other one serves programs stored in a vector.
void place(uint32_t address, std::initializer_list<uint32_t> words)
{
    for (uint32_t w : words) {
        memWrite32(address, w);
        address += 4;
    }
}

void place(uint32_t address, const std::vector<uint32_t>& words)
{
    for (uint32_t w : words) {
        memWrite32(address, w);
        address += 4;
    }
}

// Cycles one runBlock took.
uint32_t runOneBlock()
{
    // The counter is unsigned, so the difference stays right even if it wraps during the block.
    const uint32_t before = cpuState.cycle;
    currentBackend->runBlock();
    return cpuState.cycle - before;
}

MachineConfig withTestBios(bool console = false)
{
    MachineConfig config;
    config.bios = kTestBios;
    config.console = console;
    return config;
}

// Restores what the tests below replace: run state, library entries, pump.
class Interpreter : public ::testing::Test {
protected:
    // Runs after failed assertions too. A stop request or a paused run state left behind would
    // keep the next test from executing anything.
    void TearDown() override
    {
        runState = 1;
        gpuLib.GPUupdateLace = savedLace;
        gpuLib.GPUreadData = savedReadData;
        messagesSetPump(nullptr);
        intSetTrace(0);
        cpuClearStop();
    }

    // Taken when the fixture is created, before the test body can install its own function.
    GPUupdateLaceFn savedLace = gpuLib.GPUupdateLace;
    GPUreadDataFn savedReadData = gpuLib.GPUreadData;
};

struct BlockCase {
    const char* name;
    std::vector<uint32_t> words;
    uint32_t cycles;
    uint32_t pcOffset;   // where the block leaves pc
};

// A branch and its delay slot belong to one block. In the first case two additions, the branch at
// 0x08 and its slot make 4 cycles, and pc ends at 0x08 + 4 + 8 = 0x14. A load in the slot can add
// the target: addu reads t0, so it runs inside the block and pc moves past it to 0x10. The target
// addiu of t0 cancels the load and is left for the next block, as is a target that doesn't touch
// t0.
TEST_F(Interpreter, BlocksCountOneCyclePerFetchedInstruction)
{
    const BlockCase cases[] = {
        {"straight run and a taken branch",
         {addiu(V0, V0, 1), addiu(V0, V0, 1), b(2), addiu(V0, V0, 1), addiu(V0, V0, 100), NOP}, 4, 0x14},
        {"not-taken branches run on", {bne(R0, R0, 5), NOP, addiu(V0, V0, 1), b(1), NOP, NOP}, 5, 0x14},
        // The target runs within the branch: it must see the old t0.
        {"delayed load read at the target", {b(2), lw(T0, 0, A0), NOP, addu(V0, T0, V1)}, 3, 0x10},
        {"delayed load dropped", {b(2), lw(T0, 0, A0), NOP, addiu(T0, T0, 1)}, 2, 0x0C},
        {"delayed load completing", {b(2), lw(T0, 0, A0), NOP, ori(V0, R0, 1)}, 2, 0x0C},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine machine;
        ASSERT_TRUE(machine.ok());
        place(kCode, c.words);
        cpuState.gpr[A0] = kData;
        cpuState.pc = kCode;
        EXPECT_EQ(runOneBlock(), c.cycles);
        EXPECT_EQ(cpuState.pc, kCode + c.pcOffset);
    }
}

// Global because the hook installed below is a lambda without captures.
int consoleHookCalls = 0;

TEST_F(Interpreter, OnlyTakenBranchesTestEvents)
{
    // With a BIOS image and console output on, the event test runs the
    // console hook of t1 when pc is 0xA0: that shows where it runs.
    TestMachine machine(withTestBios(true));
    ASSERT_TRUE(machine.ok());
    consoleHookCalls = 0;
    callTableA0[0x42] = [] { ++consoleHookCalls; };
    cpuState.gpr[T1] = 0x42;
    // The branch not taken at 0x9C is followed by an instruction at 0xA0, the address the hook
    // watches. Passing it in a straight run must not call the hook; the three cycles are both
    // branches and the NOP.
    place(0x8000009C, {bne(R0, R0, 8), b(23), NOP});   // not taken; then a branch to 0x100
    place(0x80000100, {b(-1), NOP});
    // The opposite case: a taken jump lands on 0xA0, so the event test that follows it finds pc
    // there.
    place(0x80000200, {j(0x800000A0), NOP});

    cpuState.pc = 0x8000009C;
    EXPECT_EQ(runOneBlock(), 3u);
    EXPECT_EQ(cpuState.pc, 0x80000100u);
    EXPECT_EQ(consoleHookCalls, 0) << "a branch that was not taken tested events";

    cpuState.pc = 0x80000200;
    runOneBlock();
    EXPECT_EQ(cpuState.pc, 0x800000A0u);
    EXPECT_EQ(consoleHookCalls, 1);
    // TearDown doesn't cover this table, so the entry is cleared here.
    callTableA0[0x42] = nullptr;
}

TEST_F(Interpreter, StopRequestEndsRunAndRunBlock)
{
    TestMachine machine;
    ASSERT_TRUE(machine.ok());
    // A branch to itself: two cycles a pass with the delay slot. The stop is noticed after the
    // taken branch, which gives the upper limit of 10002 below.
    place(kCode, {b(-1), NOP});
    cpuState.pc = kCode;

    uint32_t before = cpuState.cycle;
    machine.runCycles(10000);
    EXPECT_GE(cpuState.cycle - before, 10000u);
    EXPECT_LE(cpuState.cycle - before, 10002u);

    before = cpuState.cycle;
    // With the request already set, both entry points must return before they fetch anything.
    cpuRequestStop();
    currentBackend->runBlock();
    currentBackend->run();
    EXPECT_EQ(cpuState.cycle, before) << "a run started with the stop request set";
    // The request stays set until it is cleared, and would end the next run at once.
    cpuClearStop();

    // Requested from the window messages of a vertical blank.
    messagesSetPump([](bool) { cpuRequestStop(); });
    before = cpuState.cycle;
    // The guest loop has no end of its own; only the request made by the pump brings this call
    // back.
    currentBackend->run();
    EXPECT_TRUE(cpuStopRequested);
    EXPECT_LT(cpuState.cycle - before, 2'000'000u);
}

TEST_F(Interpreter, FetchesFromWhereNoCodeCanBeAreBusErrors)
{
    TestMachine machine;
    ASSERT_TRUE(machine.ok());
    // The list mixes address segments, so the check can't depend on how an address is mapped by
    // its top bits.
    for (uint32_t at : {0x00800000u, 0x1F000000u, 0x1F800000u, 0x9F800010u, 0x1F801070u, 0xBF801810u,
                        0x1FA00000u, 0xFFFE0130u}) {
        SCOPED_TRACE(at);
        cpuState.pc = at;
        // Written again for each address, since taking an exception shifts the mode bits in
        // Status.
        cpuState.cp0[CP0_STATUS] = 0x00400000;
        const uint32_t before = cpuState.cycle;
        currentBackend->runBlock();
        EXPECT_EQ(cpuState.cycle - before, 1u);
        // Exception code 6, instruction bus error, held from bit 2 upwards: 6 * 4 = 0x18. The top
        // bit is clear because the fetch was not in a delay slot.
        EXPECT_EQ(cpuState.cp0[CP0_CAUSE], 0x18u);
        EXPECT_EQ(cpuState.cp0[CP0_EXCEPTPC], at);
    }
}

TEST_F(Interpreter, ARunOfFaultingFetchesEnds)
{
    TestMachine machine;
    ASSERT_TRUE(machine.ok());
    // The built-in BIOS resumes a bus error where it happened, for ever.
    cpuState.pc = 0x00800000;
    uint32_t before = cpuState.cycle;
    machine.runCycles(5000);
    uint32_t ran = cpuState.cycle - before;
    // No branch is ever taken here, so the stop has to be noticed on the path of the failed fetch.
    // One fetch costs one cycle, which leaves room for an overshoot of one.
    EXPECT_GE(ran, 5000u);
    EXPECT_LE(ran, 5001u);

    before = cpuState.cycle;
    // The limit is armed once and holds across both calls: runBlock uses up part of the 3000
    // cycles and run the rest.
    cpuStopAfter(3000);
    currentBackend->runBlock();
    currentBackend->run();
    ran = cpuState.cycle - before;
    EXPECT_GE(ran, 3000u);
    EXPECT_LE(ran, 3001u);
}

TEST_F(Interpreter, UnalignedPcFetchesTheWordItIsIn)
{
    TestMachine machine;
    ASSERT_TRUE(machine.ok());
    place(kCode, {ori(V0, R0, 0x55), b(-1), NOP});
    // Two bytes into the first word. The low two bits of pc are ignored for the fetch, so the ori
    // at kCode runs.
    cpuState.pc = kCode + 2;
    runOneBlock();
    EXPECT_EQ(cpuState.gpr[V0], 0x55u);
}

// Counters for callbacks that can't carry any state of their own.
int laceCalls = 0;
int pumpCalls = 0;
void PLUGIN_CALL countLace() { ++laceCalls; }

TEST_F(Interpreter, PauseExecutesNothing)
{
    TestMachine machine;
    ASSERT_TRUE(machine.ok());
    // b(-2) leads back to the addition, so v0 would grow if even one pass were executed.
    place(kCode, {addiu(V0, V0, 1), b(-2), NOP});
    cpuState.pc = kCode;
    laceCalls = pumpCalls = 0;
    gpuLib.GPUupdateLace = countLace;
    messagesSetPump([](bool paused) {
        ++pumpCalls;
        EXPECT_TRUE(paused);
        if (pumpCalls == 5) cpuRequestStop();
    });
    // Zero means paused. While paused, each pass of run calls the display update and the message
    // pump once, and the fifth pump call asks for the stop; hence 5 and 5 below.
    runState = 0;
    const uint32_t before = cpuState.cycle;
    currentBackend->run();
    EXPECT_EQ(cpuState.cycle, before);
    EXPECT_EQ(cpuState.pc, kCode);
    EXPECT_EQ(cpuState.gpr[V0], 0u);
    EXPECT_EQ(laceCalls, 5);
    EXPECT_EQ(pumpCalls, 5);
    // Clears the request made by the pump before the machine is run again.
    cpuClearStop();

    // Resumed from the messages, it runs on.
    messagesSetPump([](bool paused) {
        if (paused) runState = 1;
    });
    // The new pump sets the run state back during the first paused pass, after which the same call
    // executes the program.
    machine.runCycles(100);
    EXPECT_GT(cpuState.gpr[V0], 0u);
}

TEST_F(Interpreter, HookInstructionRunsItsRoutine)
{
    TestMachine machine;
    ASSERT_TRUE(machine.ok());
    // The routine of hook 0 returns to the caller, so pc must take this value.
    cpuState.gpr[RA] = 0x80020000;
    place(kCode, {hook(0)});   // hleReturn
    cpuState.pc = kCode;
    EXPECT_EQ(runOneBlock(), 1u) << "a hook ends the block like a jump";
    EXPECT_EQ(cpuState.pc, 0x80020000u);

    // Numbers without a routine are SWC3: with coprocessor 3 usable they do
    // nothing, without it they raise coprocessor unusable.
    cpuState.cp0[CP0_STATUS] = 0x80000000;
    // Four hooks without effect, the branch at 0x10 and its delay slot make 6 cycles, and the
    // branch leads to 0x10 + 4 + 4 = 0x18. They don't end the block, unlike hook 0. Status bit 31
    // makes coprocessor 3 usable.
    place(kCode, {hook(6), hook(7), hook(8), hook(0xFFFF), b(1), NOP, NOP});
    cpuState.pc = kCode;
    EXPECT_EQ(runOneBlock(), 6u);
    EXPECT_EQ(cpuState.pc, kCode + 0x18);
    EXPECT_EQ(cpuState.gpr[RA], 0x80020000u);

    cpuState.cp0[CP0_STATUS] = 0;
    place(kCode, {hook(6)});
    cpuState.pc = kCode;
    runOneBlock();
    // Coprocessor number 3 in bits 28 and 29 gives 0x30000000, and exception code 11 times 4 gives
    // 0x2C.
    EXPECT_EQ(cpuState.cp0[CP0_CAUSE], 0x3000002Cu);
    EXPECT_EQ(cpuState.cp0[CP0_EXCEPTPC], kCode);
}

TEST_F(Interpreter, TracePrintsEachFetchedInstruction)
{
    MachineConfig config;
    config.console = true;
    TestMachine machine(config);
    ASSERT_TRUE(machine.ok());
    place(kCode, {b(2), addiu(V0, V0, 1), addiu(V0, V0, 100), ori(V1, R0, 5), ori(A0, R0, 6), b(-1), NOP});
    cpuState.pc = kCode;
    // The console text accumulates, so only the part after this position belongs to the trace.
    const size_t start = machine.consoleText().size();
    // Prints the next four fetched instructions and then falls silent, although the program runs
    // on for longer.
    intSetTrace(4);
    machine.runCycles(50);
    // The delay slot follows its branch, and the skipped word at 80010008 doesn't appear. A line
    // shows the registers before its instruction executes: v0 is still 0 in the ADDIU line.
    EXPECT_EQ(machine.consoleText().substr(start),
              "80010000 10000002: BEQ    , 00000000 (r0), 00000000 (r0), 8001000c,\n"
              "80010004 24420001: ADDIU  , 00000000 (v0), 00000000 (v0), 0001 (1),\n"
              "8001000c 34030005: ORI    , 00000000 (v1), 00000000 (r0), 0005 (5),\n"
              "80010010 34040006: ORI    , 00000000 (a0), 00000000 (r0), 0006 (6),\n");

    // Through a delayed load: the target's line shows the old value it sees.
    place(kCode, {b(2), lw(T0, 0, A0), NOP, addu(V0, T0, V1), b(-1), NOP});
    memWrite32(kData, 0x1234);
    cpuState.gpr[A0] = kData;
    cpuState.gpr[T0] = 5;
    cpuState.gpr[V1] = 7;
    // The first program left 1 in v0.
    cpuState.gpr[V0] = 0;
    cpuState.pc = kCode;
    const size_t second = machine.consoleText().size();
    intSetTrace(3);
    machine.runCycles(50);
    EXPECT_EQ(machine.consoleText().substr(second),
              "80010000 10000002: BEQ    , 00000000 (r0), 00000000 (r0), 8001000c,\n"
              "80010004 8c880000: LW     , 00000005 (t0), 0000 (80100000 (a0)),\n"
              "8001000c 01031021: ADDU   , 00000000 (v0), 00000005 (t0), 00000007 (v1),\n");
    // The sum uses the old t0, 5 + 7 = 12; the loaded 0x1234 reaches t0 only after that
    // instruction.
    EXPECT_EQ(cpuState.gpr[V0], 12u);
    EXPECT_EQ(cpuState.gpr[T0], 0x1234u);
}

int gpuReads = 0;
// Stands in for the GPU's data read: it counts the access and returns a value that no test program
// could compute by chance from 5 and 7.
uint32_t PLUGIN_CALL countedRead()
{
    ++gpuReads;
    return 0x5555;
}

// One load in a delay slot with the instruction at the branch target: the expected number of bus
// reads, and t0 and v0 afterwards.
struct BusReadCase {
    const char* name;
    uint32_t delaySlot;
    uint32_t target;
    int reads;
    uint32_t t0, v0;
};

// The bus read has side effects on a real device, so its count matters as much as the value. When
// the target is addiu of t0, the load is dropped: no read happens and t0 becomes 5 + 1 = 6. With
// addu the target still sees 5, so v0 is 12 while t0 ends as 0x5555.
TEST_F(Interpreter, DelaySlotLoadsReadTheBusUnlessDropped)
{
    constexpr uint32_t kGpuRead = 0x1810;   // from at = 0x1F800000
    const BusReadCase cases[] = {
        {"read at the target", lw(T0, kGpuRead, AT), addu(V0, T0, V1), 1, 0x5555, 12},
        {"read and overwritten at the target", lw(T0, kGpuRead, AT), addiu(T0, T0, 1), 0, 6, 0},
        {"unrelated target", lw(T0, kGpuRead, AT), ori(V0, R0, 1), 1, 0x5555, 1},
        // Nothing sees r0, but the read still happens.
        {"into r0", lw(R0, kGpuRead, AT), sll(R0, R0, 1), 1, 5, 0},
    };
    for (const BusReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine machine;
        ASSERT_TRUE(machine.ok());
        gpuLib.GPUreadData = countedRead;
        gpuReads = 0;
        place(kCode, {b(2), c.delaySlot, NOP, c.target, b(-1), NOP});
        cpuState.gpr[AT] = 0x1F800000;
        cpuState.gpr[T0] = 5;
        cpuState.gpr[V1] = 7;
        cpuState.pc = kCode;
        // The first block may stop before the target at 0x0C or after it; the second call carries
        // both cases through to the loop at 0x10.
        runOneBlock();
        runOneBlock();
        EXPECT_EQ(gpuReads, c.reads);
        EXPECT_EQ(cpuState.gpr[T0], c.t0);
        EXPECT_EQ(cpuState.gpr[V0], c.v0);
        EXPECT_EQ(cpuState.gpr[R0], 0u);
    }

    TestMachine machine;
    ASSERT_TRUE(machine.ok());
    gpuLib.GPUreadData = countedRead;
    gpuReads = 0;
    // The same rule outside a delay slot: the result is discarded, the access is not.
    place(kCode, {lw(R0, kGpuRead, AT), b(-1), NOP});
    cpuState.gpr[AT] = 0x1F800000;
    cpuState.pc = kCode;
    runOneBlock();
    EXPECT_EQ(gpuReads, 1) << "a load into r0 reads the bus";
    EXPECT_EQ(cpuState.gpr[R0], 0u);
}

TEST_F(Interpreter, BranchInADelaySlotTakesEffectAfterTheFirstTarget)
{
    TestMachine machine;
    ASSERT_TRUE(machine.ok());
    place(kCode, {b(3),                  // to 0x10
                  b(6),                  // its delay slot: to 0x20
                  addiu(V0, V0, 100), addiu(V0, V0, 100),
                  addiu(V1, V1, 1),      // 0x10: the delay slot of the second branch
                  addiu(V1, V1, 10), NOP, NOP,
                  b(-1), NOP});          // 0x20
    cpuState.pc = kCode;
    // The cycles are the two branches and the one instruction at 0x10. A v1 of 11 would mean that
    // execution ran on from the first target instead of leaving for 0x20.
    EXPECT_EQ(runOneBlock(), 3u);
    EXPECT_EQ(cpuState.pc, kCode + 0x20);
    EXPECT_EQ(cpuState.gpr[V0], 0u);
    EXPECT_EQ(cpuState.gpr[V1], 1u);
}

TEST_F(Interpreter, BranchesAtDelayedLoadTargetsDoNotNest)
{
    // Two branches reading the register loaded in the other's delay slot,
    // walking a long list of distances: with every pass nesting on the host
    // stack, this would overflow it.
    TestMachine machine;
    ASSERT_TRUE(machine.ok());
    // The list takes 800000 bytes, so it ends at 0x801C3500, well clear of the code.
    constexpr uint32_t kEntries = 200000;
    for (uint32_t i = 0; i < kEntries; i++) memWrite32(kData + 4 * i, 4);
    // A distance of zero ends the walk: once it is in t0, neither branch is taken.
    memWrite32(kData + 4 * kEntries, 0);
    // The second branch tests the old t0, then its delay slot adds the newly loaded distance to
    // t1. With t0 = 1 and a first entry of 4, the branch is taken on 1 and t1 advances by 4. One
    // entry takes four instructions, hence the cycle budget below.
    place(kCode, {bne(T0, R0, 1), lw(T0, 0, T1), bne(T0, R0, -3), addu(T1, T1, T0), b(-1), NOP});
    // Nonzero, so that the first branch is taken before anything has been loaded.
    cpuState.gpr[T0] = 1;
    cpuState.gpr[T1] = kData;
    cpuState.pc = kCode;
    machine.runCycles(4 * kEntries + 1000);
    EXPECT_EQ(cpuState.gpr[T1], kData + 4 * kEntries);
    EXPECT_EQ(cpuState.pc, kCode + 0x10);
}

TEST_F(Interpreter, SyscallInADelaySlotUnderTheBuiltInBiosCompletesTheBranch)
{
    TestMachine machine;
    ASSERT_TRUE(machine.ok());
    place(kCode, {b(2), SYSCALL, addiu(V0, V0, 100), addiu(V1, V1, 1), b(-1), NOP});
    cpuState.cp0[CP0_STATUS] = 0;
    cpuState.pc = kCode;
    runOneBlock();
    // The built-in BIOS handles the call and execution goes on at the branch target, 0 + 4 + 8 =
    // 0x0C, not at the word after the delay slot.
    EXPECT_EQ(cpuState.pc, kCode + 0x0C);
    // Bit 31 marks an exception in a delay slot and 0x20 is code 8, system call. The exception
    // address is therefore that of the branch, one word before the SYSCALL.
    EXPECT_EQ(cpuState.cp0[CP0_CAUSE], 0x80000020u);
    EXPECT_EQ(cpuState.cp0[CP0_EXCEPTPC], kCode);
    EXPECT_EQ(cpuState.gpr[V0], 0u);
}

// A program's own vector takes the exception there instead: its handler,
// not the branch target, runs next.
TEST_F(Interpreter, SyscallInADelaySlotGoesToTheProgramsOwnVector)
{
    TestMachine machine;
    ASSERT_TRUE(machine.ok());
    // Code written at the exception vector is what makes the difference from the test above.
    place(0x80000080, {j(kCode + 0x40), NOP});
    place(kCode, {b(2), SYSCALL, addiu(V0, V0, 100), addiu(V1, V1, 1), b(-1), NOP});
    cpuState.cp0[CP0_STATUS] = 0;
    cpuState.pc = kCode;
    runOneBlock();
    EXPECT_EQ(cpuState.pc, 0x80000080u);
    EXPECT_EQ(cpuState.cp0[CP0_CAUSE], 0x80000020u);
    EXPECT_EQ(cpuState.cp0[CP0_EXCEPTPC], kCode);
    EXPECT_EQ(cpuState.gpr[V0], 0u);
    // The instruction at the branch target hasn't run: the block ended at the vector.
    EXPECT_EQ(cpuState.gpr[V1], 0u);
}

TEST_F(Interpreter, LoadDelayCheckCompletesABranchAtTheTarget)
{
    // The recompiler's entry: the delay-slot load is in code, pc past it.
    TestMachine machine;
    ASSERT_TRUE(machine.ok());
    // The target jumps through the very register being loaded, so the old and the new value lead
    // to different places and pc shows which one was used.
    constexpr uint32_t kTarget = kCode + 0x40, kOld = kCode + 0x80, kNew = kCode + 0xC0;
    place(kTarget, {jr(T0), addiu(V0, V0, 1)});
    place(kOld, {b(-1), NOP});
    place(kNew, {b(-1), NOP});
    memWrite32(kData, kNew);
    cpuState.gpr[A0] = kData;
    cpuState.gpr[T0] = kOld;
    cpuState.code = lw(T0, 0, A0);
    // As if the branch stood at kCode and the load at kCode + 4.
    cpuState.pc = kCode + 8;
    const uint32_t before = cpuState.cycle;
    // Takes the register being loaded and the branch target. jr must read the old t0, while the
    // load is complete by the end. The two cycles counted are jr and its delay slot; the load
    // itself isn't charged here.
    intLoadDelayCheck(T0, kTarget);
    EXPECT_EQ(cpuState.pc, kOld);
    EXPECT_EQ(cpuState.gpr[T0], kNew);
    EXPECT_EQ(cpuState.gpr[V0], 1u);
    EXPECT_EQ(cpuState.cycle - before, 2u);
}

TEST_F(Interpreter, GteCommandsDispatchByTheFunctionFieldAlone)
{
    // RTPS moves the screen Z FIFO on: SZ0 takes the old SZ1.
    struct Case {
        uint32_t word;
        bool runs;
    };
    // 0x48000001 lacks the bit that normally marks a command, yet runs as RTPS because its
    // function field is 1. Functions 0 and 2 have no command and must leave the FIFO alone.
    const Case cases[] = {{0x4A180001, true}, {0x48000001, true}, {0x4A000000, false}, {0x4A000002, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        TestMachine machine;
        ASSERT_TRUE(machine.ok());
        cpuState.gteData[GTE_SZ0] = 5;
        cpuState.gteData[GTE_SZ1] = 6;
        // Bit 30 makes coprocessor 2 usable; without it the word would raise an exception instead.
        cpuState.cp0[CP0_STATUS] = 0x40000000;
        place(kCode, {c.word, b(-1), NOP});
        cpuState.pc = kCode;
        runOneBlock();
        EXPECT_EQ(cpuState.gteData[GTE_SZ0], c.runs ? 6u : 5u);
    }
}

TEST_F(Interpreter, SoftwareInterruptTakenWhenRequestedAndEnabled)
{
    TestMachine machine(withTestBios());
    ASSERT_TRUE(machine.ok());
    cpuState.pc = kCode;
    // Bit 8 requests the first software interrupt. It is taken only if Status has the same bit set
    // in its mask and bit 0, the interrupt enable, as well; the three parts try one condition
    // lacking, the other lacking, and both met.
    cpuState.cp0[CP0_CAUSE] = 0x100;
    cpuState.cp0[CP0_STATUS] = 0x100;
    intTestSoftwareInterrupt();
    EXPECT_EQ(cpuState.pc, kCode) << "interrupts are disabled";

    cpuState.cp0[CP0_STATUS] = 0x201;
    intTestSoftwareInterrupt();
    EXPECT_EQ(cpuState.pc, kCode) << "the request is masked";

    cpuState.cp0[CP0_STATUS] = 0x101;
    intTestSoftwareInterrupt();
    EXPECT_EQ(cpuState.pc, 0x80000080u);
    EXPECT_EQ(cpuState.cp0[CP0_EXCEPTPC], kCode);
    // Interrupts have exception code 0, so only the request bit remains; taking the interrupt
    // doesn't clear it.
    EXPECT_EQ(cpuState.cp0[CP0_CAUSE], 0x100u);
    // Entering the exception shifts the mode bits left by two: the enable in bit 0 moves to bit 2,
    // so 0x101 becomes 0x104 and interrupts are off in the handler.
    EXPECT_EQ(cpuState.cp0[CP0_STATUS], 0x104u);
}

}  // namespace
