// Execution control: the machine after a reset, exception entry with the
// GTE word patch, when scheduled events are due, the interrupt condition and
// the console hooks of the event check.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "bus/io.h"
#include "bus/memory.h"
#include "bus/timers.h"
#include "core/cpu.h"
#include "core/emu_config.h"
#include "devices/mdec.h"
#include "hlebios/hle.h"
#include "machine.h"
#include "mips_words.h"

namespace {

using namespace mips;

// Cached RAM address that stands for the interrupted instruction in the exception and interrupt
// tests. kCode - 4 is then the branch in whose delay slot it sits.
constexpr uint32_t kCode = 0x80010000;
const std::string kTestBios = KIVO_GUEST_DIR "/testrom.rom";

// With `console` set the machine's output can be read back through consoleText(), which the
// exception entry test needs for the delay slot message.
MachineConfig withTestBios(bool console = false)
{
    MachineConfig config;
    config.bios = kTestBios;
    config.console = console;
    return config;
}

// Keeps the root counters out of the event checks below.
void holdCounters()
{
    // Starts the interval at the current cycle, so call this after the last change to
    // cpuState.cycle and before cpuTestEvents(). The next counter event then lies INT32_MAX cycles
    // ahead.
    timerNextStart = cpuState.cycle;
    timerNextDelta = INT32_MAX;
}

TEST(CpuControl, ResetWithTheBuiltInBiosRunsNoGuestCode)
{
    TestMachine machine;
    ASSERT_TRUE(machine.ok());
    // Fills every field with a non-zero pattern, so a zero found below was written by reset() and
    // not left over from construction.
    std::memset(&cpuState, 0xAB, sizeof cpuState);
    machine.reset();
    // The pc still at the reset vector and a cycle count of 0 together show that nothing was
    // executed.
    EXPECT_EQ(cpuState.pc, 0xBFC00000u);
    EXPECT_EQ(cpuState.cycle, 0u);
    EXPECT_EQ(cpuState.cp0[CP0_STATUS], 0x10900000u);
    EXPECT_EQ(cpuState.cp0[CP0_PREVID], 2u);
    EXPECT_EQ(cpuState.pending, 0u);
    for (uint32_t r = 0; r < 32; r++) {
        SCOPED_TRACE(r);
        EXPECT_EQ(cpuState.gpr[r], 0u);
        EXPECT_EQ(cpuState.eventCycles[r], 0u);
        EXPECT_EQ(cpuState.gteData[r], 0u);
        EXPECT_EQ(cpuState.gteControl[r], 0u);
        if (r != CP0_STATUS && r != CP0_PREVID) {
            EXPECT_EQ(cpuState.cp0[r], 0u);
        }
    }
    EXPECT_EQ(cpuState.lo, 0u);
    EXPECT_EQ(cpuState.hi, 0u);
}

// The counterpart of the built-in case: reset() executes the image up to its shell's entry, so the
// pc has left the reset vector and cycles have been counted.
TEST(CpuControl, ResetWithABiosImageStandsAtItsShell)
{
    TestMachine machine(withTestBios());
    ASSERT_TRUE(machine.ok());
    machine.reset();
    EXPECT_EQ(emuConfig.Hle, 0);
    EXPECT_EQ(cpuState.pc, 0x80030000u);
    EXPECT_GT(cpuState.cycle, 0u);
}

struct EntryCase {
    const char* name;
    uint32_t status;
    uint32_t causeBefore;
    uint32_t code;
    bool inDelaySlot;
    uint32_t wantStatus;
    uint32_t wantCause;
    // Also the address where the test puts a NOP before the entry.
    uint32_t wantExceptPc;
    uint32_t wantPc;
};

// Entry shifts the low six Status bits left by two and drops what leaves the field: 0x3F becomes
// 0x3C, and 0x05 becomes 0x14. Status bit 22 selects the vector, 0xBFC00180 when set and
// 0x80000080 when clear. Cause is overwritten as a whole. In a delay slot it gains bit 31, and
// ExceptPC steps back to the branch at pc - 4.
TEST(CpuControl, ExceptionEntry)
{
    const EntryCase cases[] = {
        {"interrupt", 0x00000401, 0, 0x400, false, 0x00000404, 0x400, kCode, 0x80000080},
        {"interrupt with the boot vectors", 0x00400401, 0, 0x400, false, 0x00400404, 0x400, kCode, 0xBFC00180},
        {"Cause is replaced", 0, 0x8000FF00, 0x20, false, 0, 0x20, kCode, 0x80000080},
        {"system call in a delay slot", 0x10900005, 0, 0x20, true, 0x10900014, 0x80000020, kCode - 4, 0x80000080},
        {"the stack moves up one level", 0x0000003F, 0, 0x24, false, 0x0000003C, 0x24, kCode, 0x80000080},
        {"any code is stored as passed", 0, 0, 0x7FFFFFFF, false, 0, 0x7FFFFFFF, kCode, 0x80000080},
    };
    TestMachine machine(withTestBios(true));
    ASSERT_TRUE(machine.ok());
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // With a BIOS image the entry inspects the word at ExceptPC and may rewrite it. A NOP is
        // not a GTE command, so that patch stays out of these cases.
        memWrite32(c.wantExceptPc, NOP);
        cpuState.cp0[CP0_STATUS] = c.status;
        cpuState.cp0[CP0_CAUSE] = c.causeBefore;
        cpuState.pc = kCode;
        // One machine serves all the cases and its console text accumulates, so the check below
        // looks at what this entry added.
        const size_t consoleBefore = machine.consoleText().size();
        cpuException(c.code, c.inDelaySlot);
        EXPECT_EQ(cpuState.cp0[CP0_STATUS], c.wantStatus);
        EXPECT_EQ(cpuState.cp0[CP0_CAUSE], c.wantCause);
        EXPECT_EQ(cpuState.cp0[CP0_EXCEPTPC], c.wantExceptPc);
        EXPECT_EQ(cpuState.pc, c.wantPc);
        EXPECT_EQ(machine.consoleText().substr(consoleBefore), c.inDelaySlot ? "bd set!!!\n" : "");
    }
}

