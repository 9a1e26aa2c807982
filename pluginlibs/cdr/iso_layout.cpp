/*
 * Walks an ISO9660 volume and notes the blocks whose submode differs from plain data. isoScan
 * checks the primary descriptor in block 16, then one Scanner adds the system area, the descriptor
 * set, the path tables and the directory tree to the same layout. Blocks that are not noted count
 * as plain data when submodeOf is asked.
 */
#include "iso_layout.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <deque>
#include <set>

#include "cd_format.h"

namespace cd {

namespace {

// Bounds for hostile images: ISO9660 allows eight directory levels.
constexpr int MAX_DEPTH = 8;
constexpr size_t MAX_ENTRIES = 200000;
// Limits the read of one directory to 1024 blocks, or 2 MiB, whatever size its record claims.
constexpr uint32_t MAX_DIRECTORY_BLOCKS = 1024;
constexpr uint32_t MAX_DESCRIPTORS = 64;

constexpr uint8_t DESCRIPTOR = SUBMODE_EOR | SUBMODE_DATA;
constexpr uint8_t LAST_BLOCK = SUBMODE_EOR | SUBMODE_DATA | SUBMODE_EOF;

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t be32(const uint8_t* p) { return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24; }

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::toupper(uint8_t(x)) == std::toupper(uint8_t(y)); });
}

struct Scanner {
    const BlockReader& read;
    uint32_t blocks;
    IsoLayout layout;

    // Marks the last block of an extent that lies inside the track.
    void markEnd(uint32_t lba, uint32_t size)
    {
        if (size == 0 || lba >= blocks) return;
        // Uses size - 1 so that an exact multiple does not spill over: 2048 bytes at block 100 end
        // in block 100, 2049 bytes in block 101. Size 0 is turned away first because the
        // subtraction would wrap.
        const uint32_t last = lba + (size - 1) / DATA_SECTOR;
        if (last < blocks) layout.submodes[last] = LAST_BLOCK;
    }

    void scanDescriptors()
    {
        std::array<uint8_t, DATA_SECTOR> b;
        for (uint32_t lba = 16; lba < blocks && lba < 16 + MAX_DESCRIPTORS; lba++) {
            // A set without a terminator ends at the first block that lacks the identifier; the
            // descriptors already marked stay marked.
            if (!read(lba, b.data()) || std::memcmp(b.data() + 1, "CD001", 5) != 0) return;
            if (b[0] == 0xFF) {
                layout.submodes[lba] = LAST_BLOCK;
                return;
            }
            layout.submodes[lba] = DESCRIPTOR;
        }
    }

    // Sectors 12-15 of the system area are Form 2 on mastered discs.
    void scanSystemArea()
    {
        std::array<uint8_t, DATA_SECTOR> b;
        for (uint32_t lba = 12; lba < 16; lba++) {
            // A block that holds anything keeps the default submode, since Form 2 is assumed for
            // empty ones alone.
            if (read(lba, b.data()) && std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0; }))
                layout.submodes[lba] = SUBMODE_FORM2;
        }
    }

    void scanTree(uint32_t rootLba, uint32_t rootSize)
    {
        struct Pending {
            std::string path;
            uint32_t lba;
            uint32_t size;
            int depth;
        };
        std::deque<Pending> queue{{"", rootLba, rootSize, 1}};
        // Start blocks of directories already queued. Records that point back to a parent, or
        // share an extent, would otherwise have the same directory walked again and again.
        std::set<uint32_t> visited{rootLba};
        std::array<uint8_t, DATA_SECTOR> b;
        while (!queue.empty() && layout.entries.size() < MAX_ENTRIES) {
            const Pending dir = queue.front();
            queue.pop_front();
            markEnd(dir.lba, dir.size);
            const uint32_t sectors = std::min((dir.size + DATA_SECTOR - 1) / DATA_SECTOR, MAX_DIRECTORY_BLOCKS);
            for (uint32_t s = 0; s < sectors && dir.lba + s < blocks; s++) {
                if (!read(dir.lba + s, b.data())) break;
                for (size_t off = 0; off < DATA_SECTOR;) {
                    const uint8_t* rec = b.data() + off;
                    const size_t length = rec[0];
                    // A record needs 33 fixed bytes and at least one of name. Records do not cross
                    // blocks, so a zero length means the rest of the block is padding and the walk
                    // goes on with the next block.
                    if (length < 34 || off + length > DATA_SECTOR) break;
                    const size_t nameLength = rec[32];
                    // Advances before the checks below, so a skipped record cannot be read again
                    // for ever.
                    off += length;
                    if (33 + nameLength > length) continue;
                    if (nameLength == 1 && rec[33] <= 1) continue;   // "." and ".."
                    IsoEntry e;
                    e.path = dir.path + (dir.path.empty() ? "" : "/") + std::string(reinterpret_cast<const char*>(rec + 33), nameLength);
                    // ISO9660 stores these numbers in both byte orders; the little-endian copy
                    // comes first.
                    e.lba = le32(rec + 2);
                    e.size = le32(rec + 10);
                    e.directory = (rec[25] & 0x02) != 0;
                    if (e.directory) {
                        // A directory that is too deep or already seen is still listed as an
                        // entry, but its contents are not walked.
                        if (dir.depth < MAX_DEPTH && visited.insert(e.lba).second)
                            queue.push_back({e.path, e.lba, e.size, dir.depth + 1});
                    } else {
                        markEnd(e.lba, e.size);
                    }
                    layout.entries.push_back(std::move(e));
                }
            }
        }
    }
};

}  // namespace

uint8_t IsoLayout::submodeOf(uint32_t lba) const
{
    const auto it = submodes.find(lba);
    return it == submodes.end() ? SUBMODE_DATA : it->second;
}

const IsoEntry* IsoLayout::find(std::string_view path) const
{
    for (const IsoEntry& e : entries) {
        std::string_view name = e.path;
        // Without a version in the search, the recorded one is ignored: "DIR/A.TXT" finds
        // "DIR/A.TXT;1". With one, the whole name has to match.
        if (path.find(';') == std::string_view::npos) name = name.substr(0, name.find(';'));
        if (sameName(name, path)) return &e;
    }
    return nullptr;
}

std::optional<IsoLayout> isoScan(const BlockReader& read, uint32_t blocks)
{
    std::array<uint8_t, DATA_SECTOR> pvd;
    if (blocks <= 16 || !read(16, pvd.data()) || pvd[0] != 0x01 || std::memcmp(pvd.data() + 1, "CD001", 5) != 0)
        return std::nullopt;
    Scanner s{read, blocks, {}};
    std::string label(reinterpret_cast<const char*>(pvd.data() + 40), 32);
    // For a label of blanks only the search gives npos, and npos + 1 is 0, so the whole label is
    // erased.
    label.erase(label.find_last_not_of(' ') + 1);
    s.layout.volumeId = label;
    s.scanSystemArea();
    s.scanDescriptors();
    const uint32_t pathTableSize = le32(pvd.data() + 0x84);
    // There are two little-endian tables and two big-endian ones, one of each pair optional; a
    // location of 0 means the table is absent.
    for (uint32_t table : {le32(pvd.data() + 0x8C), le32(pvd.data() + 0x90), be32(pvd.data() + 0x94), be32(pvd.data() + 0x98)})
        if (table) s.markEnd(table, pathTableSize);
    // The root directory's record is embedded at byte 156 of the descriptor, with the same field
    // offsets as the records in scanTree.
    s.scanTree(le32(pvd.data() + 156 + 2), le32(pvd.data() + 156 + 10));
    return std::move(s.layout);
}

}  // namespace cd
