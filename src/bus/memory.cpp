/*
 * Guest addresses are turned into host pointers by tables with one entry for each 64 KB page,
 * indexed by the upper 16 bits of the address. Reads, stores and instruction fetches have a table
 * each, so a page can be readable without being writable or executable. The slow routines sort out
 * the I/O page first, then use the table, and treat a null entry as unmapped. Cache isolation
 * works by taking RAM out of the write table, which sends RAM stores into the slow routines.
 * memInit has to succeed before anything else here is used, and memReset then fills in the BIOS
 * image.
 */
#include "bus/memory.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bus/io.h"
#include "core/cpu.h"
#include "core/emu_config.h"
#include "platform/guest_memory.h"
#include "platform/files.h"
#include "platform/messages.h"

uint8_t* ram = nullptr;
uint8_t* parallelPort = nullptr;
uint8_t* IoBlock = nullptr;
uint8_t* biosRom = nullptr;
uint8_t** readPageTable = nullptr;
uint8_t** writePageTable = nullptr;
uint8_t** fetchPageTable = nullptr;
// Mirrors the write table: 1 while its RAM entries are filled, 0 while they are null.
// updateIsolation changes both together.
int ramWritable = 1;

namespace {

constexpr uint32_t kIoPage = 0x1F80;
constexpr uint32_t kIoPageKseg1 = 0xBF80;
constexpr uint32_t kScratchpadEnd = 0x0FFF;
constexpr uint32_t kCacheControl = 0xFFFE0130;
constexpr size_t kTableBytes = PAGE_COUNT * sizeof(uint8_t*);

void mapRamPages(uint8_t** table)
{
    // The 0x80 pages span 8 MB, in which the 2 MB of RAM repeat four times: page 0x25 & 0x1F gives
    // 5, so pages 0x0025, 0x8025 and 0xA025 all point to ram + 0x50000.
    for (uint32_t page = 0; page < 0x80; page++) {
        uint8_t* p = ram + ((page & 0x1F) << 16);
        table[page] = p;
        table[page | 0x8000] = p;
        table[page | 0xA000] = p;
    }
}

void unmapRamPages(uint8_t** table)
{
    for (uint32_t page = 0; page < 0x80; page++) {
        table[page] = nullptr;
        table[page | 0x8000] = nullptr;
        table[page | 0xA000] = nullptr;
    }
}

// Host pointer of a single byte through a table, or null.
uint8_t* bytePointer(uint8_t** table, uint32_t address)
{
    uint8_t* page = table[address >> 16];
    return page ? page + (address & 0xFFFF) : nullptr;
}

// Accesses that run past the end of a page are served byte by byte, each
// byte through its own page, so that none leaves its buffer.
uint32_t readSplit(uint32_t address, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++) {
        // The sum wraps at 32 bits, so page 0 follows page 0xFFFF. A word at 0x0000FFFE takes two
        // bytes from page 0 and two from page 1; an unmapped byte reads as 0.
        const uint8_t* p = bytePointer(readPageTable, address + i);
        v |= uint32_t(p ? *p : 0) << (8 * i);
    }
    return v;
}

void writeSplit(uint32_t address, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++) {
        uint8_t* p = bytePointer(writePageTable, address + i);
        if (!p) continue;
        *p = uint8_t(value >> (8 * i));
        // Reported byte by byte because neighbouring guest pages need not be neighbours in the
        // host: after page 0x1F, page 0x20 is the start of RAM again.
        memCodeStored(p, 1);
    }
}

// Stores go to the cache instead of RAM while Status isolates it (bit 16)
// or the cache control register holds an isolating value.
bool statusIsolates = false;
// Kept apart from statusIsolates so that ending one kind of isolation does not reopen RAM while
// the other still holds.
bool controlIsolates = false;

void updateIsolation()
{
    const bool isolated = statusIsolates || controlIsolates;
    // Comparing with ramWritable limits the rewriting of 384 table entries to real changes of
    // state.
    if (isolated && ramWritable == 1) {
        ramWritable = 0;
        unmapRamPages(writePageTable);
    } else if (!isolated && ramWritable != 1) {
        ramWritable = 1;
        mapRamPages(writePageTable);
    }
}

