// The heaps of the built-in BIOS: the program's (InitHeap, malloc, free,
// calloc, realloc) and the kernel's (SysInitMemory, SysMalloc and its free),
// one allocator over chunk headers in guest memory.
#include <algorithm>
#include <cstring>

#include "bus/memory.h"
#include "core/cpu.h"
#include "hlebios/hle.h"
#include "hlebios/hle_calls.h"
#include "hlebios/hle_guest.h"
#include "platform/messages.h"

namespace {

// Chunk header: status (0 free, 1 used), size of the bytes after the
// header, next header, previous header; links are guest addresses in the
// heap's segment, 0 ends the list.
constexpr uint32_t kHeader = 16;
constexpr uint32_t kRamEnd = 0x1FFFFF;
constexpr uint32_t kFree = 0, kUsed = 1;
// A walk longer than RAM holds headers went round a loop the guest made.
constexpr uint32_t kMaxChunks = RAM_SIZE / kHeader + 1;
// The kernel heap the console's boot sets up.
constexpr uint32_t kKernelHeap = 0xA000E000, kKernelHeapSize = 0x2000;

struct Heap {
    uint32_t& start;   // guest address of the first header, HLE_NO_ADDRESS for none
    uint32_t& end;     // RAM offset of the first byte after the heap
};

Heap programHeap() { return {hleKernel.heapStart, hleKernel.heapEnd}; }
Heap kernelHeap() { return {hleKernel.kernelHeapStart, hleKernel.kernelHeapEnd}; }

// A chunk: where its header is for the guest and for the host.
struct Chunk {
    uint32_t address = 0;
    uint8_t* h = nullptr;
    uint32_t status() const { return memLoad32(h); }
    uint32_t size() const { return memLoad32(h + 4); }
    uint32_t next() const { return memLoad32(h + 8); }
    uint32_t previous() const { return memLoad32(h + 12); }
    uint32_t offset() const { return uint32_t(h - ram); }
};

// The chunk at a guest address, when its header lies inside RAM.
Chunk chunkAt(uint32_t address)
{
    uint8_t* p = address ? hleRecord(address, kHeader) : nullptr;
    if (!p || p < ram || p + kHeader > ram + RAM_SIZE) return {};
    return {address, p};
}

void storeHeader(uint8_t* h, uint32_t status, uint32_t size, uint32_t next, uint32_t previous)
{
    memStore32(h, status);
    memStore32(h + 4, size);
    memStore32(h + 8, next);
    memStore32(h + 12, previous);
}

// Bytes a chunk can hold: its size, cut where the heap ends.
uint32_t room(const Heap& heap, const Chunk& c)
{
    const uint32_t data = c.offset() + kHeader;
    return data >= heap.end ? 0 : std::min(c.size(), heap.end - data);
}

// The address in the heap's segment of a RAM offset.
uint32_t heapAddress(const Heap& heap, uint32_t offset) { return (heap.start & ~kRamEnd) | offset; }

// Merges the free chunks that follow a free chunk into it.
void mergeFollowing(const Chunk& c)
{
    for (uint32_t steps = 0; steps < kMaxChunks; steps++) {
        const Chunk n = chunkAt(c.next());
        if (!n.h || n.status() != kFree || n.offset() != c.offset() + kHeader + c.size()) return;
        memStore32(c.h + 4, c.size() + kHeader + n.size());
        memStore32(c.h + 8, n.next());
        if (const Chunk after = chunkAt(n.next()); after.h) memStore32(after.h + 12, c.address);
    }
}

// First fit from the start; the rest of a chunk becomes a free chunk right
// after the bytes taken when its header fits. 0 when nothing fits.
uint32_t allocate(const Heap& heap, uint32_t want)
{
    if (want > RAM_SIZE) return 0;
    want = (want + 3) & ~3u;
    uint32_t address = heap.start;
    for (uint32_t steps = 0; steps < kMaxChunks; steps++) {
        const Chunk c = chunkAt(address);
        if (!c.h) return 0;
        if (c.status() == kFree) {
            mergeFollowing(c);
            const uint32_t have = room(heap, c);
            if (have >= want) {
                if (have >= want + kHeader + 4) {
                    const uint32_t restOffset = c.offset() + kHeader + want;
                    const uint32_t rest = heapAddress(heap, restOffset);
                    storeHeader(ram + restOffset, kFree, have - want - kHeader, c.next(), c.address);
                    if (const Chunk n = chunkAt(c.next()); n.h) memStore32(n.h + 12, rest);
                    memStore32(c.h + 8, rest);
                    memStore32(c.h + 4, want);
                }
                memStore32(c.h, kUsed);
                return 0x80000000 | (c.offset() + kHeader);
            }
        }
        address = c.next();
    }
    return 0;
}

// The used chunk whose bytes start at p, or none.
Chunk usedChunk(const Heap& heap, uint32_t p)
{
    if (heap.start == HLE_NO_ADDRESS || (p & kRamEnd) < kHeader) return {};
    const Chunk c = chunkAt(heapAddress(heap, (p & kRamEnd) - kHeader));
    return c.h && c.status() == kUsed ? c : Chunk{};
}

// Frees a chunk and merges it with free neighbours. Pointers that are not
// the start of a used chunk are left alone.
void release(const Heap& heap, uint32_t p)
{
    const Chunk c = usedChunk(heap, p);
    if (!c.h) return;
    memStore32(c.h, kFree);
    mergeFollowing(c);
    const Chunk before = chunkAt(c.previous());
    if (before.h && before.status() == kFree && chunkAt(before.next()).h == c.h) mergeFollowing(before);
}

void initialise(const Heap& heap, uint32_t address, uint32_t size)
{
    const uint32_t offset = address & kRamEnd;
    if (uint64_t(offset) + size > kRamEnd) size = 0x1FFFFC - offset;
    const Chunk c = chunkAt(address);
    heap.start = c.h ? address : HLE_NO_ADDRESS;
    heap.end = offset + size;
    if (c.h) storeHeader(c.h, kFree, size, 0, 0);
}

uint32_t arg(uint32_t n) { return cpuState.gpr[A0 + n]; }

// A0 0x39
void callInitHeap()
{
    const uint32_t address = arg(0), size = arg(1);
    initialise(programHeap(), address, size);
    consolePrintf("InitHeap %lx,%lx : %lx\n", static_cast<unsigned long>(address), static_cast<unsigned long>(size),
                  static_cast<unsigned long>(hleKernel.heapEnd - (address & kRamEnd)));
    hleReturnTo();
}

void callMalloc() { hleResult(allocate(programHeap(), arg(0))); }

void callFree()
{
    release(programHeap(), arg(0));
    hleReturnTo();
}

// A0 0x37: zeroed, with n x m checked against overflow.
void callCalloc()
{
    const uint64_t bytes = uint64_t(arg(0)) * arg(1);
    const uint32_t p = bytes <= RAM_SIZE ? allocate(programHeap(), uint32_t(bytes)) : 0;
    if (p) hleFill(p, 0, uint32_t(bytes));
    hleResult(p);
}

// A0 0x38: a chunk that holds the new size stays where it is; otherwise the
// old bytes move to a new chunk. When that fails the old chunk is kept.
void callRealloc()
{
    const Heap heap = programHeap();
    const uint32_t p = arg(0), size = arg(1);
    if (p == 0) {
        hleResult(allocate(heap, size));
        return;
    }
    if (size == 0) {
        release(heap, p);
        hleResult(0);
        return;
    }
    const Chunk old = usedChunk(heap, p);
    if (!old.h) {
        hleResult(0);
        return;
    }
    if (room(heap, old) >= size) {
        hleResult(p);
        return;
    }
    const uint32_t oldSize = room(heap, old);
    const uint32_t q = allocate(heap, size);
    if (q) {
        hleMove(q, p, oldSize);
        release(heap, p);
    }
    hleResult(q);
}

// C0 0x08
void sysInitMemory()
{
    initialise(kernelHeap(), arg(0), arg(1));
    hleReturnTo();
}

void sysMalloc() { hleResult(allocate(kernelHeap(), arg(0))); }

void sysFree()
{
    release(kernelHeap(), arg(0));
    hleReturnTo();
}

constexpr HleCall kHeapCalls[] = {
    {HLE_A0, 0x33, callMalloc},   {HLE_A0, 0x34, callFree},     {HLE_A0, 0x37, callCalloc},
    {HLE_A0, 0x38, callRealloc},  {HLE_A0, 0x39, callInitHeap}, {HLE_B0, 0x00, sysMalloc},
    {HLE_B0, 0x01, sysFree},      {HLE_C0, 0x08, sysInitMemory},
};

}  // namespace

std::span<const HleCall> hleHeapCalls() { return kHeapCalls; }

void hleInitKernelHeap() { initialise(kernelHeap(), kKernelHeap, kKernelHeapSize); }
