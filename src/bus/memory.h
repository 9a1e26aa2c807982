// The guest's memory: RAM, the parallel-port area, the scratchpad and I/O
// block, the BIOS image, and the page tables that map guest addresses.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "recompiler/rec_code_map.h"

static_assert(std::endian::native == std::endian::little, "guest memory is kept in host byte order");

constexpr uint32_t RAM_SIZE = 0x200000;
constexpr uint32_t PARALLEL_PORT_SIZE = 0x10000;
constexpr uint32_t IO_BLOCK_SIZE = 0x10000;
constexpr uint32_t BIOS_ROM_SIZE = 0x80000;
constexpr uint32_t PAGE_COUNT = 0x10000;

extern uint8_t* ram;
// The expansion ports' page: all ones, read-only (nothing is attached).
extern uint8_t* parallelPort;
extern uint8_t* IoBlock;
extern uint8_t* biosRom;
extern uint8_t** readPageTable;
extern uint8_t** writePageTable;
// The pages instructions can be fetched from: RAM and the BIOS, in every
// window. A fetch anywhere else (I/O, scratchpad, expansion areas, nothing)
// is a bus error.
extern uint8_t** fetchPageTable;
extern int ramWritable;

int memInit();
void memReset();
void memShutdown();

// Status bit 16 (IsC) as the CPU last set it: while it is set, stores do
// not reach RAM, as while the cache control register isolates the cache.
void memIsolateCache(bool isolated);

// The bus operations. The common case (a mapped page outside the I/O page,
// the access inside it) is inline; everything else goes to the ...Slow
// routines, which handle the I/O page, unmapped pages, page ends and the
// cache control register.
// The narrow writes take the whole bus word a store drives (the store's
// register): memory keeps the addressed bytes, while I/O registers that
// latch the bus see the rest of it too.
uint8_t memRead8Slow(uint32_t address);
uint16_t memRead16Slow(uint32_t address);
uint32_t memRead32Slow(uint32_t address);
void memWrite8Slow(uint32_t address, uint32_t bus);
void memWrite16Slow(uint32_t address, uint32_t bus);
void memWrite32Slow(uint32_t address, uint32_t value);

// Host pointer of a guest address through the read page table, or null.
uint8_t* memPointer(uint32_t address);

// How many bytes from address on are backed by the same host buffer
// (0 when unmapped): the bound every bulk access through memPointer keeps.
uint32_t memSpan(uint32_t address);

// Bulk copies between host buffers and guest memory through the read page
// table, page by page: unmapped parts are skipped when copying in and read
// as zeros when copying out; nothing outside the guest buffers is touched.
// The address wraps at 4 GB.
void memCopyIn(uint32_t address, const void* data, uint32_t size);
void memCopyOut(void* data, uint32_t address, uint32_t size);

// Little-endian access to host bytes of guest memory (any alignment).
inline uint16_t memLoad16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline uint32_t memLoad32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline void memStore16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void memStore32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Tells the recompiler that `bytes` bytes at host address p were written:
// a store over compiled RAM code discards the blocks that cover it. A store
// of up to a word tests its two ends here; a bulk write is searched whole.
inline void memCodeStored(const uint8_t* p, uint32_t bytes)
{
    const uintptr_t offset = uintptr_t(p) - uintptr_t(ram);
    if (offset >= RAM_SIZE) return;
    if (bytes > 4 || recCodeAt(uint32_t(offset)) || recCodeAt(uint32_t(offset + bytes - 1) & (RAM_SIZE - 1)))
        recCodeWritten(uint32_t(offset), bytes);
}

// The host bytes of an access of `bytes` at address through table, or null
// when it is not the common case.
inline uint8_t* memFastPointer(uint8_t* const* table, uint32_t address, uint32_t bytes)
{
    const uint32_t page = address >> 16;
    uint8_t* p = table[page];
    if (!p || page == 0x1F80 || (address & 0xFFFF) > 0x10000 - bytes) return nullptr;
    return p + (address & 0xFFFF);
}

inline uint8_t memRead8(uint32_t address)
{
    const uint8_t* p = memFastPointer(readPageTable, address, 1);
    return p ? *p : memRead8Slow(address);
}

inline uint16_t memRead16(uint32_t address)
{
    const uint8_t* p = memFastPointer(readPageTable, address, 2);
    return p ? memLoad16(p) : memRead16Slow(address);
}

inline uint32_t memRead32(uint32_t address)
{
    const uint8_t* p = memFastPointer(readPageTable, address, 4);
    return p ? memLoad32(p) : memRead32Slow(address);
}

// SB and SH as the CPU makes them: the whole register goes out on the bus.
inline void memStoreByte(uint32_t address, uint32_t reg)
{
    if (uint8_t* p = memFastPointer(writePageTable, address, 1)) {
        *p = uint8_t(reg);
        memCodeStored(p, 1);
    } else {
        memWrite8Slow(address, reg);
    }
}

inline void memStoreHalf(uint32_t address, uint32_t reg)
{
    if (uint8_t* p = memFastPointer(writePageTable, address, 2)) {
        memStore16(p, uint16_t(reg));
        memCodeStored(p, 2);
    } else {
        memWrite16Slow(address, reg);
    }
}

// A byte or halfword value alone: the same stores, the rest of the bus 0.
inline void memWrite8(uint32_t address, uint8_t value) { memStoreByte(address, value); }
inline void memWrite16(uint32_t address, uint16_t value) { memStoreHalf(address, value); }

inline void memWrite32(uint32_t address, uint32_t value)
{
    if (uint8_t* p = memFastPointer(writePageTable, address, 4)) {
        memStore32(p, value);
        memCodeStored(p, 4);
    } else {
        memWrite32Slow(address, value);
    }
}

