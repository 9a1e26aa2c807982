// Installation, dispatch and the exception handler of the built-in BIOS.
#include <set>

#include "bus/io.h"
#include "hle_fixture.h"

namespace {

using CoreTest = HleTest;

constexpr uint32_t kInterrupted = 0x80010200;
// Bit 0 enables interrupts and bit 10 unmasks the hardware interrupt line. Both are needed for an
// interrupt to be taken.
constexpr uint32_t kStatusEnabled = 0x401;

// Raises the interrupt exception as the event check does.
void interrupt(uint32_t pending, uint32_t mask)
{
    // Stored directly in the I/O block, because a guest write to ISTAT acknowledges bits and
    // cannot raise them.
    memStore32(IoBlock + IO_ISTAT, pending);
    memStore32(IoBlock + IO_IMASK, mask);
    cpuState.cp0[CP0_STATUS] = kStatusEnabled;
    cpuState.pc = kInterrupted;
    // Cause 0x400 is exception code 0, an interrupt, with the hardware line pending. The second
    // argument says that pc is not in a branch-delay slot.
    cpuException(0x400, false);
}

uint32_t istat() { return memLoad32(IoBlock + IO_ISTAT); }

// Both ends are included. last must stay below 0xFFFFFFFF, or n would wrap to 0 and the loop would
// not end.
std::set<uint32_t> range(uint32_t first, uint32_t last)
{
    std::set<uint32_t> s;
    for (uint32_t n = first; n <= last; n++) s.insert(n);
    return s;
}

// The table needs 256 entries. A number counts as implemented when its entry is something other
// than hleDefaultCall.
std::set<uint32_t> implemented(const HleRoutine* table)
{
    std::set<uint32_t> s;
    for (uint32_t n = 0; n < 256; n++)
        if (table[n] != hleDefaultCall) s.insert(n);
    return s;
}

std::set<uint32_t> join(std::initializer_list<std::set<uint32_t>> parts)
{
    std::set<uint32_t> s;
    for (const auto& p : parts) s.insert(p.begin(), p.end());
    return s;
}

TEST_F(CoreTest, ResetInstallsTheHooksAndClearsTheEventTable)
{
    // Fills the ROM area with junk first, so that the zeros checked below must have been written
    // by the reset.
    std::memset(biosRom + 0x1000, 0x5A, 0x18000);
    machine_.reset();
    // Pairs of a RAM offset and the word expected there. Some are pointers that lead on: 0x0150
    // holds 0x0160, and the word there holds 0x0248, where the name "bu" is stored.
    const std::pair<uint32_t, uint32_t> words[] = {
        {0x0874, 0x43D0}, {0x068C, 0xC80},      {0x0150, 0x160},      {0x0154, 0x320},
        {0x0160, 0x248},  {0x0000, 0xEC000000}, {0x00A0, 0xEC000001}, {0x00B0, 0xEC000002},
        {0x00C0, 0xEC000003}, {0x4C54, 0xEC000000}, {0x8000, 0xEC000005}, {0x07A0, 0xEC000000},
        {0x0884, 0xEC000000}, {0x0894, 0xEC000000}};
    for (auto [offset, value] : words) EXPECT_EQ(memLoad32(ram + offset), value) << std::hex << offset;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ram + 0x248)), "bu");
    // pc starts at this ROM word after a reset. Its number 4 matches hleHooks[4], the bootstrap.
    EXPECT_EQ(memLoad32(biosRom), 0xEC000004u);
    EXPECT_EQ(cpuState.pc, 0xBFC00000u);
    // ASSERT stops at the first wrong byte instead of reporting up to 98304 of them.
    for (uint32_t i = 0x1000; i < 0x19000; i++) ASSERT_EQ(biosRom[i], 0) << std::hex << i;
    EXPECT_EQ(hleKernel.threads[0].status, 2u);
}

