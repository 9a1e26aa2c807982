// Guest programs hand the BIOS any pointer and any length. Every
// implemented call runs here with pointers to unmapped pages, strings
// without a terminator at the end of each guest buffer, lengths of
// 0xFFFFFFFF and negative numbers; the sanitizers report any access outside
// the guest buffers, and the cases below check what such calls answer.

#include "bus/io.h"
#include "devices/memcard.h"
#include "hle_fixture.h"

namespace {

// Addresses with nothing behind them, or at most a few bytes before the end
// of their buffer.
constexpr uint32_t kHostilePointers[] = {
    0x60000000,   // unmapped
    0x801FFFFF,   // last byte of RAM
    0x801FFFF3,   // 13 bytes before the end of RAM
    0x1F800FFE,   // end of the scratchpad page's first part
    0x1F80FFFD,   // end of the I/O block
    0x1F00FFFF,   // end of the parallel port
    0xBFC7FFFA,   // end of the BIOS image
    0xFFFFFFFF,
    0x00000000,
};
constexpr uint32_t kHostileNumbers[] = {0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0xFFFFFFFE, 0x10000, 0};

// Fills the ends of every buffer with bytes that terminate no string.
void poisonBufferEnds()
{
    std::memset(ram + RAM_SIZE - 0x100, 'A', 0x100);
    std::memset(IoBlock + 0xF00, 'B', 0x100);
    std::memset(IoBlock + 0xFF00, 'C', 0x100);
    std::memset(parallelPort + PARALLEL_PORT_SIZE - 0x100, 'D', 0x100);
    std::memset(biosRom + BIOS_ROM_SIZE - 0x100, 'E', 0x100);
}

std::vector<std::array<uint32_t, 4>> hostileArguments()
{
    std::vector<std::array<uint32_t, 4>> v;
    for (uint32_t p : kHostilePointers) v.push_back({p, p, p, p});
    for (uint32_t n : kHostileNumbers) v.push_back({n, n, n, n});
    for (uint32_t p : kHostilePointers)
        for (uint32_t q : {0x80100000u, 0x801FFFFEu, 0x60000000u})
            for (uint32_t n : {0xFFFFFFFFu, 0x80000000u, 0x100u}) {
                v.push_back({p, q, n, n});
                v.push_back({q, p, n, p});
            }
    return v;
}

class HostileTest : public HleTest {
protected:
    void SetUp() override
    {
        HleTest::SetUp();
        cardLoad(1, emuConfig.Mcd1);
        cardLoad(2, emuConfig.Mcd2);
    }
};

TEST_F(HostileTest, EveryCallKeepsToGuestMemory)
{
    RoutineBackend routines;
    const auto arguments = hostileArguments();
    for (char table : {'A', 'B', 'C'}) {
        for (uint32_t n = 0; n < 256; n++) {
            if (biosTable(table)[n] == hleDefaultCall) continue;
            for (const auto& args : arguments) {
                poisonBufferEnds();
                cpuState.gpr[SP] = args[3];
                biosCall(table, n, args);
                // The interrupt work then runs on whatever the call left in
                // the kernel: pad pointers, handler slots, the jump buffer.
                memStore32(IoBlock + IO_ISTAT, 0xFFFFFFFF);
                memStore32(IoBlock + IO_IMASK, 0xFFFFFFFF);
                cpuState.cp0[CP0_STATUS] = 0x401;
                cpuState.cp0[CP0_CAUSE] = 0;
                hleException();
                cpuClearStop();
            }
        }
    }
    SUCCEED();
}

TEST_F(HostileTest, StringsEndWhereTheirBufferEnds)
{
    poisonBufferEnds();
    EXPECT_EQ(biosCall('A', 0x1B, {0x801FFFF0}), 16u);
    EXPECT_EQ(biosCall('A', 0x1B, {0x60000000}), 0u);
    EXPECT_EQ(biosCall('A', 0x1B, {0xBFC7FFFE}), 2u);
    EXPECT_EQ(biosCall('A', 0x1E, {0x801FFFF0, 0}), 0u) << "no terminator to find";
    EXPECT_EQ(biosCall('A', 0x1E, {0x801FFFF0, 'A'}), 0x801FFFF0u);
    EXPECT_EQ(biosCall('A', 0x17, {0x801FFFF0, 0x60000000}), 1u);

    putString(0x80100000, "a long string");
    const uint32_t start = memLoad32(ram);
    EXPECT_EQ(biosCall('A', 0x19, {0x801FFFF8, 0x80100000}), 0x801FFFF8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ram + 0x1FFFF8), 8), "a long s");
    EXPECT_EQ(memLoad32(ram), start) << "the copy does not wrap to the start of RAM";
    EXPECT_EQ(biosCall('A', 0x15, {0x801FFFF0, 0x80100000}), 0x801FFFF0u) << "strcat onto a full buffer";
    EXPECT_EQ(memLoad32(ram), start);
}

