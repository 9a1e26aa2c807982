// The ISO9660 file system of a cooked data track, as far as raw sectors
// need it: which blocks end a file, a directory or a volume descriptor set,
// so that synthesised sub-headers match mastered discs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cd {

struct IsoEntry {
    std::string path;   // "DIR/NAME.EXT;1", as recorded
    uint32_t lba = 0;
    uint32_t size = 0;  // bytes
    bool directory = false;
};

struct IsoLayout {
    std::string volumeId;
    std::vector<IsoEntry> entries;
    std::map<uint32_t, uint8_t> submodes;   // blocks whose submode is not plain data

    // The submode of a block's synthesised sub-header.
    uint8_t submodeOf(uint32_t lba) const;
    // The entry recorded under a path, compared without letter case.
    const IsoEntry* find(std::string_view path) const;
};

// Reads block lba (2048 bytes) into the buffer; false when it cannot.
using BlockReader = std::function<bool(uint32_t lba, uint8_t* block)>;

// Walks the volume descriptors and the directory tree of a track of
// `blocks` cooked blocks. Nothing outside the track is read and every
// record length is checked. Empty when the track holds no ISO9660 volume.
std::optional<IsoLayout> isoScan(const BlockReader& read, uint32_t blocks);

}  // namespace cd
