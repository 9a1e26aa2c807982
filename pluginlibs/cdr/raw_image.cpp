/*
 * Works out the sector format of an image without a description by probing its bytes, then
 * describes it as one data track with one run. A sync pattern at byte 0 means raw sectors;
 * otherwise the place of the volume identifier tells 2048-byte from 2336-byte sectors. The result
 * still needs Disc::finish().
 */
#include "raw_image.h"

#include <algorithm>
#include <cstring>

namespace cdr {

namespace {

constexpr uint8_t SYNC[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

bool volumeAt(const cd::FileReader& file, uint64_t offset)
{
    char id[5];
    return file.read(offset, id, sizeof id) && std::memcmp(id, "CD001", 5) == 0;
}

bool syncAt(const cd::FileReader& file, uint64_t offset)
{
    uint8_t head[sizeof SYNC];
    return file.read(offset, head, sizeof head) && std::memcmp(head, SYNC, sizeof SYNC) == 0;
}

// Raw sectors with the 96 sub-channel bytes of each stored after it: the
// second sync sits 2448 bytes in rather than 2352.
bool rawWithSubChannel(const cd::FileReader& file)
{
    constexpr int size = cd::RAW_SECTOR + cd::SUB_SECTOR;
    // The size alone does not decide: 51 sectors of 2352 bytes are 119952 bytes, the same as 49 of
    // 2448. The place of the second sync settles it.
    return file.size() % size == 0 && !syncAt(file, cd::RAW_SECTOR) && syncAt(file, size);
}

}  // namespace

std::unique_ptr<Disc> loadRawImage(const std::string& path, Warnings& warnings)
{
    cd::FileReader file;
    std::string error;
    if (!file.open(path, error)) throw DiscError(error);
    if (file.size() == 0) throw DiscError(path + " is empty");

    Storage storage;
    int sectorSize;
    if (syncAt(file, 0)) {
        storage = Storage::Raw;
        sectorSize = rawWithSubChannel(file) ? cd::RAW_SECTOR + cd::SUB_SECTOR : cd::RAW_SECTOR;
    } else if (volumeAt(file, 16 * cd::DATA_SECTOR + 1)) {
        // The identifier follows a type byte in block 16, so it sits at 32769 here, and at 37385
        // with 2336-byte sectors, whose data comes after an 8-byte sub-header.
        storage = Storage::Cooked;
        sectorSize = cd::DATA_SECTOR;
    } else if (volumeAt(file, 16 * cd::MODE2_SECTOR + 8 + 1)) {
        storage = Storage::Mode2;
        sectorSize = cd::MODE2_SECTOR;
    } else {
        throw DiscError(path + " is not a disc image: it has neither raw sectors nor an ISO9660 volume");
    }
    if (file.size() % uint64_t(sectorSize) != 0)
        warnings.push_back(path + " is not a whole number of " + std::to_string(sectorSize) +
                           "-byte sectors; the last sector is padded with zeros");
    // Rounds up so that a partial last sector counts: 5000 bytes make three 2048-byte sectors. The
    // limit is applied in 64 bits, before the cast could overflow.
    const int32_t sectors = int32_t(std::min<uint64_t>((file.size() + uint64_t(sectorSize) - 1) / uint64_t(sectorSize),
                                                       cd::MAX_SECTORS - cd::PREGAP));

    auto disc = std::make_unique<Disc>();
    disc->files.push_back(std::move(file));
    Track track;
    track.number = 1;
    track.kind = TrackKind::Data;
    // The file holds no pause, so its first byte belongs to the sector at PREGAP.
    track.indexes[1] = cd::PREGAP;
    disc->tracks.push_back(track);
    disc->runs.push_back({cd::PREGAP, sectors, 0, storage, 0, 0, sectorSize});
    disc->leadOut = cd::PREGAP + sectors;
    return disc;
}

}  // namespace cdr