struct PatchCase {
    const char* name;
    bool biosImage;
    bool inDelaySlot;
    uint32_t word;   // at ExceptPC
    uint32_t want;
};

// A word is patched when its top seven bits are 0100101, that is (word & 0xFE000000) ==
// 0x4A000000; clearing bit 25 turns 0x4BFFFFFF into 0x49FFFFFF. The coprocessor 3, coprocessor 0
// and jump words also have bit 25 set but differ in the other top bits, so they must come through
// unchanged.
TEST(CpuControl, InterruptedGteCommandsLoseBit25WithABiosImage)
{
    const PatchCase cases[] = {
        {"GTE command", true, false, 0x4A000001, 0x48000001},
        {"GTE command, top byte 0x4B", true, false, 0x4BFFFFFF, 0x49FFFFFF},
        {"RTPS with its fields", true, false, 0x4A180001, 0x48180001},
        {"in a delay slot: the branch's word", true, true, 0x4A000030, 0x48000030},
        {"already clear", true, false, 0x48000001, 0x48000001},
        {"transfer to the GTE", true, false, 0x48880000, 0x48880000},
        {"coprocessor 3", true, false, 0x4E000001, 0x4E000001},
        {"coprocessor 0", true, false, 0x42000010, 0x42000010},
        {"a jump", true, false, 0x0A000001, 0x0A000001},
        {"built-in BIOS", false, false, 0x4A000001, 0x4A000001},
    };
    for (const PatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestMachine machine(c.biosImage ? withTestBios() : MachineConfig{});
        ASSERT_TRUE(machine.ok());
        // The patch follows ExceptPC, not pc: in a delay slot the word looked at is the one before
        // kCode.
        const uint32_t at = c.inDelaySlot ? kCode - 4 : kCode;
        memWrite32(at, c.word);
        cpuState.cp0[CP0_STATUS] = 0x401;
        cpuState.pc = kCode;
        cpuException(0x400, c.inDelaySlot);
        EXPECT_EQ(memRead32(at), c.want);
    }

    // Nothing to look at in unmapped memory.
    TestMachine machine(withTestBios());
    ASSERT_TRUE(machine.ok());
    // The entry must cope with an address it cannot read a word from: ExceptPC and the vector are
    // set as usual.
    cpuState.pc = 0x00800000;
    cpuException(0x400, false);
    EXPECT_EQ(cpuState.cp0[CP0_EXCEPTPC], 0x00800000u);
    EXPECT_EQ(cpuState.pc, 0x80000080u);
}

