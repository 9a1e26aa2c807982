// The blocks compiled from RAM, filed by the 4 KB pages they cover, and the
// bit map of covered words that the write paths test.
#include "recompiler/rec_code_map.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "recompiler/rec_driver.h"
#include "recompiler/rec_links.h"

uint32_t recCodeBits[REC_CODE_MAP_WORDS];
uint32_t recCodeDiscards = 0;

namespace {

constexpr uint32_t kRamSize = 0x200000;
constexpr uint32_t kPageShift = 12;
constexpr uint32_t kPages = kRamSize >> kPageShift;

struct Block {
    uint32_t offset;
    uint32_t end;
    uint32_t* entry;
    uint32_t code;
};

std::vector<Block> blocks;
std::vector<uint32_t> freeBlocks;
std::array<std::vector<uint32_t>, kPages> pageBlocks;

uint32_t firstPage(const Block& b) { return b.offset >> kPageShift; }
uint32_t lastPage(const Block& b) { return (b.end - 1) >> kPageShift; }

void setBits(uint32_t from, uint32_t to)
{
    for (uint32_t w = from >> 2; w < (to + 3) >> 2; w++) recCodeBits[w >> 5] |= 1u << (w & 31);
}

// The page's bits from the blocks still filed under it.
void rebuildPage(uint32_t page)
{
    const uint32_t start = page << kPageShift;
    const uint32_t end = start + (1u << kPageShift);
    std::memset(&recCodeBits[start >> 7], 0, (end - start) >> 3);
    for (uint32_t i : pageBlocks[page]) {
        const Block& b = blocks[i];
        setBits(std::max(b.offset, start), std::min(b.end, end));
    }
}

void discard(uint32_t index)
{
    Block& b = blocks[index];
    // An entry the block no longer owns belongs to a newer block.
    if (*b.entry == b.code) *b.entry = 0;
    recUnlinkBlock(b.code);
    for (uint32_t page = firstPage(b); page <= lastPage(b); page++) {
        std::vector<uint32_t>& list = pageBlocks[page];
        list.erase(std::find(list.begin(), list.end(), index));
    }
    b.entry = nullptr;
    freeBlocks.push_back(index);
    recCodeChanged = 1;
    recCodeDiscards++;
}

}  // namespace

void recCodeAdd(uint32_t offset, uint32_t bytes, uint32_t* entry, uint32_t code)
{
    if (bytes == 0 || offset >= kRamSize) return;
    const Block b = {offset, std::min(offset + bytes, kRamSize), entry, code};
    uint32_t index;
    if (freeBlocks.empty()) {
        index = uint32_t(blocks.size());
        blocks.push_back(b);
    } else {
        index = freeBlocks.back();
        freeBlocks.pop_back();
        blocks[index] = b;
    }
    for (uint32_t page = firstPage(b); page <= lastPage(b); page++) pageBlocks[page].push_back(index);
    setBits(b.offset, b.end);
}

void recCodeWritten(uint32_t offset, uint32_t bytes)
{
    if (bytes == 0 || offset >= kRamSize) return;
    const uint32_t end = std::min(offset + bytes, kRamSize);
    // Word by word, so that only a page that really holds code is searched;
    // 32 words without code at a time.
    for (uint32_t w = offset >> 2; w < (end + 3) >> 2; w++) {
        if (recCodeBits[w >> 5] == 0) {
            w |= 31;
            continue;
        }
        if (!recCodeAt(w << 2)) continue;
        const uint32_t at = w << 2;
        const uint32_t page = at >> kPageShift;
        std::vector<uint32_t> hit;
        for (uint32_t i : pageBlocks[page]) {
            if (blocks[i].offset < at + 4 && at < blocks[i].end) hit.push_back(i);
        }
        uint32_t low = page, high = page;
        for (uint32_t i : hit) {
            low = std::min(low, firstPage(blocks[i]));
            high = std::max(high, lastPage(blocks[i]));
            discard(i);
        }
        for (uint32_t p = low; p <= high; p++) rebuildPage(p);
    }
}

void recCodeClear()
{
    blocks.clear();
    freeBlocks.clear();
    for (auto& list : pageBlocks) list.clear();
    std::memset(recCodeBits, 0, sizeof recCodeBits);
}