void cacheControl(uint32_t value)
{
    if (value == 0x800 || value == 0x804) controlIsolates = true;
    else if (value == 0x1E988) controlIsolates = false;
    else return;
    updateIsolation();
}

// Where an access lands on the I/O page, which answers through KUSEG and
// KSEG0 (0x1F80xxxx, 0x9F80xxxx) and, registers only, through KSEG1
// (0xBF80xxxx): the scratchpad is data cache and has no uncached window.
enum class IoTarget { None, Scratchpad, Registers, Nothing };

IoTarget ioTarget(uint32_t address)
{
    const uint32_t page = address >> 16;
    // The mask folds 0x9F80 onto 0x1F80. 0xBF80 would become 0x3F80, so it needs a test of its
    // own.
    if ((page & 0x7FFF) != kIoPage && page != kIoPageKseg1) return IoTarget::None;
    if ((address & 0xFFFF) > kScratchpadEnd) return IoTarget::Registers;
    return page == kIoPageKseg1 ? IoTarget::Nothing : IoTarget::Scratchpad;
}

// The I/O handlers take the register's physical address.
uint32_t ioPhysical(uint32_t address) { return address & 0x1FFFFFFF; }

template <typename T>
T* allocate(size_t bytes)
{
    return static_cast<T*>(guestMemoryAlloc(bytes));
}

}  // namespace

int memInit()
{
    // Entries that memInit does not set must be null to count as unmapped, so the tables rely on
    // guestMemoryAlloc returning zeroed memory.
    readPageTable = allocate<uint8_t*>(kTableBytes);
    writePageTable = allocate<uint8_t*>(kTableBytes);
    fetchPageTable = allocate<uint8_t*>(kTableBytes);
    ram = allocate<uint8_t>(RAM_SIZE);
    parallelPort = allocate<uint8_t>(PARALLEL_PORT_SIZE);
    IoBlock = allocate<uint8_t>(IO_BLOCK_SIZE);
    biosRom = allocate<uint8_t>(BIOS_ROM_SIZE);
    if (!readPageTable || !writePageTable || !fetchPageTable || !ram || !parallelPort || !IoBlock || !biosRom) {
        showMessage("Error allocating memory");
        memShutdown();
        return -1;
    }
    mapRamPages(readPageTable);
    mapRamPages(writePageTable);
    mapRamPages(fetchPageTable);
    // Only the KUSEG page is entered. memFastPointer turns away page 0x1F80 alone, so an entry for
    // 0x9F80 or 0xBF80 would let inline accesses bypass the register handlers. This entry serves
    // memPointer and the bulk copies.
    readPageTable[kIoPage] = writePageTable[kIoPage] = IoBlock;
    // Nothing is plugged into the expansion ports: expansion 1 (512 KB) and
    // expansion 3 (2 MB) read as all ones in every window, and writes there
    // go nowhere. One page of ones serves them all.
    std::memset(parallelPort, 0xFF, PARALLEL_PORT_SIZE);
    for (uint32_t window : {0x1F00u, 0x9F00u, 0xBF00u}) {
        for (uint32_t page = 0; page < 0x08; page++) readPageTable[window + page] = parallelPort;
        for (uint32_t page = 0xA0; page < 0xC0; page++) readPageTable[window + page] = parallelPort;
    }
    // The BIOS answers in every window: KUSEG, KSEG0 and KSEG1.
    for (uint32_t page = 0; page < 8; page++)
        for (uint32_t window : {0x1FC0u, 0x9FC0u, 0xBFC0u})
            readPageTable[window + page] = fetchPageTable[window + page] = biosRom + (page << 16);
    // Both flags must agree with the write table, which has just received its RAM pages.
    ramWritable = 1;
    statusIsolates = controlIsolates = false;
    return 0;
}

void memIsolateCache(bool isolated)
{
    statusIsolates = isolated;
    updateIsolation();
}