TEST_F(CoreTest, TheTablesHoldTheImplementedCallsAndTheDefaultElsewhere)
{
    EXPECT_EQ(implemented(callTableA0),
              join({range(0x00, 0x04), range(0x06, 0x0A), range(0x0C, 0x31), range(0x33, 0x3F), {0x40},
                    range(0x42, 0x44), range(0x46, 0x4E), {0x51, 0x52}, range(0x54, 0x56),
                    {0x70, 0x71, 0x72, 0x9D, 0x9F, 0xA1},
                    range(0xA4, 0xA6), range(0xAB, 0xAD), {0xB4}}));
    std::set<uint32_t> b0 = join({range(0x00, 0x10), range(0x12, 0x19), {0x20}, range(0x32, 0x36), range(0x38, 0x3B),
                                  range(0x3C, 0x46), range(0x4A, 0x4C), range(0x4E, 0x50), range(0x54, 0x57),
                                  range(0x5B, 0x5D)});
    EXPECT_EQ(implemented(callTableB0), b0);
    EXPECT_EQ(implemented(callTableC0), (std::set<uint32_t>{0x02, 0x03, 0x05, 0x06, 0x08, 0x0A, 0x0B}));
    // With the built-in BIOS every number has a routine, so a guest call with any number from 0 to
    // 255 finds something to run.
    for (const HleRoutine* table : {callTableA0, callTableB0, callTableC0})
        for (uint32_t n = 0; n < 256; n++) ASSERT_NE(table[n], nullptr);
}

TEST_F(CoreTest, WithABiosImageOnlyTheConsoleOutputIsInstalled)
{
    emuConfig.Hle = 0;
    // The tables are filled according to emuConfig.Hle, so hleInit has to run again after the
    // change.
    hleInit();
    std::set<std::pair<char, uint32_t>> set;
    for (char t : {'A', 'B', 'C'})
        for (uint32_t n = 0; n < 256; n++)
            if (biosTable(t)[n]) set.insert({t, n});
    EXPECT_EQ(set, (std::set<std::pair<char, uint32_t>>{{'A', 0x3E}, {'A', 0x3F}, {'B', 0x3D}, {'B', 0x3F}}));
    // A0:3E and B0:3F are the same routine under two numbers.
    EXPECT_EQ(callTableA0[0x3E], callTableB0[0x3F]);
}

TEST_F(CoreTest, UnimplementedCallsReturnWithV0Unchanged)
{
    // A marker: the default call must return to the caller without putting an answer in v0.
    cpuState.gpr[V0] = 0x1234;
    biosCall('A', 0x57, {0x80100000});
    EXPECT_EQ(cpuState.gpr[V0], 0x1234u);
    EXPECT_EQ(cpuState.pc, kCaller);
    biosCall('B', 0x11, {16});
    EXPECT_EQ(cpuState.gpr[V0], 0x1234u);
}

TEST_F(CoreTest, HookZeroReturnsThroughRa)
{
    cpuState.gpr[RA] = kCaller;
    hleHooks[0]();
    EXPECT_EQ(cpuState.pc, kCaller);
    // Numbers 6 and 7 have no hook.
    EXPECT_EQ(hleHooks[6], nullptr);
    EXPECT_EQ(hleHooks[7], nullptr);
}

struct SyscallCase {
    uint32_t a0;
    uint32_t statusBefore;
    uint32_t statusAfter;
    uint32_t v0;   // EnterCriticalSection answers whether interrupts were on; the others leave v0
};

class SyscallTest : public CoreTest, public ::testing::WithParamInterface<SyscallCase> {};

TEST_P(SyscallTest, ChangesTheCriticalSectionAndResumesAfterTheSyscall)
{
    const SyscallCase& c = GetParam();
    cpuState.gpr[A0] = c.a0;
    cpuState.gpr[V0] = 0x77;
    cpuState.cp0[CP0_STATUS] = c.statusBefore;
    cpuState.pc = 0x80010100;   // the syscall itself
    // Cause 0x20 is exception code 8, a system call, shifted left by 2. The handler resumes at
    // ExceptPC + 4, since returning to the syscall itself would run it again.
    cpuException(0x20, false);
    EXPECT_EQ(cpuState.cp0[CP0_STATUS], c.statusAfter);
    EXPECT_EQ(cpuState.pc, 0x80010104u);
    EXPECT_EQ(cpuState.gpr[V0], c.v0);
}