TEST_F(HostileTest, CopiesAreCutAtTheBufferEnd)
{
    putString(0x80100000, "x");
    EXPECT_EQ(biosCall('A', 0x2A, {0x801FFF00, 0x80100000, 0xFFFFFFFF}), 0x801FFF00u);
    EXPECT_EQ(biosCall('A', 0x2B, {0x801FFF00, 0x5A, 0xFFFFFFFF}), 0x801FFF00u);
    EXPECT_EQ(ram[RAM_SIZE - 1], 0x5A);
    EXPECT_EQ(memLoad32(ram), 0xEC000000u);
    EXPECT_EQ(biosCall('A', 0x2C, {0x1F80FFF0, 0x80100000, 0xFFFFFFFF}), 0x1F80FFF0u);
    EXPECT_EQ(biosCall('A', 0x2E, {0x801FFF00, 0x42, 0xFFFFFFFF}), 0u);
    EXPECT_EQ(biosCall('A', 0x29, {0x60000000, 0x80100000, 0xFFFFFFFF}), 0u);
}

TEST_F(HostileTest, PrintfOfAnUnterminatedStringAndAnUnmappedFormat)
{
    poisonBufferEnds();
    putString(0x80100000, "[%s]");
    cpuState.gpr[SP] = 0x801FFFFE;   // the stack words wrap inside RAM
    biosCall('A', 0x3F, {0x80100000, 0x1F80FFFC});
    EXPECT_EQ(console(), "[CCCC]");
    EXPECT_EQ(memLoad32(ram), 0xEC000000u) << "the stack words are restored";
    SetUp();
    biosCall('A', 0x3F, {0x60000000});
    EXPECT_EQ(console(), "");
}

TEST_F(HostileTest, RecordsThatDoNotFitAreMissing)
{
    const uint32_t tail = 0x801FFFF0;   // 16 bytes left
    poisonBufferEnds();
    for (uint32_t r = 1; r < 32; r++) cpuState.gpr[r] = 0x1000 + r;
    EXPECT_EQ(biosCall('A', 0x13, {tail}), 0u);   // setjmp stores nothing
    EXPECT_EQ(memLoad32(ram + 0x1FFFF0), 0x41414141u) << "poisoned bytes untouched";

    cpuState.gpr[SP] = 0x1234;
    EXPECT_EQ(biosCall('A', 0x14, {tail, 5}), 5u);   // longjmp loads nothing
    EXPECT_EQ(cpuState.gpr[SP], 0x1234u);
    EXPECT_EQ(cpuState.pc, kCaller);

    EXPECT_EQ(biosCall('A', 0x43, {tail, 1, 2}), 0u);   // Exec of a record that does not fit
    EXPECT_EQ(cpuState.pc, kCaller);
    EXPECT_EQ(biosCall('A', 0x42, {0x80100000, tail}), 0u);
    putString(0x80100000, "bu00:X");
    EXPECT_EQ(biosCall('B', 0x42, {0x80100000, tail}), 0u) << "firstfile needs room for the entry";
    EXPECT_EQ(biosCall('B', 0x32, {0x60000000, 0x200}), 0xFFFFFFFFu);
}

