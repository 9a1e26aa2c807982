// The CD device of the built-in BIOS: "cdrom:" names, files opened and read
// through the file calls, the directory listing of firstfile and nextfile,
// the current directory, and the sector calls.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "bus/memory.h"
#include "core/cpu.h"
#include "hlebios/hle.h"
#include "hlebios/hle_calls.h"
#include "hlebios/hle_guest.h"
#include "system/boot.h"

namespace {

constexpr uint32_t kFailure = 0xFFFFFFFF;
constexpr uint32_t kSectorSize = 2048;
constexpr size_t kNameMax = 255;
// More sectors than RAM holds in one call is a wrong count.
constexpr uint32_t kMaxSectors = RAM_SIZE / kSectorSize;

// "cdrom:" and "cdrom" with a port digit; the rest of the name after the
// colon, or false for another device.
bool splitDevice(const std::string& name, std::string& rest)
{
    const size_t colon = name.find(':');
    if (colon == std::string::npos || name.compare(0, 5, "cdrom") != 0) return false;
    if (colon > 6 || (colon == 6 && !std::isxdigit(static_cast<unsigned char>(name[5])))) return false;
    rest = name.substr(colon + 1);
    return true;
}

// A name inside the disc as the loader takes it: upper case, version ";1"
// when none is given, relative to the current directory unless it begins
// with a backslash.
std::string inDisc(std::string rest)
{
    for (char& c : rest) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (rest.find(';') == std::string::npos) rest += ";1";
    if (!rest.empty() && rest[0] == '\\') return rest.substr(1);
    const std::string directory(hleKernel.cdDirectory, strnlen(hleKernel.cdDirectory, sizeof hleKernel.cdDirectory));
    return directory.empty() ? rest : directory + "\\" + rest;
}

// The path inside the disc of a "cdrom:" name; false for another device.
bool discPath(const std::string& name, std::string& path)
{
    std::string rest;
    if (!splitDevice(name, rest)) return false;
    path = inDisc(rest);
    return true;
}

// Reads sectors into guest memory, cut where the buffer ends; false when
// one cannot be read.
bool readSectors(uint32_t sector, uint32_t count, uint32_t address)
{
    uint8_t data[kSectorSize];
    for (uint32_t i = 0; i < count; i++) {
        if (bootReadDiscSector(sector + i, data) != 0) return false;
        const uint32_t to = address + i * kSectorSize;
        const uint32_t n = hleCopyIn(to, data, kSectorSize);
        if (n) currentBackend->invalidate(to, n / 4);
        if (n < kSectorSize) break;
    }
    return true;
}

// ---- directories ------------------------------------------------------

// Fields of the volume descriptor and of a directory record.
constexpr uint32_t kVolumeSector = 16, kRootRecord = 156;
constexpr uint32_t kRecordExtent = 2, kRecordSize = 10, kRecordFlags = 25, kRecordNameLength = 32,
                   kRecordName = 33;
constexpr uint8_t kFlagDirectory = 0x02;
// A directory longer than this is damaged.
constexpr uint32_t kMaxDirectorySectors = 64;

struct Extent {
    uint32_t sector;
    uint32_t size;
};

// Calls `visit(record, nameLength)` for each record of a directory in disc
// order until it answers true; false when a sector cannot be read or the
// directory is damaged, or no record was taken. The length is the one its
// own record "." gives, which disc builders keep right where the parent's
// copy may say one sector.
template <typename Visit>
bool eachRecord(Extent directory, Visit visit)
{
    uint8_t data[kSectorSize];
    uint32_t sectors = 1;
    for (uint32_t s = 0; s < sectors; s++) {
        if (bootReadDiscSector(directory.sector + s, data) != 0) return false;
        if (s == 0 && data[0] >= kRecordName) {
            const uint32_t size = std::max(memLoad32(data + kRecordSize), directory.size);
            sectors = std::clamp((size + kSectorSize - 1) / kSectorSize, 1u, kMaxDirectorySectors);
        }
        for (uint32_t offset = 0; offset < kSectorSize;) {
            const uint8_t* record = data + offset;
            const uint32_t length = record[0];
            if (length == 0) break;
            if (offset + length > kSectorSize || length < kRecordName ||
                kRecordName + record[kRecordNameLength] > length)
                return false;
            if (visit(record, record[kRecordNameLength])) return true;
            offset += length;
        }
    }
    return false;
}

Extent extentOf(const uint8_t* record)
{
    return {memLoad32(record + kRecordExtent), memLoad32(record + kRecordSize)};
}

// The directory a backslash-separated path names from the root.
bool findDirectory(std::string_view path, Extent& directory)
{
    uint8_t volume[kSectorSize];
    if (bootReadDiscSector(kVolumeSector, volume) != 0) return false;
    directory = extentOf(volume + kRootRecord);
    while (!path.empty()) {
        const size_t cut = path.find('\\');
        const std::string_view name = path.substr(0, cut);
        path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
        bool found = false;
        const bool read = eachRecord(directory, [&](const uint8_t* record, uint32_t n) {
            if (!(record[kRecordFlags] & kFlagDirectory) ||
                std::string_view(reinterpret_cast<const char*>(record + kRecordName), n) != name)
                return false;
            directory = extentOf(record);
            found = true;
            return true;
        });
        if (!read || !found) return false;
    }
    return true;
}

// The records "." and ".." carry the names 0 and 1.
bool isSelfOrParent(const uint8_t* record, uint32_t nameLength)
{
    return nameLength == 1 && record[kRecordName] <= 1;
}

// Directory entry of firstfile and nextfile.
constexpr uint32_t kEntrySize = 0x28, kEntryNameMax = 0x13;
constexpr uint32_t kEntryAttributes = 0x14, kEntrySizeWord = 0x18, kEntryFirstSector = 0x20;

void fillEntry(uint8_t* e, const uint8_t* record, uint32_t nameLength)
{
    std::memset(e, 0, kEntrySize);
    std::memcpy(e, record + kRecordName, std::min(nameLength, kEntryNameMax));
    memStore32(e + kEntryAttributes, 0);
    memStore32(e + kEntrySizeWord, memLoad32(record + kRecordSize));
    memStore32(e + kEntryFirstSector, memLoad32(record + kRecordExtent));
}

// B0 0x40: the directory is kept as given; the console does not look for it.
void changeDirectory()
{
    std::string rest;
    if (!splitDevice(hleStringCopy(hleReg(A0), kNameMax), rest)) {
        hleResult(0);
        return;
    }
    for (char& c : rest) c = char(std::toupper(static_cast<unsigned char>(c)));
    while (!rest.empty() && rest[0] == '\\') rest.erase(0, 1);
    while (!rest.empty() && rest.back() == '\\') rest.pop_back();
    if (rest.size() >= sizeof hleKernel.cdDirectory) {
        hleResult(0);
        return;
    }
    std::memset(hleKernel.cdDirectory, 0, sizeof hleKernel.cdDirectory);
    rest.copy(hleKernel.cdDirectory, rest.size());
    hleResult(1);
}

// A0 0xA4: a name with or without the device.
void cdGetLbn()
{
    const std::string name = hleStringCopy(hleReg(A0), kNameMax);
    std::string rest;
    const std::string path = splitDevice(name, rest) ? inDisc(rest) : inDisc(name);
    IsoEntry entry;
    hleResult(bootFindDiscFile(path.c_str(), entry) == 0 ? entry.sector : kFailure);
}

// A0 0xA5
void cdReadSector()
{
    const uint32_t count = hleReg(A0), sector = hleReg(A1), buffer = hleReg(A2);
    if (count > kMaxSectors || !hleRoom(buffer)) {
        hleResult(kFailure);
        return;
    }
    hleChargeCycles(HLE_SECTOR_CYCLES * count);
    hleResult(readSectors(sector, count, buffer) ? count : kFailure);
}

// A0 0xA6: the drive's status byte with the motor on.
void cdGetStatus() { hleResult(0x02); }

constexpr HleCall kCdromCalls[] = {
    {HLE_A0, 0xA4, cdGetLbn},
    {HLE_A0, 0xA5, cdReadSector},
    {HLE_A0, 0xA6, cdGetStatus},
    {HLE_B0, 0x40, changeDirectory},
};

}  // namespace