// The last row traced: the exception pushes 0x40000405 to 0x40000414, call 1 finds both 0x404 bits
// set, answers 1 and clears them, and the return pops 0x40000010 to 0x40000014. The pop copies
// bits 2 to 5 down and leaves bits 4 and 5, so the older enable bit stays in both places. With
// only one of the two bits set, as in 0x001 or 0x400, the answer is 0.
INSTANTIATE_TEST_SUITE_P(Calls, SyscallTest,
                         ::testing::Values(SyscallCase{1, 0x401, 0x000, 1}, SyscallCase{1, 0x001, 0x000, 0},
                                           SyscallCase{1, 0x400, 0x000, 0}, SyscallCase{2, 0x000, 0x401, 0x77},
                                           SyscallCase{3, 0x401, 0x401, 0x77}, SyscallCase{3, 0x000, 0x000, 0x77},
                                           SyscallCase{1, 0x40000405, 0x40000014, 1}));

TEST_F(CoreTest, OtherExceptionsResumeAtTheFaultOrAfterTheBranch)
{
    cpuState.cp0[CP0_STATUS] = 0x401;
    cpuState.pc = 0x80010108;
    // In a delay slot ExceptPC is the branch at 0x80010104, and resuming 4 bytes later gives
    // 0x80010108. Without one, ExceptPC is 0x80010108 and the program resumes right there, so both
    // ways reach the same address.
    cpuException(0x24, true);
    EXPECT_EQ(cpuState.pc, 0x80010108u) << "ExceptPC + 4 in a branch-delay slot";
    EXPECT_EQ(cpuState.cp0[CP0_STATUS], 0x401u);
    cpuState.pc = 0x80010108;
    cpuException(0x24, false);
    EXPECT_EQ(cpuState.pc, 0x80010108u);
}

TEST_F(CoreTest, AnInterruptAcknowledgesAndReturns)
{
    interrupt(0x0C, 0x0C);
    EXPECT_EQ(cpuState.pc, kInterrupted);
    EXPECT_EQ(cpuState.cp0[CP0_STATUS], kStatusEnabled);
    // Both pending bits are acknowledged although no handler is installed. Left set, they would
    // raise the interrupt again at once.
    EXPECT_EQ(istat(), 0u);
}

TEST_F(CoreTest, HookEntryIntResumesAtTheJumpBuffer)
{
    constexpr uint32_t buffer = 0x80100000;
    // Twelve distinct words, so each register shows which slot of the buffer it was loaded from:
    // ra, sp, fp, s0 to s7, gp.
    for (uint32_t i = 0; i < 12; i++) putWord(buffer + 4 * i, 0x80020000 + 4 * i);
    biosCall('B', 0x19, {buffer});
    EXPECT_EQ(cpuState.pc, kCaller);
    cpuState.gpr[V0] = 0;
    // Counter 1 pending without an event is acknowledged; the vertical
    // blank is left for the program.
    interrupt(0x21, 0x21);
    // The handler leaves like a longjmp: pc takes the saved ra, and v0 becomes 1 so that the
    // program can tell this return from the first one.
    EXPECT_EQ(cpuState.pc, 0x80020000u);
    EXPECT_EQ(cpuState.gpr[RA], 0x80020000u);
    EXPECT_EQ(cpuState.gpr[SP], 0x80020004u);
    EXPECT_EQ(cpuState.gpr[FP], 0x80020008u);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(cpuState.gpr[S0 + i], 0x8002000C + 4 * i);
    EXPECT_EQ(cpuState.gpr[GP], 0x8002002Cu);
    EXPECT_EQ(cpuState.gpr[V0], 1u);
    // 0x401 was pushed to 0x404 and not popped, so interrupts remain off until the program itself
    // returns from the exception.
    EXPECT_EQ(cpuState.cp0[CP0_STATUS], 0x404u) << "Status stays pushed";
    EXPECT_EQ(istat(), 0x01u);

    // Takes the jump buffer out again, after which an interrupt returns to the interrupted
    // program.
    biosCall('B', 0x18);
    interrupt(0x01, 0x01);
    EXPECT_EQ(cpuState.pc, kInterrupted);
}

constexpr uint32_t kRecord0 = 0x80100100, kRecord3 = 0x80100200;

// A chain element: next (written by SysEnqIntRP), func2, func1.
void handlerRecord(uint32_t record, uint32_t func1, uint32_t func2 = 0)
{
    // A marker in the link field: the enqueue call has to overwrite it, also with 0 for the last
    // element of a chain.
    putWord(record, 0xDEAD);
    putWord(record + 4, func2);
    putWord(record + 8, func1);
}