// Needs the buffers from memInit. The page tables, the isolation state and IoBlock stay as they
// are.
void memReset()
{
    std::memset(ram, 0, RAM_SIZE);
    std::memset(parallelPort, 0xFF, PARALLEL_PORT_SIZE);
    if (std::strcmp(emuConfig.Bios, "HLE") == 0) {
        emuConfig.Hle = 1;
        return;
    }
    // The two parts are joined as they stand, so BiosDir has to end with its separator.
    const std::string path = std::string(emuConfig.BiosDir) + emuConfig.Bios;
    std::FILE* f = fileOpenRead(path.c_str());
    if (f) {
        size_t n = std::fread(biosRom, 1, BIOS_ROM_SIZE, f);
        // A short image is padded with zeros, and one above 512 KB is cut off by the read size.
        // With a full image the length here is 0.
        std::memset(biosRom + n, 0, BIOS_ROM_SIZE - n);
        std::fclose(f);
        emuConfig.Hle = 0;
        return;
    }
    showMessage("Could not open bios:\"%s\". Enabling HLE Bios\n", path.c_str());
    std::memset(biosRom, 0, BIOS_ROM_SIZE);
    emuConfig.Hle = 1;
}

void memShutdown()
{
    // The sizes have to match the ones memInit allocated with.
    guestMemoryFree(ram, RAM_SIZE);
    guestMemoryFree(parallelPort, PARALLEL_PORT_SIZE);
    guestMemoryFree(IoBlock, IO_BLOCK_SIZE);
    guestMemoryFree(biosRom, BIOS_ROM_SIZE);
    guestMemoryFree(readPageTable, kTableBytes);
    guestMemoryFree(writePageTable, kTableBytes);
    guestMemoryFree(fetchPageTable, kTableBytes);
    ram = parallelPort = IoBlock = biosRom = nullptr;
    readPageTable = writePageTable = fetchPageTable = nullptr;
}

uint8_t memRead8Slow(uint32_t address)
{
    // This test has to precede the table lookup: page 0x1F80 is mapped to IoBlock, so a register
    // read would otherwise return the raw bytes there and never reach ioRead8.
    switch (ioTarget(address)) {
    case IoTarget::Scratchpad: return IoBlock[address & 0xFFFF];
    case IoTarget::Registers: return uint8_t(ioRead8(ioPhysical(address)));
    case IoTarget::Nothing: return 0;
    case IoTarget::None: break;
    }
    const uint8_t* page = readPageTable[address >> 16];
    return page ? page[address & 0xFFFF] : 0;
}

uint16_t memRead16Slow(uint32_t address)
{
    switch (ioTarget(address)) {
    case IoTarget::Scratchpad: return memLoad16(IoBlock + (address & 0xFFFF));
    case IoTarget::Registers: return uint16_t(ioRead16(ioPhysical(address)));
    case IoTarget::Nothing: return 0;
    case IoTarget::None: break;
    }
    const uint8_t* page = readPageTable[address >> 16];
    if (!page) return 0;
    const uint32_t offset = address & 0xFFFF;
    if (offset > 0xFFFE) return uint16_t(readSplit(address, 2));
    return memLoad16(page + offset);
}

uint32_t memRead32Slow(uint32_t address)
{
    switch (ioTarget(address)) {
    case IoTarget::Scratchpad: return memLoad32(IoBlock + (address & 0xFFFF));
    case IoTarget::Registers: return ioRead32(ioPhysical(address));
    case IoTarget::Nothing: return 0;
    case IoTarget::None: break;
    }
    const uint8_t* page = readPageTable[address >> 16];
    if (!page) return 0;
    const uint32_t offset = address & 0xFFFF;
    // 0xFFFC is the last offset at which four bytes fit, ending at 0xFFFF.
    if (offset > 0xFFFC) return readSplit(address, 4);
    return memLoad32(page + offset);
}

void memWrite8Slow(uint32_t address, uint32_t bus)
{
    const uint8_t value = uint8_t(bus);
    switch (ioTarget(address)) {
    case IoTarget::Scratchpad: IoBlock[address & 0xFFFF] = value; return;
    // The register handler gets the whole bus word, while memory keeps only the low byte.
    case IoTarget::Registers: ioWrite8(ioPhysical(address), bus); return;
    case IoTarget::Nothing: return;
    case IoTarget::None: break;
    }
    // Null for the BIOS, the expansion areas and isolated RAM as well as for unmapped pages, so
    // such stores are dropped.
    uint8_t* page = writePageTable[address >> 16];
    if (!page) return;
    page[address & 0xFFFF] = value;
    memCodeStored(page + (address & 0xFFFF), 1);
}

