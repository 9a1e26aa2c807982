// The recompiler backend: block tables, the code buffer, the compile loop,
// the execute loops, invalidation and the unrecoverable-error path.
#include "recompiler/rec_driver.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "bus/memory.h"
#include "core/interpreter.h"
#include "platform/messages.h"
#include "plugins/plugins.h"
#include "bus/io.h"
#include "core/emu_config.h"
#include "recompiler/rec_code_map.h"
#include "recompiler/rec_links.h"
#include "recompiler/recompiler.h"

uint32_t* recRamBlocks = nullptr;
uint32_t* recBiosBlocks = nullptr;
uint8_t** recPageTable = nullptr;
uint8_t* recCodeStart = nullptr;
uint8_t* recOut = nullptr;
intptr_t recWriteDelta = 0;
RecCompileState recCompile = {};
uint32_t recBranchTarget = 0;
RecConstant recConstants[32] = {};
uint8_t recCodeChanged = 0;
bool recUnrecoverable = false;
uint8_t recLinking = 0;
RecStatistics recStatistics = {};

namespace {

constexpr size_t kPageTableBytes = 0x10000 * sizeof(uint8_t*);

uint8_t* writeView = nullptr;

// Blocks running on the host stack: a compilation nested in one (a guest
// routine run from inside a block) must not flush code it will return to.
int runDepth = 0;

int lowFlags()
{
#ifdef MAP_32BIT
    return MAP_32BIT;
#else
    return 0;
#endif
}

// Zero-filled memory below 2 GB, or null.
void* allocateTable(size_t bytes)
{
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | lowFlags(), -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void freeTable(void* p, size_t bytes)
{
    if (p) munmap(p, bytes);
}

// One file mapped twice: executable below 4 GB, writable elsewhere.
bool mapCodeBuffer()
{
    const int fd = memfd_create("kivo-recompiler", MFD_CLOEXEC);
    if (fd < 0) return false;
    void* exec = MAP_FAILED;
    void* write = MAP_FAILED;
    if (ftruncate(fd, REC_CODE_SIZE) == 0) {
        exec = mmap(nullptr, REC_CODE_SIZE, PROT_READ | PROT_EXEC, MAP_SHARED | lowFlags(), fd, 0);
        write = mmap(nullptr, REC_CODE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    close(fd);
    const bool low = exec != MAP_FAILED && uint64_t(uintptr_t(exec)) + REC_CODE_SIZE <= 0x100000000ull;
    if (!low || write == MAP_FAILED) {
        if (exec != MAP_FAILED) munmap(exec, REC_CODE_SIZE);
        if (write != MAP_FAILED) munmap(write, REC_CODE_SIZE);
        return false;
    }
    recCodeStart = static_cast<uint8_t*>(exec);
    writeView = static_cast<uint8_t*>(write);
    recWriteDelta = writeView - recCodeStart;
    return true;
}

// The RAM table, the BIOS table, and the compiled-for addresses beside them.
constexpr size_t kBlockAreaBytes = 2 * REC_PC_TABLE_OFFSET;
static_assert(REC_RAM_TABLE_SIZE + REC_BIOS_TABLE_SIZE <= REC_PC_TABLE_OFFSET);

void freeTables()
{
    freeTable(recPageTable, kPageTableBytes);
    freeTable(recRamBlocks, kBlockAreaBytes);
    recPageTable = nullptr;
    recRamBlocks = recBiosBlocks = nullptr;
}

// Code runs where the bus fetches instructions from: each such page of RAM
// or the BIOS gets the block-table page at the same offset.
void fillPageTable()
{
    struct Area {
        const uint8_t* base;
        uint32_t size;
        uint32_t* table;
    };
    const Area areas[] = {{ram, RAM_SIZE, recRamBlocks}, {biosRom, BIOS_ROM_SIZE, recBiosBlocks}};
    for (uint32_t page = 0; page < PAGE_COUNT; page++) {
        recPageTable[page] = nullptr;
        const uint8_t* host = fetchPageTable[page];
        for (const Area& a : areas) {
            if (host && host >= a.base && host < a.base + a.size)
                recPageTable[page] = reinterpret_cast<uint8_t*>(a.table) + (host - a.base);
        }
    }
}

// Every translation is forgotten. While blocks run on the host stack (a
// state loaded or a reset from inside a guest routine) their code stays
// where it is: new blocks go after it until the buffer is next flushed from
// the top level.
void flush()
{
    std::memset(recRamBlocks, 0, REC_RAM_TABLE_SIZE);
    std::memset(recBiosBlocks, 0, REC_BIOS_TABLE_SIZE);
    recCodeClear();
    recUnlinkAll();
    recCompile.branch = 0;
    recClearConstants();
    recCodeChanged = 1;
    if (runDepth > 0) return;
    recOut = recCodeStart;
    recGenReset();
}

// RAM byte offset of a block-table entry, or -1 for the BIOS table.
int64_t ramOffsetOf(const uint32_t* entry)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(entry);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(recRamBlocks);
    return (p >= base && p < base + REC_RAM_TABLE_SIZE) ? p - base : -1;
}

// Whether the compile loop must end the block before the word at pc: no
// table behind it, the other side of RAM's end, or no room in the buffer.
bool mustEndBefore(uint32_t pc)
{
    if (!recBlockEntry(pc)) return true;
    if (pc != recCompile.start && ramOffsetOf(recBlockEntry(pc)) == 0) return true;
    return REC_CODE_SIZE - recCodeUsed() < REC_INSTRUCTION_ROOM;
}

// Compiles the block at pc into *entry; false when it cannot be compiled
// now (the buffer is full and code on the host stack still needs it).
bool compile(uint32_t pc, uint32_t* entry)
{
    if (recCodeUsed() > REC_FLUSH_USED) {
        if (runDepth == 0) flush();
        else if (REC_CODE_SIZE - recCodeUsed() < 4 * REC_INSTRUCTION_ROOM) return false;
    }
    const uint8_t* before = recOut;
    recOut = recCodeStart + ((recCodeUsed() + REC_BLOCK_ALIGN) & ~(REC_BLOCK_ALIGN - 1));
    const uint32_t code = uint32_t(uintptr_t(recOut));
    *entry = code;
    recBlockPc(entry) = pc;
    // The translators see each word in cpuState.code; the guest's own
    // value is given back afterwards.
    const uint32_t guestCode = cpuState.code;
    recCompile = {pc, pc, 0, 0, 0};
    recGenBlockStart();
    for (;;) {
        if (recCompile.count > 0 && mustEndBefore(recCompile.pc)) {
            recGenLengthTail();
            break;
        }
        recCompile.count++;
        const uint32_t word = recFetch(recCompile.pc);
        recCompile.pc += 4;
        cpuState.code = word;
        recGenTranslate(word);
        if (recCompile.branch) {
            recCompile.branch = 0;
            break;
        }
        if (recCompile.count >= REC_BLOCK_INSTRUCTIONS) {
            recGenLengthTail();
            break;
        }
    }
    cpuState.code = guestCode;
    recStatistics.blocks++;
    recStatistics.instructions += recCompile.count;
    recStatistics.bytes += uint64_t(recOut - before);
    const int64_t offset = ramOffsetOf(entry);
    if (offset >= 0) recCodeAdd(uint32_t(offset), recCompile.pc - recCompile.start, entry, code);
    return true;
}

void fail()
{
    cpuRequestStop();
    cpuReset();
    // Whatever block is still on the host stack leaves at once.
    recCodeChanged = 1;
    recUnrecoverable = true;
    showMessage("Unrecoverable error while running recompiler\n");
}

// Where the bus fetches no instructions the console raises the instruction
// bus error: the interpreter's fetch does so, and the guest's handler is
// code again. A handler that resumes at the same place (the built-in
// BIOS's) would raise it for ever: that is the unrecoverable error.
void runWithoutTable()
{
    const uint32_t pc = cpuState.pc;
    interpreterBackend.runBlock();
    if (cpuState.pc == pc && runState != 0 && !cpuShouldStop()) fail();
}

void pause()
{
    gpuLib.GPUupdateLace();
    pumpWindowMessagesPaused();
}

// Looks the block at pc up, compiles it when needed and runs it.
void runOne()
{
    uint32_t* entry = recBlockEntry(cpuState.pc);
    if (!entry) {
        runWithoutTable();
        return;
    }
    if (!recBlockFor(entry, cpuState.pc) && !compile(cpuState.pc, entry)) {
        interpreterBackend.runBlock();
        return;
    }
    ++runDepth;
    recCodeChanged = 0;
    recPlanCheck();
    recGenExecute(*entry);
    --runDepth;
}

int init()
{
    recPageTable = static_cast<uint8_t**>(allocateTable(kPageTableBytes));
    recRamBlocks = static_cast<uint32_t*>(allocateTable(kBlockAreaBytes));
    recBiosBlocks = recRamBlocks ? recRamBlocks + REC_RAM_TABLE_SIZE / 4 : nullptr;
    if (!recPageTable || !recRamBlocks || !mapCodeBuffer() || recGenInit() != 0) {
        showMessage("Error allocating memory");
        freeTables();
        if (recCodeStart) {
            munmap(recCodeStart, REC_CODE_SIZE);
            munmap(writeView, REC_CODE_SIZE);
            recCodeStart = writeView = nullptr;
        }
        return -1;
    }
    fillPageTable();
    flush();
    return 0;
}

void reset()
{
    flush();
    recUnrecoverable = false;
    // Blocks run interpreter routines: a branch the interpreter left waiting
    // belongs to the machine before the reset.
    interpreterBackend.reset();
}

void run()
{
    const uint8_t outerLinking = recLinking;
    while (!cpuShouldStop()) {
        recLinking = 1;
        if (runState == 0) pause();
        else runOne();
    }
    recLinking = outerLinking;
}

void runBlock()
{
    if (cpuShouldStop()) return;
    if (runState == 0) {
        pause();
        return;
    }
    // A block nested in another keeps the outer one's notice of changed code.
    const uint8_t outerChanged = recCodeChanged;
    const uint32_t discards = recCodeDiscards;
    const uint8_t outerLinking = recLinking;
    recLinking = 0;
    runOne();
    recLinking = outerLinking;
    recCodeChanged = outerChanged || discards != recCodeDiscards;
}

void invalidate(uint32_t address, uint32_t words) { recInvalidate(address, words); }

void shutdown()
{
    if (!recCodeStart) return;
    recCodeClear();
    recUnlinkAll();
    munmap(recCodeStart, REC_CODE_SIZE);
    munmap(writeView, REC_CODE_SIZE);
    recCodeStart = writeView = recOut = nullptr;
    freeTables();
}

}  // namespace

const CpuBackend recompilerBackend = {init, reset, run, runBlock, invalidate, shutdown};

void recClearConstants()
{
    std::memset(recConstants, 0, sizeof recConstants);
    recConstants[0] = {1, 0};
}

void recInvalidate(uint32_t address, uint32_t words)
{
    // Word by word through the page table, so that mirrors and the end of a
    // page are followed like the guest's own addresses.
    while (words > 0) {
        const uint32_t inPage = (0x10000 - (address & 0xFFFC)) >> 2;
        const uint32_t n = words < inPage ? words : inPage;
        if (uint32_t* entry = recBlockEntry(address)) {
            const int64_t offset = ramOffsetOf(entry);
            if (offset >= 0) recCodeWritten(uint32_t(offset), n * 4);
            else std::memset(entry, 0, n * 4);
        }
        address += n * 4;
        words -= n;
    }
}

uint32_t recNextBlock()
{
    if (!recLinking || runState == 0 || cpuShouldStop()) return 0;
    uint32_t* entry = recBlockEntry(cpuState.pc);
    if (!entry) return 0;
    // Code on the host stack (this block's) must survive: no flush here.
    if (!recBlockFor(entry, cpuState.pc) && (recCodeUsed() > REC_FLUSH_USED || !compile(cpuState.pc, entry)))
        return 0;
    recCodeChanged = 0;
    return *entry;
}

void recPlanCheck()
{
    // Past the next vertical blank at the latest, however quiet the machine.
    constexpr uint32_t kLongest = 1u << 20;
    const bool consoleHooks = !emuConfig.Hle && emuConfig.PsxOut;
    const bool interrupt = memLoad32(IoBlock + IO_ISTAT) & memLoad32(IoBlock + IO_IMASK);
    if (!recLinking || runState == 0 || cpuShouldStop() || interrupt || consoleHooks) {
        cpuCheckSoon();
        return;
    }
    cpuCheckCycle = cpuState.cycle + cpuQuietCycles(kLongest);
}

bool recCompileAt(uint32_t pc)
{
    uint32_t* entry = recBlockEntry(pc);
    return entry && (recBlockFor(entry, pc) || compile(pc, entry));
}

uint32_t recFetch(uint32_t address)
{
    const uint8_t* p = fetchPageTable[address >> 16];
    return p ? memLoad32(p + (address & 0xFFFC)) : 0;
}