// Each chain runs its elements newest first, func1 always and func2 only
// after a func1 that answered non-zero, with that answer in a0; the chains
// run by priority, and an element leaves its chain from anywhere in it.
TEST_F(CoreTest, InterruptChainsRunByPriority)
{
    constexpr uint32_t kRecord0b = 0x80100140, kRecord0c = 0x80100180;
    RoutineBackend routines;
    std::vector<uint32_t> a0s;
    // The action stands in for the guest code. It notes the argument, answers 7 for the first
    // func1 and 0 for the rest, and returns through ra.
    RoutineBackend::action() = [&] {
        a0s.push_back(cpuState.gpr[A0]);
        cpuState.gpr[V0] = cpuState.pc == 0x80030000 ? 7 : 0;
        cpuState.pc = cpuState.gpr[RA];
    };
    handlerRecord(kRecord0, 0x80030000, 0x80030010);    // answers 7: its func2 runs
    handlerRecord(kRecord0b, 0x80030020, 0x80030030);   // answers 0: its func2 does not
    handlerRecord(kRecord0c, 0, 0x80030040);            // no func1: nothing runs
    handlerRecord(kRecord3, 0x80030100);
    // The priority 3 record is enqueued first, so running it last shows that priority counts and
    // not the order of the calls.
    EXPECT_EQ(biosCall('C', 0x02, {3, kRecord3}), 0u);
    EXPECT_EQ(biosCall('C', 0x02, {0, kRecord0c}), 0u);
    EXPECT_EQ(biosCall('C', 0x02, {0, kRecord0b}), 0u);
    EXPECT_EQ(biosCall('C', 0x02, {0, kRecord0}), 0u);
    EXPECT_EQ(word(kRecord0), kRecord0b) << "the older head follows the new one";
    // The first record enqueued is the end of the chain, so its marker has become 0.
    EXPECT_EQ(word(kRecord0c), 0u);
    interrupt(0x04, 0x04);
    // Priority 0 holds kRecord0, kRecord0b and kRecord0c in that order. Only the first func1
    // answers non-zero, so 0x80030030 and 0x80030040 do not appear.
    EXPECT_EQ(RoutineBackend::runs(), (std::vector<uint32_t>{0x80030000, 0x80030010, 0x80030020, 0x80030100}));
    EXPECT_EQ(a0s[1], 7u) << "func2 gets func1's answer";

    EXPECT_EQ(biosCall('C', 0x03, {0, kRecord0b}), 0u);
    EXPECT_EQ(word(kRecord0), kRecord0c) << "unlinked from the middle";
    EXPECT_EQ(biosCall('C', 0x03, {0, kRecord0}), 0u);
    RoutineBackend::runs().clear();
    interrupt(0x04, 0x04);
    // kRecord0c is still in chain 0, but it has no func1 and so runs nothing.
    EXPECT_EQ(RoutineBackend::runs(), (std::vector<uint32_t>{0x80030100}));
}

TEST_F(CoreTest, PrioritiesOutsideTheSlotsAreRefused)
{
    // 8 is a small value past the slots, and the other two are negative if read as signed.
    // 0x80000000 times an even element size also wraps to 0 in 32 bits, so a range check made
    // after scaling would let it through.
    for (uint32_t priority : {8u, 0xFFFFFFFFu, 0x80000000u}) {
        EXPECT_EQ(biosCall('C', 0x02, {priority, kRecord0}), 0xFFFFFFFFu);
        EXPECT_EQ(biosCall('C', 0x03, {priority, kRecord0}), 0xFFFFFFFFu);
        EXPECT_EQ(cpuState.pc, kCaller);
    }
    for (uint32_t slot : hleKernel.intHandlerSlots) EXPECT_EQ(slot, 0u);
}