// One moment of the event clock: an event set at `scheduled` with `delay`, checked at cycle `now`.
struct DueCase {
    const char* name;
    uint32_t scheduled;
    uint32_t delay;
    uint32_t now;
    bool due;
};

// The slots by their pending bit and first word, as the save-state layout
// fixes them; the CD-ROM command slot is left out, its routine retries.
struct Slot {
    uint32_t bit;
    // Index into eventCycles: this word holds the cycle of scheduling and the one after it the
    // delay.
    uint32_t word;
};
// The word is not always the bit's number: bits 7 and 18 use words 7 and 18, but bits 24 and 25
// use words 27 and 29.
constexpr Slot kSlots[] = {{0x00000080, 7}, {0x00040000, 18}, {0x01000000, 27}, {0x02000000, 29}};

// Due means now - scheduled >= delay in unsigned 32-bit arithmetic. Across the wrap, 0x10 -
// 0xFFFFFFF0 is 0x20, which meets a delay of 0x20, while 0x0F gives 0x1F and falls short. The
// "long after" case has a difference of 0xFFFFFEFB, which a signed comparison would take for
// negative and never find due.
TEST(CpuControl, EventsAreDueAfterTheirDelayAcrossTheWrap)
{
    const DueCase cases[] = {
        {"after its delay", 1000, 200, 1200, true},
        {"one cycle short", 1000, 200, 1199, false},
        {"delay 0", 1000, 0, 1000, true},
        {"long after", 5, 100, 0xFFFFFF00, true},
        {"scheduled before the wrap, due after it", 0xFFFFFFF0, 0x20, 0x00000010, true},
        {"scheduled before the wrap, not yet due", 0xFFFFFFF0, 0x20, 0x0000000F, false},
    };
    TestMachine machine;
    ASSERT_TRUE(machine.ok());
    for (const Slot& slot : kSlots) {
        for (const DueCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", word " + std::to_string(slot.word));
            // A case that is not due leaves its bit set, which would otherwise carry over into the
            // next one.
            cpuState.pending = 0;
            // Must precede cpuScheduleEvent(), which stamps the slot with the current cycle.
            cpuState.cycle = c.scheduled;
            cpuScheduleEvent(slot.bit, slot.word, c.delay);
            EXPECT_EQ(cpuState.eventCycles[slot.word], c.scheduled);
            EXPECT_EQ(cpuState.eventCycles[slot.word + 1], c.delay);
            cpuState.cycle = c.now;
            holdCounters();
            cpuTestEvents();
            EXPECT_EQ(cpuState.pending, c.due ? 0u : slot.bit);
        }
    }
}

TEST(CpuControl, SerialEventsWaitForeverWhileSioIsSet)
{
    for (const int sio : {0, 1}) {
        SCOPED_TRACE(sio);
        MachineConfig config;
        config.adjust = [sio](EmuConfig& e) { e.Sio = sio; };
        TestMachine machine(config);
        ASSERT_TRUE(machine.ok());
        // Cleared first, so a serial bit seen afterwards was raised by the event's routine.
        memStore32(IoBlock + IO_ISTAT, 0);
        cpuScheduleEvent(EVENT_SERIAL, EVENT_SERIAL_WORD, 200);
        // Far past the delay of 200, so an event still pending is being held back by Sio and not
        // by time.
        cpuState.cycle += 1'000'000;
        holdCounters();
        cpuTestEvents();
        EXPECT_EQ(cpuState.pending, sio ? EVENT_SERIAL : 0u);
        EXPECT_EQ(memLoad32(IoBlock + IO_ISTAT) & IRQ_SERIAL, sio ? 0u : IRQ_SERIAL);
    }
}

