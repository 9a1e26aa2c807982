// Guest memory as the built-in BIOS calls see it. Guest programs hand the
// BIOS any pointer and any length, so every access a call makes goes through
// these checks: nothing outside the guest buffers is ever read or written,
// strings end where their buffer ends, copies are cut there, and an address
// that maps to nothing reads as missing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "bus/memory.h"
#include "core/cpu.h"

// Bytes from address on inside one guest buffer; 0 when unmapped.
inline uint32_t hleRoom(uint32_t address) { return memSpan(address); }

// Host bytes of a guest record of `size` bytes, or null when the record
// does not lie wholly inside one guest buffer.
inline uint8_t* hleRecord(uint32_t address, uint32_t size)
{
    return memSpan(address) >= size ? memPointer(address) : nullptr;
}

// Checked word access.
inline bool hleLoadWord(uint32_t address, uint32_t& value)
{
    const uint8_t* p = hleRecord(address, 4);
    if (p) value = memLoad32(p);
    return p != nullptr;
}

// The word, or 0 when it does not lie in guest memory.
inline uint32_t hleWord(uint32_t address)
{
    uint32_t value = 0;
    hleLoadWord(address, value);
    return value;
}

inline bool hleStoreWord(uint32_t address, uint32_t value)
{
    uint8_t* p = hleRecord(address, 4);
    if (p) memStore32(p, value);
    return p != nullptr;
}

// A guest string: its bytes up to the terminator, or up to the end of its
// buffer when that comes first (then `terminated` is false). An unmapped
// address gives text = null and length 0.
struct HleString {
    const char* text;
    uint32_t length;
    bool terminated;
};

inline HleString hleString(uint32_t address)
{
    const char* p = reinterpret_cast<const char*>(memPointer(address));
    const uint32_t room = memSpan(address);
    if (!p || room == 0) return {nullptr, 0, false};
    const void* end = std::memchr(p, 0, room);
    if (!end) return {p, room, false};
    return {p, uint32_t(static_cast<const char*>(end) - p), true};
}

// A host copy of a guest string for host interfaces, at most `max` bytes.
inline std::string hleStringCopy(uint32_t address, size_t max)
{
    const HleString s = hleString(address);
    if (!s.text) return {};
    return std::string(s.text, std::min<size_t>(s.length, max));
}

// Bounded copies; each returns how many bytes it moved. The count is cut
// where the source or the destination buffer ends.
inline uint32_t hleCopyIn(uint32_t address, const void* data, uint32_t size)
{
    const uint32_t n = std::min(size, hleRoom(address));
    if (n) {
        std::memcpy(memPointer(address), data, n);
        memCodeStored(memPointer(address), n);
    }
    return n;
}

inline uint32_t hleCopyOut(void* data, uint32_t address, uint32_t size)
{
    const uint32_t n = std::min(size, hleRoom(address));
    if (n) std::memcpy(data, memPointer(address), n);
    return n;
}

// Guest to guest; the areas may overlap.
inline uint32_t hleMove(uint32_t to, uint32_t from, uint32_t size)
{
    const uint32_t n = std::min({size, hleRoom(to), hleRoom(from)});
    if (n) {
        std::memmove(memPointer(to), memPointer(from), n);
        memCodeStored(memPointer(to), n);
    }
    return n;
}

inline uint32_t hleFill(uint32_t address, uint8_t value, uint32_t size)
{
    const uint32_t n = std::min(size, hleRoom(address));
    if (n) {
        std::memset(memPointer(address), value, n);
        memCodeStored(memPointer(address), n);
    }
    return n;
}

// The call convention: arguments in general registers, result in v0, and
// back to the caller.
inline uint32_t& hleReg(uint32_t n) { return cpuState.gpr[n]; }
inline void hleReturnTo() { cpuState.pc = cpuState.gpr[RA]; }
inline void hleResult(uint32_t value)
{
    cpuState.gpr[V0] = value;
    hleReturnTo();
}