// The interrupted program gets its registers back after the handlers ran.
TEST_F(CoreTest, TheInterruptedProgramKeepsItsRegisters)
{
    RoutineBackend routines;
    RoutineBackend::action() = [] {
        // XOR guarantees that every register really changes, whatever it held. Register 0 is left
        // out because it is fixed at 0.
        for (uint32_t r = 1; r < 32; r++) cpuState.gpr[r] ^= 0xFFFF;
        cpuState.lo = cpuState.hi = 0xBAD;
        // ra was just overwritten, so the routine ends by setting pc to the return address
        // directly.
        cpuState.pc = HLE_ROUTINE_RETURN;
    };
    handlerRecord(kRecord0, 0x80030000);
    biosCall('C', 0x02, {0, kRecord0});
    uint32_t before[32];
    // The values are set after the enqueue call, which uses some of these registers for its
    // arguments.
    for (uint32_t r = 1; r < 32; r++) before[r] = cpuState.gpr[r] = 0x1000 * r;
    cpuState.lo = 1;
    cpuState.hi = 2;
    interrupt(0x04, 0x04);
    ASSERT_EQ(RoutineBackend::runs().size(), 1u);
    for (uint32_t r = 1; r < 32; r++) EXPECT_EQ(cpuState.gpr[r], before[r]) << r;
    EXPECT_EQ(cpuState.lo, 1u);
    EXPECT_EQ(cpuState.hi, 2u);
    EXPECT_EQ(cpuState.pc, kInterrupted);
    // The save area holds the 32 general registers, then lo, hi and pc. At entry pc is the
    // exception vector 0x80000080, not the interrupted address, which is in ExceptPC.
    EXPECT_EQ(hleKernel.savedRegisters[34], 0x80000080u) << "pc as the handler found it";
}

// ReturnFromExecption in a handler leaves the whole interrupt: the later
// handlers do not run and the program resumes where it was interrupted.
TEST_F(CoreTest, ReturnFromExceptionInAHandlerSkipsTheRest)
{
    RoutineBackend routines;
    RoutineBackend::action() = [] {
        cpuState.gpr[S5] = 0xBAD;
        // The call is made from inside the handler, so it must unwind the running routine and skip
        // the rest of both chains.
        callTableB0[0x17]();
    };
    handlerRecord(kRecord0, 0x80030000);
    handlerRecord(kRecord3, 0x80030100);
    biosCall('C', 0x02, {0, kRecord0});
    biosCall('C', 0x02, {3, kRecord3});
    cpuState.gpr[S5] = 0x55;
    interrupt(0x04, 0x04);
    EXPECT_EQ(RoutineBackend::runs(), (std::vector<uint32_t>{0x80030000}));
    EXPECT_EQ(cpuState.pc, kInterrupted);
    // The handler's 0xBAD is gone: the registers come from the save area, not from where the
    // handler stopped.
    EXPECT_EQ(cpuState.gpr[S5], 0x55u);
    EXPECT_EQ(cpuState.cp0[CP0_STATUS], kStatusEnabled);

    // Afterwards interrupts are handled as before.
    RoutineBackend::action() = nullptr;
    // The list of runs carries over from the first interrupt and has to be emptied. Both handlers
    // running again shows that no state of the abandoned interrupt is left behind.
    RoutineBackend::runs().clear();
    interrupt(0x04, 0x04);
    EXPECT_EQ(RoutineBackend::runs(), (std::vector<uint32_t>{0x80030000, 0x80030100}));
}

TEST_F(CoreTest, ReturnFromExceptionOutsideAHandler)
{
    // Gives each saved register its own value and keeps register 0 at 0.
    for (uint32_t r = 0; r < 32; r++) hleKernel.savedRegisters[r] = r ? 0x500 + r : 0;
    hleKernel.savedRegisters[32] = 0x10;
    hleKernel.savedRegisters[33] = 0x20;
    cpuState.cp0[CP0_EXCEPTPC] = 0x80010300;
    // Bit 31 marks a branch-delay slot, so the program resumes at ExceptPC + 4 = 0x80010304.
    // Status is popped from 0x404 to 0x401.
    cpuState.cp0[CP0_CAUSE] = 0x80000400;
    cpuState.cp0[CP0_STATUS] = 0x404;
    biosCall('B', 0x17);
    EXPECT_EQ(cpuState.pc, 0x80010304u);
    EXPECT_EQ(cpuState.cp0[CP0_STATUS], 0x401u);
    EXPECT_EQ(cpuState.gpr[RA], 0x500u + RA);
    EXPECT_EQ(cpuState.lo, 0x10u);
    EXPECT_EQ(cpuState.hi, 0x20u);
}