void memWrite16Slow(uint32_t address, uint32_t bus)
{
    const uint16_t value = uint16_t(bus);
    switch (ioTarget(address)) {
    case IoTarget::Scratchpad: memStore16(IoBlock + (address & 0xFFFF), value); return;
    case IoTarget::Registers: ioWrite16(ioPhysical(address), bus); return;
    case IoTarget::Nothing: return;
    case IoTarget::None: break;
    }
    uint8_t* page = writePageTable[address >> 16];
    if (!page) return;
    const uint32_t offset = address & 0xFFFF;
    if (offset > 0xFFFE) {
        // writeSplit reports its own bytes to the recompiler, so only the other branch calls
        // memCodeStored.
        writeSplit(address, value, 2);
    } else {
        memStore16(page + offset, value);
        memCodeStored(page + offset, 2);
    }
}

void memWrite32Slow(uint32_t address, uint32_t value)
{
    switch (ioTarget(address)) {
    case IoTarget::Scratchpad: memStore32(IoBlock + (address & 0xFFFF), value); return;
    case IoTarget::Registers: ioWrite32(ioPhysical(address), value); return;
    case IoTarget::Nothing: return;
    case IoTarget::None: break;
    }
    uint8_t* page = writePageTable[address >> 16];
    if (page) {
        const uint32_t offset = address & 0xFFFF;
        if (offset > 0xFFFC) {
            writeSplit(address, value, 4);
        } else {
            memStore32(page + offset, value);
            memCodeStored(page + offset, 4);
        }
        return;
    }
    // No table maps page 0xFFFE, so a store to the cache control register always gets this far.
    // Only word stores are checked for it.
    if (address == kCacheControl) cacheControl(value);
    // With the cache isolated, a word store to RAM only discards the
    // translation of that word (how the BIOS flushes the instruction cache).
    else if (!ramWritable) currentBackend->invalidate(address & ~3u, 1);
}

// Going through the read table keeps RAM reachable while the cache is isolated, and the bulk
// copies depend on that.
uint8_t* memPointer(uint32_t address) { return bytePointer(readPageTable, address); }

uint32_t memSpan(uint32_t address)
{
    const uint8_t* p = memPointer(address);
    if (!p) return 0;
    struct Buffer {
        const uint8_t* base;
        uint32_t size;
    };
    // Measures to the end of the host buffer, not of the guest mapping: 0x801FFFF0 lies at ram +
    // 0x1FFFF0 and yields 16, although the guest sees RAM start over after it.
    const Buffer buffers[] = {{ram, RAM_SIZE}, {IoBlock, IO_BLOCK_SIZE}, {parallelPort, PARALLEL_PORT_SIZE},
                              {biosRom, BIOS_ROM_SIZE}};
    for (const Buffer& b : buffers) {
        if (p >= b.base && p < b.base + b.size) return uint32_t(b.base + b.size - p);
    }
    return 0;
}

void memCopyIn(uint32_t address, const void* data, uint32_t size)
{
    const uint8_t* src = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // Between 1 and 0x10000, so each round makes progress. Copying 0x30 bytes to 0x0000FFF0
        // moves 0x10 bytes, then 0x20 at 0x00010000.
        const uint32_t inPage = 0x10000 - (address & 0xFFFF);
        const uint32_t n = size < inPage ? size : inPage;
        if (uint8_t* p = memPointer(address)) {
            std::memcpy(p, src, n);
            // Covers a whole chunk at once; memCodeStored ignores pointers outside RAM.
            memCodeStored(p, n);
        }
        address += n;
        src += n;
        size -= n;
    }
}

void memCopyOut(void* data, uint32_t address, uint32_t size)
{
    uint8_t* dst = static_cast<uint8_t*>(data);
    while (size > 0) {
        const uint32_t inPage = 0x10000 - (address & 0xFFFF);
        const uint32_t n = size < inPage ? size : inPage;
        // On the I/O page this copies the bytes held in IoBlock without calling the register
        // handlers.
        if (const uint8_t* p = memPointer(address)) std::memcpy(dst, p, n);
        else std::memset(dst, 0, n);
        address += n;
        dst += n;
        size -= n;
    }
}
