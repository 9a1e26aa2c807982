// Events, threads, root counters, Exec and the table calls of the built-in
// BIOS.
#include "bus/io.h"
#include "bus/timers.h"
#include "hle_fixture.h"

namespace {

using KernelTest = HleTest;

constexpr uint32_t kHandler = 0x80030000;
// Event blocks lie in the BIOS image from 0x1000 on: 0x4000 bytes per class, 0x200 per index and
// 0x10 per specifier slot. Class 2, index 3 and specifier 2 (bit 1, so slot 1) give 0x9610.
constexpr uint32_t kVblankBlock = 0x1000 + 2 * 0x4000 + 3 * 0x200 + 1 * 0x10;

// Reads a block straight from the image. Field 4 is the state (0 closed, 0x1000 disabled, 0x2000
// enabled, 0x4000 delivered), field 8 the mode, field 12 the handler.
uint32_t eventWord(uint32_t offset, uint32_t field) { return memLoad32(biosRom + offset + field); }

// Sets the request and mask bits directly in the I/O block. Status 0x401 is the CPU's interrupt
// enable (bit 0) plus the mask bit of the hardware interrupt line (bit 10); cause 0x400 reports
// that line.
void vblankInterrupt()
{
    memStore32(IoBlock + IO_ISTAT, IRQ_VBLANK);
    memStore32(IoBlock + IO_IMASK, IRQ_VBLANK);
    cpuState.cp0[CP0_STATUS] = 0x401;
    cpuState.pc = 0x80010200;
    cpuException(0x400, false);
}

// Takes one event through open, enable, disable and close. The same interrupt is raised before and
// after EnableEvent, because only an enabled event may run its handler.
TEST_F(KernelTest, AVblankEventWithAHandlerRunsAtTheInterrupt)
{
    RoutineBackend routines;
    const uint32_t handle = biosCall('B', 0x08, {0xF2000003, 2, 0x1000, kHandler});
    // A handle is slot << 8 | class << 5 | index: 0x100 | 0x40 | 3.
    EXPECT_EQ(handle, 0x0143u);
    EXPECT_EQ(eventWord(kVblankBlock, 4), 0x1000u);
    EXPECT_EQ(eventWord(kVblankBlock, 8), 0x1000u);
    EXPECT_EQ(eventWord(kVblankBlock, 12), kHandler);

    vblankInterrupt();
    EXPECT_TRUE(RoutineBackend::runs().empty()) << "not enabled yet";

    EXPECT_EQ(biosCall('B', 0x0C, {handle}), 1u);
    EXPECT_EQ(eventWord(kVblankBlock, 4), 0x2000u);
    vblankInterrupt();
    EXPECT_EQ(RoutineBackend::runs(), (std::vector<uint32_t>{kHandler}));

    EXPECT_EQ(biosCall('B', 0x0D, {handle}), 1u);
    EXPECT_EQ(eventWord(kVblankBlock, 4), 0x1000u);
    EXPECT_EQ(biosCall('B', 0x09, {handle}), 1u);
    EXPECT_EQ(eventWord(kVblankBlock, 4), 0u);
}

// A polled counter event becomes ready at its interrupt; TestEvent sees it
// once.
TEST_F(KernelTest, APolledCounterEventIsDeliveredAtItsInterrupt)
{
    RoutineBackend routines;
    const uint32_t handle = biosCall('B', 0x08, {0xF2000002, 2, 0x2000, 0});
    EXPECT_EQ(handle, 0x0142u);
    biosCall('B', 0x0C, {handle});
    EXPECT_EQ(biosCall('B', 0x0B, {handle}), 0u);
    memStore32(IoBlock + IO_ISTAT, IRQ_TIMER2);
    memStore32(IoBlock + IO_IMASK, IRQ_TIMER2);
    cpuState.cp0[CP0_STATUS] = 0x401;
    cpuException(0x400, false);
    EXPECT_TRUE(RoutineBackend::runs().empty());
    EXPECT_EQ(biosCall('B', 0x0B, {handle}), 1u);
    EXPECT_EQ(biosCall('B', 0x0B, {handle}), 0u);
}

// One OpenEvent call and the block it must choose. Handle and offset encode the same slot, class
// and index, so a new row has to derive both from the same three numbers.
struct Selection {
    uint32_t descriptor;
    uint32_t specifier;
    uint32_t handle;
    uint32_t offset;
};

class EventSelectionTest : public KernelTest, public ::testing::WithParamInterface<Selection> {};

TEST_P(EventSelectionTest, OpenEventSelectsTheBlock)
{
    const Selection& s = GetParam();
    EXPECT_EQ(biosCall('B', 0x08, {s.descriptor, s.specifier, 0x2000, 0x1234}), s.handle);
    EXPECT_EQ(eventWord(s.offset, 4), 0x1000u);
    EXPECT_EQ(eventWord(s.offset, 12), 0x1234u);
}

// A specifier with a single bit set uses that bit's number as its slot: 0x8000 is slot 15. 0x301
// and 0x302 have slots 16 and 17, while 0 and 0x30000 land in slot 0. Descriptor 0xFF000002 is
// class 5, and 0x3F keeps only five index bits, 0x1F.
INSTANTIATE_TEST_SUITE_P(
    Selections, EventSelectionTest,
    ::testing::Values(Selection{0xF0000011, 0x0004, 0x0211, 0x1000 + 0x11 * 0x200 + 2 * 0x10},
                      Selection{0xF4000001, 0x301, 0x1081, 0x1000 + 4 * 0x4000 + 0x200 + 16 * 0x10},
                      Selection{0xF4000001, 0x302, 0x1181, 0x1000 + 4 * 0x4000 + 0x200 + 17 * 0x10},
                      Selection{0xF3000005, 0, 0x0065, 0x1000 + 3 * 0x4000 + 5 * 0x200},
                      Selection{0xFF000002, 0x8000, 0x0FA2, 0x1000 + 5 * 0x4000 + 2 * 0x200 + 15 * 0x10},
                      Selection{0x0000003F, 0x30000, 0x001F, 0x1000 + 0x1F * 0x200}));

// A refused class or handle must not become an offset that is written through, so the whole image
// is compared with a copy taken first. 0xC1 is class 6, index 1; 0x2001 names slot 32, one past
// the last.
TEST_F(KernelTest, ClassesOutsideTheTableAreRefused)
{
    const std::vector<uint8_t> before(biosRom, biosRom + BIOS_ROM_SIZE);
    EXPECT_EQ(biosCall('B', 0x08, {0xF6000001, 2, 0x2000, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(biosCall('B', 0x08, {0xFE000001, 2, 0x2000, 0}), 0xFFFFFFFFu);
    biosCall('B', 0x07, {0xF7000001, 2});
    biosCall('B', 0x20, {0xF9000001, 2});
    // Handles of class 6 and 7, and indexes past 31.
    for (uint32_t handle : {0xC1u, 0xE0u, 0x2001u, 0xFFFFu}) {
        EXPECT_EQ(biosCall('B', 0x0C, {handle}), 0u);
        EXPECT_EQ(biosCall('B', 0x0B, {handle}), 0u);
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), biosRom));
}

// Delivery moves an event from enabled to delivered, and undelivery takes it back to enabled. V0
// is preset because DeliverEvent must leave it alone.
TEST_F(KernelTest, DeliverAndUndeliver)
{
    const uint32_t handle = biosCall('B', 0x08, {0xF4000001, 4, 0x2000, 0});
    constexpr uint32_t block = 0x1000 + 4 * 0x4000 + 0x200 + 2 * 0x10;
    cpuState.gpr[V0] = 0x99;
    biosCall('B', 0x07, {0xF4000001, 4});
    EXPECT_EQ(eventWord(block, 4), 0x1000u) << "only an enabled event is delivered";
    EXPECT_EQ(cpuState.gpr[V0], 0x99u);
    EXPECT_EQ(biosCall('B', 0x0A, {handle}), 0u) << "WaitEvent on a disabled event answers at once";
    biosCall('B', 0x0C, {handle});
    biosCall('B', 0x07, {0xF4000001, 4});
    EXPECT_EQ(eventWord(block, 4), 0x4000u);
    biosCall('B', 0x20, {0xF4000001, 4});
    EXPECT_EQ(eventWord(block, 4), 0x2000u);
    EXPECT_EQ(biosCall('B', 0x0B, {handle}), 0u);
}

// The action plays the guest's handler: it spoils V0 and ends at HLE_ROUTINE_RETURN. DeliverEvent
// runs it before going back to its own caller, so both RA and V0 have to survive.
TEST_F(KernelTest, DeliveringACallEventRunsItsHandlerAndKeepsRaAndV0)
{
    RoutineBackend routines;
    RoutineBackend::action() = [] {
        cpuState.gpr[V0] = 0xBAD;
        cpuState.pc = HLE_ROUTINE_RETURN;
    };
    const uint32_t handle = biosCall('B', 0x08, {0xF3000001, 1, 0x1000, kHandler});
    biosCall('B', 0x0C, {handle});
    cpuState.gpr[V0] = 0x99;
    biosCall('B', 0x07, {0xF3000001, 1});
    EXPECT_EQ(RoutineBackend::runs(), (std::vector<uint32_t>{kHandler}));
    EXPECT_EQ(cpuState.pc, kCaller);
    EXPECT_EQ(cpuState.gpr[RA], kCaller);
    EXPECT_EQ(cpuState.gpr[V0], 0x99u);

    // A handler of 0x80001000 is not run.
    biosCall('B', 0x08, {0xF3000001, 1, 0x1000, HLE_ROUTINE_RETURN});
    // The same descriptor and specifier choose the same block, so the first handle still holds.
    // Opening again left the event disabled, hence the second EnableEvent.
    biosCall('B', 0x0C, {handle});
    biosCall('B', 0x07, {0xF3000001, 1});
    EXPECT_EQ(RoutineBackend::runs().size(), 1u);
}

// Switches from thread 0 to a new thread and back, then closes it and uses up the blocks. Status 1
// marks an open thread that is not running.
TEST_F(KernelTest, Threads)
{
    EXPECT_EQ(biosCall('B', 0x10, {0}), 0u) << "ChangeTh to the current thread";
    EXPECT_EQ(cpuState.pc, kCaller);

    const uint32_t t = biosCall('B', 0x0E, {0x80050000, 0x801E0000, 0x80060000});
    EXPECT_EQ(t, 1u);
    EXPECT_EQ(hleKernel.threads[1].status, 1u);
    // Each register gets a value of its own, so one saved or loaded in the wrong place shows. A0
    // and RA are set after the fill because the call needs them.
    for (uint32_t r = 1; r < 32; r++) cpuState.gpr[r] = 0x100 + r;
    cpuState.gpr[A0] = 0xFF000001;
    cpuState.gpr[RA] = kCaller;
    callTableB0[0x10]();
    EXPECT_EQ(cpuState.pc, 0x80050000u);
    EXPECT_EQ(cpuState.gpr[SP], 0x801E0000u);
    EXPECT_EQ(cpuState.gpr[GP], 0x80060000u);
    EXPECT_EQ(hleKernel.currentThread, 1u);
    EXPECT_EQ(hleKernel.threads[0].status, 1u);
    EXPECT_EQ(hleKernel.threads[0].pc, kCaller);
    // Thread 0 is saved as if its ChangeTh had already answered 1, so that is what it sees when it
    // is resumed.
    EXPECT_EQ(hleKernel.threads[0].gpr[V0], 1u);
    EXPECT_EQ(hleKernel.threads[0].gpr[S3], 0x100u + S3);

    cpuState.gpr[A0] = 0;
    cpuState.gpr[RA] = 0x80050040;
    callTableB0[0x10]();
    EXPECT_EQ(cpuState.pc, kCaller);
    EXPECT_EQ(cpuState.gpr[V0], 1u);
    EXPECT_EQ(cpuState.gpr[S3], 0x100u + S3);
    EXPECT_EQ(cpuState.gpr[0], 0u);
    EXPECT_EQ(hleKernel.threads[1].pc, 0x80050040u);

    EXPECT_EQ(biosCall('B', 0x0F, {1}), 1u);
    EXPECT_EQ(biosCall('B', 0x0F, {1}), 0u);
    EXPECT_EQ(biosCall('B', 0x10, {1}), 0u) << "a closed thread";
    EXPECT_EQ(biosCall('B', 0x10, {9}), 0u);
    EXPECT_EQ(biosCall('B', 0x0F, {0xFFFFFFFF}), 0u);
    // Block 0 belongs to the first thread, so seven opens succeed, beginning with block 1, which
    // was closed above.
    for (uint32_t n = 1; n < 8; n++) EXPECT_EQ(biosCall('B', 0x0E, {0, 0, 0}), n);
    EXPECT_EQ(biosCall('B', 0x0E, {0, 0, 0}), 0xFFFFFFFFu) << "all blocks in use";
}

// The counter calls as the console's kernel makes them: a counter set up
// counts to its target and starts again.
TEST_F(KernelTest, RootCounterCalls)
{
    // The base mode 0x48 resets the count at the target (0x08) and repeats the interrupt (0x40).
    // These flags add 0x10, the interrupt at the target, and 1, the sync enable: 0x59. The mask
    // 0x3FF leaves out the status bits above the settings.
    EXPECT_EQ(biosCall('B', 0x02, {1, 500, 0x1000 | 0x100 | 0x10 | 1}), 1u);
    EXPECT_EQ(rootCounters[1].target, 500u);
    EXPECT_EQ(rootCounters[1].mode & 0x3FF, 0x48u | 0x10 | 1);
    EXPECT_EQ(cpuState.pc, kCaller);
    biosCall('B', 0x02, {0xF2000002, 7, 1});
    EXPECT_EQ(rootCounters[2].mode & 0x3FF, 0x48u);
    biosCall('B', 0x02, {0, 9, 0});
    EXPECT_EQ(rootCounters[0].mode & 0x3FF, 0x148u) << "the counter's own clock";
    EXPECT_EQ(biosCall('B', 0x02, {3, 9, 0}), 0u);

    cpuState.gpr[V0] = 0x55;
    // GetRCnt keeps the low two bits of its argument, 7 & 3 = 3, and leaves them in A0.
    EXPECT_EQ(biosCall('B', 0x03, {7}), 0u) << "counter 3 reads 0";
    EXPECT_EQ(cpuState.gpr[A0], 3u);

    memStore32(IoBlock + IO_IMASK, 0);
    // Counter 2 unmasks bit 6 (0x40). Counter 3 unmasks bit 0, the vblank, although the call
    // answers 0, so the mask becomes 0x41. StopRCnt(6) is counter 2 again and clears only 0x40.
    EXPECT_EQ(biosCall('B', 0x04, {2}), 1u);
    EXPECT_EQ(biosCall('B', 0x04, {3}), 0u);
    EXPECT_EQ(memLoad32(IoBlock + IO_IMASK), 0x41u);
    EXPECT_EQ(biosCall('B', 0x05, {6}), 1u);
    EXPECT_EQ(memLoad32(IoBlock + IO_IMASK), 0x01u);

    timerWriteCount(1, 123);
    EXPECT_EQ(biosCall('B', 0x06, {1}), 1u);
    EXPECT_EQ(timerReadCount(1), 0u);
    EXPECT_EQ(rootCounters[1].target, 500u) << "restarting keeps the target";

    // Index 2 selects the word at 0x8600 + 4 * 2. The call answers the old value and stores the
    // new one.
    putWord(0x8608, 0xAAAA);
    EXPECT_EQ(biosCall('C', 0x0A, {2, 1}), 0xAAAAu);
    EXPECT_EQ(word(0x8608), 1u);
}

// Exec stores the caller's registers, loads the program's from the record and points RA at the
// hook. S0 holds the record's address, and the test leaves it in place while it clears SP, FP and
// GP, so those must be restored by the hook.
TEST_F(KernelTest, ExecStartsTheRecordAndTheReturnHookComesBack)
{
    constexpr uint32_t record = 0x80100000;
    putWord(record + 0x00, 0x80120000);   // pc
    putWord(record + 0x04, 0x80128000);   // gp
    putWord(record + 0x20, 0x801C0000);   // stack
    putWord(record + 0x24, 0x100);
    cpuState.gpr[SP] = 0x801FFF00;
    cpuState.gpr[FP] = 0x801FFF10;
    cpuState.gpr[GP] = 0x8001F000;
    cpuState.gpr[S0] = 0x5050;
    biosCall('A', 0x43, {record, 11, 22});
    EXPECT_EQ(cpuState.pc, 0x80120000u);
    EXPECT_EQ(cpuState.gpr[SP], 0x801C0100u);
    EXPECT_EQ(cpuState.gpr[FP], 0x801C0100u);
    EXPECT_EQ(cpuState.gpr[GP], 0x80128000u);
    EXPECT_EQ(cpuState.gpr[S0], record);
    EXPECT_EQ(cpuState.gpr[A0], 11u);
    EXPECT_EQ(cpuState.gpr[A1], 22u);
    EXPECT_EQ(cpuState.gpr[RA], 0x8000u);
    EXPECT_EQ(word(record + 0x28), 0x801FFF00u);
    EXPECT_EQ(word(record + 0x34), kCaller);

    // The program returns through the hook at 0x8000.
    cpuState.gpr[SP] = cpuState.gpr[FP] = cpuState.gpr[GP] = 0;
    cpuState.pc = 0x8000;
    hleHooks[5]();
    EXPECT_EQ(cpuState.pc, kCaller);
    EXPECT_EQ(cpuState.gpr[V0], 1u);
    EXPECT_EQ(cpuState.gpr[SP], 0x801FFF00u);
    EXPECT_EQ(cpuState.gpr[FP], 0x801FFF10u);
    EXPECT_EQ(cpuState.gpr[GP], 0x8001F000u);
    EXPECT_EQ(cpuState.gpr[S0], 0x5050u);
    EXPECT_NE(console().find("ExecRet 80100000: 80012340\n"), std::string::npos) << console();
}

TEST_F(KernelTest, ExecWithoutAStackKeepsSp)
{
    constexpr uint32_t record = 0x80100000;
    putWord(record, 0x80120000);
    cpuState.gpr[SP] = 0x801FFF00;
    biosCall('A', 0x43, {record});
    EXPECT_EQ(cpuState.gpr[SP], 0x801FFF00u);
}

TEST_F(KernelTest, LoadWithoutADiscFails)
{
    putString(0x80100000, "cdrom:\\MAIN.EXE;1");
    EXPECT_EQ(biosCall('A', 0x42, {0x80100000, 0x80100100}), 0u);
    EXPECT_EQ(cpuState.pc, kCaller);
}

// A LoadExec whose file cannot be loaded leaves the kernel in its loop, as
// the console's does: nothing starts from the record at 0xF000.
TEST_F(KernelTest, AFailedLoadExecHangs)
{
    // A usable pc waits at 0xF000, so a failed load that was ignored would end at 0x80120000
    // instead of in the loop.
    putWord(0xF000, 0x80120000);
    putString(0x80100000, "cdrom:\\NONE.EXE;1");
    biosCall('A', 0x51, {0x80100000, 0x801D0000, 0x40});
    EXPECT_EQ(cpuState.pc, 0x80000DF0u);
    EXPECT_EQ(word(0x80000DF0), 0x1000FFFFu) << "a branch to itself";
}

TEST_F(KernelTest, TableAddresses)
{
    EXPECT_EQ(biosCall('B', 0x56), 0x674u);
    EXPECT_EQ(biosCall('B', 0x57), 0x874u);
    EXPECT_EQ(biosCall('B', 0x16), 0xFFFFFFFFu) << "PAD_dr without a pad word";
    EXPECT_EQ(biosCall('B', 0x15, {0x20000001, 0x80100000}), 2u) << "PAD_init of a known type";
    // This has to follow PAD_init, which fills the pad word with 0xFFFFFFFF.
    putWord(0x80100000, 0x7FFFBFFF);
    EXPECT_EQ(biosCall('B', 0x16), 0x7FFFBFFFu) << "PAD_dr reads the pad word";
    EXPECT_EQ(biosCall('B', 0x15, {0x10000000, 0x80100000}), 0u);
}

TEST_F(KernelTest, PadCallsEnableTheVblankInterrupt)
{
    // Both registers start at 0, so the bits checked below can only come from the call.
    memStore32(IoBlock + IO_IMASK, 0);
    cpuState.cp0[CP0_STATUS] = 0;
    biosCall('B', 0x13);
    EXPECT_EQ(memLoad32(IoBlock + IO_IMASK) & 1, 1u);
    EXPECT_EQ(cpuState.cp0[CP0_STATUS], 0x401u);

    EXPECT_EQ(biosCall('B', 0x12, {0x80100000, 0x22, 0x80100100, 0x22}), 1u);
    EXPECT_EQ(hleKernel.padReplyArea1, 0x80100000u);
    EXPECT_EQ(hleKernel.padReplyArea2, 0x80100100u);
    biosCall('B', 0x14);
    EXPECT_EQ(hleKernel.padReplyArea1, HLE_NO_ADDRESS);
    EXPECT_EQ(hleKernel.padReplyArea2, HLE_NO_ADDRESS);

    biosCall('B', 0x15, {0x20000001, 0x80100200});
    EXPECT_EQ(word(0x80100200), 0xFFFFFFFFu);
    EXPECT_EQ(hleKernel.padWord, 0x80100200u);
}

}  // namespace

namespace {

// Calls that wait go round again through their table entry: the guest runs
// the events and interrupts due meanwhile and calls once more.
TEST_F(KernelTest, WaitingCallsRunAgainUntilDone)
{
    const uint32_t handle = biosCall('B', 0x08, {0xF3000002, 4, 0x2000, 0});
    biosCall('B', 0x0C, {handle});
    cpuState.gpr[V0] = 0x55;
    const uint32_t before = cpuState.cycle;
    // The call leaves pc at 0xB0, the table's entry, so the guest makes it again. Each round must
    // move the cycle counter on; otherwise an event due later in guest time would never arrive and
    // the wait would not end.
    hleCallB0Through(0x0A, handle);
    EXPECT_EQ(cpuState.pc, 0xB0u) << "WaitEvent goes round while the event is not delivered";
    EXPECT_GT(cpuState.cycle - before, 0u) << "each round takes guest time";
    biosCall('B', 0x07, {0xF3000002, 4});
    hleCallB0Through(0x0A, handle);
    EXPECT_EQ(cpuState.gpr[V0], 1u);
    EXPECT_EQ(cpuState.pc, kCaller);

    // 0x10A8 is the control word of the GPU's DMA channel, and bit 24 (0x01000000) means a
    // transfer is running.
    memStore32(IoBlock + 0x10A8, 0x01000201);   // a GPU transfer that runs
    biosCall('A', 0x4E);
    EXPECT_NE(cpuState.pc, kCaller) << "GPU_sync waits";
    memStore32(IoBlock + 0x10A8, 0x00000201);
    EXPECT_EQ(biosCall('A', 0x4E), 0u);
    EXPECT_EQ(cpuState.pc, kCaller);
}

// exit, _exit and SystemError leave the kernel in its loop.
TEST_F(KernelTest, ExitHangs)
{
    for (auto [table, n] :
         {std::pair{'A', 0x06u}, {'A', 0x3Au}, {'A', 0x40u}, {'A', 0xA1u}, {'B', 0x38u}, {'C', 0x0Bu}}) {
        biosCall(table, n, {3});
        EXPECT_EQ(cpuState.pc, 0x80000DF0u) << table << std::hex << n;
    }
    EXPECT_EQ(word(0x80000DF0), 0x1000FFFFu);
    EXPECT_EQ(biosCall('A', 0x52), 0x8000DF80u) << "GetSysSp";
}

// A reset forgets the last program's kernel.
TEST_F(KernelTest, ResetForgetsTheKernel)
{
    // These lines move the fields away from their reset values first; otherwise the checks after
    // the reset would pass on a kernel that was never touched.
    biosCall('B', 0x12, {0x80100000, 34, 0x80100100, 34});
    biosCall('A', 0x39, {0x80110000, 0x1000});
    putWord(0x80100200, 0);
    biosCall('C', 0x02, {2, 0x80100200});
    biosCall('B', 0x19, {0x80100300});
    hleKernel.lastError = 0x11;
    machine_.reset();
    EXPECT_EQ(hleKernel.padReplyArea1, HLE_NO_ADDRESS);
    EXPECT_EQ(hleKernel.padReplyArea2, HLE_NO_ADDRESS);
    EXPECT_EQ(hleKernel.heapStart, HLE_NO_ADDRESS);
    EXPECT_EQ(hleKernel.intHandlerSlots[2], 0u);
    EXPECT_EQ(hleKernel.entryIntBuffer, HLE_NO_ADDRESS);
    EXPECT_EQ(hleKernel.lastError, 0u);
    EXPECT_EQ(hleKernel.threads[0].status, 2u);
}

}  // namespace