TEST_F(HostileTest, AHeapThatLoopsEnds)
{
    biosCall('A', 0x39, {0x80100000, 0x1000});
    putWord(0x80100000, 1);             // used
    putWord(0x80100008, 0x80100000);   // next: itself
    EXPECT_EQ(biosCall('A', 0x33, {16}), 0u);
    putWord(0x80100008, 0x1F800000);   // next: the scratchpad
    EXPECT_EQ(biosCall('A', 0x33, {16}), 0u);

    biosCall('A', 0x39, {0xFFFFFFF0, 0x1000});
    EXPECT_EQ(hleKernel.heapStart, HLE_NO_ADDRESS);
    EXPECT_EQ(biosCall('A', 0x33, {16}), 0u);

    // A heap of 0xFFFFFFFF bytes keeps its end inside RAM.
    biosCall('A', 0x39, {0x80100000, 0xFFFFFFFF});
    EXPECT_EQ(word(0x80100004), 0x1FFFFCu - 0x100000);
    EXPECT_EQ(biosCall('A', 0x33, {0xFFFFFFF0}), 0u);
}

// The exception handler with kernel pointers that lead nowhere.
TEST_F(HostileTest, InterruptWorkWithPointersThatLeadNowhere)
{
    RoutineBackend routines;
    for (uint32_t p : kHostilePointers) {
        poisonBufferEnds();
        hleKernel.padWord = hleKernel.padReplyArea1 = hleKernel.padReplyArea2 = p;
        hleKernel.entryIntBuffer = p;
        for (uint32_t& slot : hleKernel.intHandlerSlots) slot = p;
        memStore32(IoBlock + IO_ISTAT, 0x7F);
        memStore32(IoBlock + IO_IMASK, 0x7F);
        cpuState.cp0[CP0_STATUS] = 0x401;
        cpuState.pc = 0x80010000;
        cpuException(0x400, false);
    }
    hleKernel.padWord = hleKernel.padReplyArea1 = hleKernel.padReplyArea2 = HLE_NO_ADDRESS;
    hleKernel.entryIntBuffer = HLE_NO_ADDRESS;
    SUCCEED();
}

}  // namespace

namespace {

// A save state carries the kernel's record as it was written: a crafted one
// can hold any value in any field. The calls and the interrupt work that
// read the record stay inside guest memory and the card images.
TEST_F(HostileTest, AKernelRecordWithWildValues)
{
    RoutineBackend routines;
    for (uint32_t wild : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x12345678u, 0x1FFFFFu}) {
        std::memset(&hleKernel, int(wild & 0xFF), sizeof hleKernel);
        for (FileDescriptor& d : hleKernel.files) {
            d.device = wild % 5;
            d.slot = wild;
            d.size = wild;
            d.offset = wild - 0x80;
        }
        hleKernel.currentThread = wild;
        hleKernel.scanNextSlot = wild;
        for (const auto& args : {std::array<uint32_t, 4>{2, 0x80100000, 0x80, 0}, {15, 0x80100000, 0x4000, 1},
                                 {wild, 0x80100000, 0x100, 0}}) {
            for (auto [table, n] : {std::pair{'B', 0x33u}, {'B', 0x34u}, {'B', 0x35u}, {'B', 0x36u}, {'B', 0x43u},
                                    {'B', 0x10u}, {'B', 0x0Fu}, {'A', 0x33u}, {'A', 0x34u}, {'A', 0x38u}}) {
                cpuState.gpr[SP] = 0x801FFF00;
                biosCall(table, n, args);
            }
        }
        memStore32(IoBlock + IO_ISTAT, 0xFFFFFFFF);
        memStore32(IoBlock + IO_IMASK, 0xFFFFFFFF);
        cpuState.cp0[CP0_STATUS] = 0x401;
        cpuState.cp0[CP0_CAUSE] = 0;
        hleException();
        cpuClearStop();
    }
    SUCCEED();
}

}  // namespace