TEST(CpuControl, ADueSlotIsClearedBeforeItsRoutineRuns)
{
    // The MDEC's event schedules its slot again when the output channel
    // takes one block and the next one is decoded: that schedule must
    // survive, and run only once.
    TestMachine machine;
    ASSERT_TRUE(machine.ok());
    mdecWriteControl(0x60000000);   // DMA requests on, as programs set them
    mdecWriteCommand(0x28000002);   // two 8-bit blocks, each a DC word and an end code
    memStore32(IoBlock + ioChcr(1), 0x01000200);
    // The output transfer is set up before any data arrives, with the same control word as in the
    // channel's register. The size word 0x00010020 asks for one block of 0x20 words.
    mdecDmaOut(0x80100000, 0x00010020, 0x01000200);
    // The low half comes first: 0x0000 is the DC word and 0xFE00 the end code. Each of the two
    // writes completes one block.
    mdecWriteCommand(0xFE000000);
    mdecWriteCommand(0xFE000000);
    ASSERT_EQ(cpuState.pending & EVENT_MDEC, EVENT_MDEC);
    // Read before the check runs, because the routine writes the slot's two words again.
    const uint32_t delay = cpuState.eventCycles[EVENT_MDEC_WORD + 1];
    cpuState.cycle += delay;
    holdCounters();
    cpuTestEvents();
    // If the bit were cleared after the routine, the new schedule would be lost and pending would
    // read 0. The start equal to the current cycle shows that the slot was scheduled anew, with
    // its full delay still to run.
    EXPECT_EQ(cpuState.pending, EVENT_MDEC);
    EXPECT_EQ(cpuState.eventCycles[EVENT_MDEC_WORD], cpuState.cycle);
    EXPECT_EQ(cpuState.eventCycles[EVENT_MDEC_WORD + 1], delay);
}

struct InterruptCase {
    const char* name;
    uint32_t istat;
    uint32_t imask;
    uint32_t status;
    bool taken;
};

// Taking the interrupt needs a bit common to the controller's status and mask, plus Status bits 0
// and 10 together (0x401). The refused cases each lack one of these, and must leave pc, Cause and
// Status untouched.
TEST(CpuControl, InterruptTakenWhenPendingUnmaskedAndEnabled)
{
    const InterruptCase cases[] = {
        {"pending and enabled", 0x001, 0x001, 0x00000401, true},
        {"SPU, other Status bits set", 0x200, 0x3FF, 0x10900401, true},
        {"masked in the controller", 0x001, 0x002, 0x00000401, false},
        {"interrupts disabled", 0x001, 0x001, 0x00000400, false},
        {"line 2 masked", 0x001, 0x001, 0x00000001, false},
        {"nothing pending", 0x000, 0x3FF, 0x00000401, false},
    };
    TestMachine machine(withTestBios());
    ASSERT_TRUE(machine.ok());
    for (const InterruptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored directly in the I/O block, since a guest's write to the interrupt status register
        // acknowledges bits and cannot raise them.
        memStore32(IoBlock + IO_ISTAT, c.istat);
        memStore32(IoBlock + IO_IMASK, c.imask);
        cpuState.cp0[CP0_STATUS] = c.status;
        cpuState.cp0[CP0_CAUSE] = 0;
        cpuState.pending = 0;
        cpuState.pc = kCode;
        holdCounters();
        cpuTestEvents();
        EXPECT_EQ(cpuState.pc, c.taken ? 0x80000080u : kCode);
        EXPECT_EQ(cpuState.cp0[CP0_CAUSE], c.taken ? 0x400u : 0u);
        // All the taken cases enter with 1 in the low six bits, which the shift by two turns into
        // 4; the higher bits are kept.
        EXPECT_EQ(cpuState.cp0[CP0_STATUS], c.taken ? (c.status & ~0x3Fu) | 0x04 : c.status);
        if (c.taken) {
            EXPECT_EQ(cpuState.cp0[CP0_EXCEPTPC], kCode);
        }
    }
}

