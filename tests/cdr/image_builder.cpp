/*
 * Turns segment descriptions into image files whose sectors can be told apart after a read. Each
 * sector starts as a full raw one from taggedSector and is then cut, extended or rearranged into
 * the wanted layout, and writeFiles joins the results in memory before writing each file. The
 * index runs on through a file's segments and starts again at 0 for the next file.
 */
#include "image_builder.h"

std::vector<uint8_t> storedSector(uint8_t tag, uint32_t index, Stored kind)
{
    std::vector<uint8_t> s = taggedSector(tag, index, kind == Stored::Audio || kind == Stored::Cdg);
    switch (kind) {
    case Stored::Mode2Raw:
    case Stored::Audio:
        return s;
    case Stored::Cdg:
    case Stored::Mode2RawSub:
        // Sub-channel bytes that must never show up in a sector.
        s.resize(RAW + 96, 0xEE);
        return s;
    case Stored::Form2:
        // Offset 24 skips 12 sync, 4 header and 8 sub-header bytes; it is view offset 12, where
        // the tag sits.
        return std::vector<uint8_t>(s.begin() + 24, s.begin() + 24 + 2324);
    case Stored::Mode1Raw: {
        // Mode 1 keeps its user data from offset 16; move the tag there.
        std::vector<uint8_t> m = s;
        m[15] = 0x01;
        std::copy(s.begin() + 24, s.begin() + 28, m.begin() + 16);
        return m;
    }
    case Stored::Cooked:
        return std::vector<uint8_t>(s.begin() + 24, s.begin() + 24 + 2048);
    case Stored::Mode2:
        return std::vector<uint8_t>(s.begin() + 16, s.end());
    }
    return {};
}

void writeFiles(const std::string& dir, const std::vector<FileSpec>& files)
{
    for (const FileSpec& f : files) {
        std::vector<uint8_t> bytes;
        uint32_t index = 0;
        for (const Segment& seg : f.segments) {
            for (uint32_t i = 0; i < seg.count; i++, index++) {
                const std::vector<uint8_t> s = storedSector(f.tag, index, seg.kind);
                bytes.insert(bytes.end(), s.begin(), s.end());
            }
        }
        bytes.resize(bytes.size() + f.extraBytes, 0x5A);
        writeBytes(dir + "/" + f.name, bytes);
    }
}