// Handlers that keep nesting guest routines stop at a bounded depth.
TEST_F(CoreTest, NestedRoutinesAreBounded)
{
    RoutineBackend routines;
    RoutineBackend::action() = [] {
        // Each run starts another one before it returns. Without a limit this would recurse until
        // the host stack is used up, with the limit it ends after 32 runs.
        hleRunGuestRoutine(0x80040000);
        cpuState.pc = HLE_ROUTINE_RETURN;
    };
    hleRunGuestRoutine(0x80040000);
    EXPECT_EQ(RoutineBackend::runs().size(), 32u);
}

TEST_F(CoreTest, AStopRequestEndsANestedRoutine)
{
    RoutineBackend routines;
    RoutineBackend::action() = [] {
        // The action does not set pc to HLE_ROUTINE_RETURN, so the routine keeps running until the
        // stop request in the fifth run ends it.
        if (RoutineBackend::runs().size() == 5) cpuRequestStop();
    };
    hleRunGuestRoutine(0x80040000);
    EXPECT_EQ(RoutineBackend::runs().size(), 5u);
    // The stop request is global and would otherwise still stand when the next test runs a
    // routine.
    cpuClearStop();
}

TEST_F(CoreTest, GuestRoutinesReturnTo80001000)
{
    RoutineBackend routines;
    cpuState.gpr[RA] = kCaller;
    hleRunGuestRoutine(0x80040000);
    EXPECT_EQ(RoutineBackend::runs(), (std::vector<uint32_t>{0x80040000}));
    EXPECT_EQ(cpuState.pc, HLE_ROUTINE_RETURN);
    // hleRunGuestRoutine overwrites ra and does not put the old value back, so a caller that needs
    // it must save it first.
    EXPECT_EQ(cpuState.gpr[RA], HLE_ROUTINE_RETURN);
}

TEST_F(CoreTest, BootstrapWithoutADiscLeavesPc)
{
    cpuState.pc = 0xBFC00004;
    // Without a disc there is no program to start, so the hook only reports and pc stays where it
    // was.
    hleHooks[4]();
    EXPECT_EQ(cpuState.pc, 0xBFC00004u);
    EXPECT_EQ(console().substr(0, 13), "hleBootstrap\n");
    EXPECT_NE(console().find("\": PC = bfc00004 (SP = "), std::string::npos) << console();
}

}  // namespace

namespace {

// A system call with an unknown number delivers the processor's event for
// it; a handler of the event leaves the program's registers as they were.
TEST_F(CoreTest, AnUnknownSystemCallDeliversItsEvent)
{
    // Mode 0x2000 only marks the event as delivered, and mode 0x1000 further down calls the
    // function given as the last argument.
    const uint32_t marked = biosCall('B', 0x08, {0xF0000010, 0x4000, 0x2000, 0});
    biosCall('B', 0x0C, {marked});
    // Numbers 1 to 3 are the calls covered by SyscallTest, and 9 is none of them.
    cpuState.gpr[A0] = 9;
    cpuState.pc = 0x80010100;
    cpuException(0x20, false);
    EXPECT_EQ(cpuState.pc, 0x80010104u);
    EXPECT_EQ(biosCall('B', 0x0B, {marked}), 1u);

    RoutineBackend routines;
    RoutineBackend::action() = [] {
        for (uint32_t r = 1; r < 32; r++) cpuState.gpr[r] = 0xBAD;
        cpuState.pc = HLE_ROUTINE_RETURN;
    };
    // Closes the marked event, so that only the one with a handler is left to receive the second
    // delivery.
    biosCall('B', 0x09, {marked});
    const uint32_t called = biosCall('B', 0x08, {0xF0000010, 0x4000, 0x1000, 0x80030000});
    biosCall('B', 0x0C, {called});
    // Filled after the BIOS calls, which use these registers themselves. a0 is then set again
    // because it carries the number of the system call.
    for (uint32_t r = 1; r < 32; r++) cpuState.gpr[r] = 0x100 + r;
    cpuState.gpr[A0] = 9;
    cpuState.pc = 0x80010100;
    cpuException(0x20, false);
    EXPECT_EQ(RoutineBackend::runs(), (std::vector<uint32_t>{0x80030000}));
    // The handler wrote 0xBAD to every register, so these values can only come from the saved set.
    EXPECT_EQ(cpuState.gpr[S3], 0x100u + S3);
    EXPECT_EQ(cpuState.gpr[RA], 0x100u + RA);
    EXPECT_EQ(cpuState.pc, 0x80010104u);
}

}  // namespace