// Which console hook ran, and where pc and v0 stood then.
char hookTable = 0;
uint32_t hookPc = 0;
uint32_t hookV0 = 0;
// The hooks take no arguments and return nothing, so what they saw goes into globals, and each
// table needs its own small function to pass its letter.
void record(char table)
{
    hookTable = table;
    hookPc = cpuState.pc;
    hookV0 = cpuState.gpr[V0];
}
void recordA() { record('A'); }
void recordB() { record('B'); }
void recordC() { record('C'); }

struct HookCase {
    const char* name;
    bool biosImage;
    int psxOut;
    uint32_t pc;
    uint32_t t1;
    char table;   // 0: no hook runs
};

// The pc is reduced to its offset in 2 MB, so 0x802000B0 counts as 0xB0, and the low byte of t1
// picks the entry: 0x13D gives 0x3D and 0x107 gives 0x07. An entry that is null is passed over.
TEST(CpuControl, ConsoleHooksRunOnlyWithABiosImageAndPsxOut)
{
    const HookCase cases[] = {
        {"B0 with t1 = 0x13D", true, 1, 0x000000B0, 0x13D, 'B'},
        {"A0 in kseg0", true, 1, 0x800000A0, 0x42, 'A'},
        {"C0 in kseg1", true, 1, 0xA00000C0, 0x107, 'C'},
        {"the address counts modulo 2 MB", true, 1, 0x802000B0, 0x3D, 'B'},
        {"another address", true, 1, 0x800000B4, 0x3D, 0},
        {"an empty entry", true, 1, 0x800000B0, 0x3C, 0},
        {"PsxOut off", true, 0, 0x000000B0, 0x13D, 0},
        {"built-in BIOS", false, 1, 0x000000B0, 0x13D, 0},
    };
    for (const HookCase& c : cases) {
        SCOPED_TRACE(c.name);
        MachineConfig config = c.biosImage ? withTestBios() : MachineConfig{};
        config.adjust = [&c](EmuConfig& e) { e.PsxOut = c.psxOut; };
        TestMachine machine(config);
        ASSERT_TRUE(machine.ok());
        // Installed after construction, as a reset fills the tables again. The cases that expect
        // no hook get them too, so a hook that wrongly ran would be noticed.
        callTableA0[0x42] = recordA;
        callTableB0[0x3D] = recordB;
        callTableB0[0x3C] = nullptr;
        callTableC0[0x07] = recordC;
        hookTable = 0;
        cpuState.gpr[T1] = c.t1;
        cpuState.pc = c.pc;
        // With interrupts disabled the check cannot enter an exception, so the hook alone is
        // observed.
        cpuState.cp0[CP0_STATUS] = 0;
        holdCounters();
        cpuTestEvents();
        EXPECT_EQ(hookTable, c.table);
        machine.reset();   // puts the tables back
    }
}

TEST(CpuControl, ConsoleHookRunsBeforeTheInstructionItArrivesAt)
{
    MachineConfig config = withTestBios();
    config.adjust = [](EmuConfig& e) { e.PsxOut = 1; };
    TestMachine machine(config);
    ASSERT_TRUE(machine.ok());
    callTableB0[0x3D] = recordB;
    hookTable = 0;
    // The target changes v0, which makes the order visible: a hook run after this instruction
    // would record 1 instead of 0.
    memWrite32(0x800000B0, addiu(V0, V0, 1));
    memWrite32(kCode, j(0x800000B0));
    memWrite32(kCode + 4, NOP);
    cpuState.gpr[T1] = 0x13D;
    cpuState.gpr[V0] = 0;
    cpuState.pc = kCode;
    // Here the check is reached by executing the jump, not by calling cpuTestEvents() directly, so
    // the backend has to make it on arrival at 0x800000B0.
    currentBackend->runBlock();
    EXPECT_EQ(hookTable, 'B');
    EXPECT_EQ(hookPc, 0x800000B0u);
    EXPECT_EQ(hookV0, 0u);
    // The call tables are global, so recordB would otherwise stay installed after this test.
    machine.reset();
}

}  // namespace