std::span<const HleCall> hleCdromCalls() { return kCdromCalls; }

bool hleDiscPath(uint32_t nameAddress, std::string& path)
{
    return discPath(hleStringCopy(nameAddress, kNameMax), path);
}

bool hleCdScan(uint32_t entry)
{
    std::string path;
    if (!discPath(std::string(hleKernel.scanPattern, strnlen(hleKernel.scanPattern, sizeof hleKernel.scanPattern)),
                  path))
        return false;
    const size_t cut = path.rfind('\\');
    const std::string pattern = cut == std::string::npos ? path : path.substr(cut + 1);
    Extent directory;
    if (!findDirectory(cut == std::string::npos ? std::string_view() : std::string_view(path).substr(0, cut),
                       directory))
        return false;
    uint8_t* e = hleRecord(entry, kEntrySize);
    uint32_t ordinal = 0;
    return e && eachRecord(directory, [&](const uint8_t* record, uint32_t n) {
               if (isSelfOrParent(record, n) || ++ordinal < hleKernel.scanNextSlot) return false;
               if (!hleNameMatches(pattern, std::string_view(reinterpret_cast<const char*>(record + kRecordName), n)))
                   return false;
               hleKernel.scanNextSlot = ordinal + 1;
               fillEntry(e, record, n);
               return true;
           });
}

bool hleCdOpen(uint32_t nameAddress, FileDescriptor& d)
{
    std::string path;
    IsoEntry entry;
    if (!hleDiscPath(nameAddress, path) || bootFindDiscFile(path.c_str(), entry) != 0) return false;
    d.device = HLE_DEVICE_CDROM;
    d.slot = entry.sector;
    d.size = entry.size;
    d.offset = 0;
    return true;
}

uint32_t hleCdRead(FileDescriptor& d, uint32_t buffer, uint32_t length)
{
    if (d.offset >= d.size) return 0;
    length = std::min(length, d.size - d.offset);
    uint8_t data[kSectorSize];
    uint32_t done = 0;
    while (done < length) {
        const uint32_t at = d.offset + done;
        if (bootReadDiscSector(d.slot + at / kSectorSize, data) != 0) return kFailure;
        const uint32_t within = at % kSectorSize;
        const uint32_t n = std::min(kSectorSize - within, length - done);
        const uint32_t copied = hleCopyIn(buffer + done, data + within, n);
        if (copied) currentBackend->invalidate(buffer + done, (copied + 3) / 4);
        done += n;
        if (copied < n) break;
    }
    hleChargeCycles(HLE_SECTOR_CYCLES * ((length + kSectorSize - 1) / kSectorSize));
    d.offset += done;
    return done;
}
