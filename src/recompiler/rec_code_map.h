// Which words of RAM compiled code covers. The write paths test a word's
// bit before or after they store; a store to a marked word discards every
// block that covers it, so that no stale translation ever runs.
#pragma once

#include <cstdint>

constexpr uint32_t REC_CODE_MAP_WORDS = 0x200000 / 4 / 32;

extern uint32_t recCodeBits[REC_CODE_MAP_WORDS];

// Whether the word holding RAM byte `offset` (below 2 MB) is compiled.
inline bool recCodeAt(uint32_t offset)
{
    return (recCodeBits[offset >> 7] >> ((offset >> 2) & 31)) & 1;
}

// Discards the blocks covering `bytes` bytes of RAM from `offset` on (the
// range is cut at the end of RAM).
void recCodeWritten(uint32_t offset, uint32_t bytes);

// Bookkeeping of the driver: a compiled block covering RAM bytes
// [offset, offset + bytes) whose entry is *entry = code.
void recCodeAdd(uint32_t offset, uint32_t bytes, uint32_t* entry, uint32_t code);
// Forgets every block (at a flush or reset).
void recCodeClear();
// Blocks discarded by writes since start-up.
extern uint32_t recCodeDiscards;
