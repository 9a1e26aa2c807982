// CD identification and boot: the volume label, the boot file named by
// SYSTEM.CNF, the disc identifier and video standard, and loading a disc's
// executables into guest memory. Every sector comes through the CD-ROM
// library, and every field of the disc is checked against the buffer it was
// read into: a damaged or hostile disc fails the lookup, nothing more.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "bus/memory.h"
#include "bus/timers.h"
#include "core/cpu.h"
#include "core/emu_config.h"
#include "platform/messages.h"
#include "plugins/plugins.h"
#include "system/boot.h"

char CdromLabel[33];
char CdromId[10];

namespace {

constexpr uint32_t kSectorData = 2048;
constexpr uint32_t kUserDataOffset = 12;
constexpr uint32_t kDirectorySize = 2 * kSectorData;
constexpr uint32_t kHeaderSize = 76;
constexpr uint32_t kDefaultStack = 0x801FFF00;
constexpr size_t kNameMax = 255;

// Volume descriptor fields.
constexpr uint32_t kVolumeIdOffset = 40, kVolumeIdLength = 11;
constexpr uint32_t kRootExtentOffset = 156 + 2;
// Directory record fields.
constexpr uint32_t kRecordExtent = 2, kRecordSize = 10, kRecordFlags = 25, kRecordNameLength = 32, kRecordName = 33;
constexpr uint8_t kFlagDirectory = 0x02;
// More than a disc's worth of directory is a damaged record.
constexpr uint32_t kMaxDirectorySectors = 4096;

using Position = uint8_t[3];
using Sector = uint8_t[kSectorData];
using Directory = uint8_t[kDirectorySize];

uint8_t toBcd(uint32_t v) { return uint8_t((v / 10) << 4 | v % 10); }
uint32_t fromBcd(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }

void sectorPosition(uint32_t sector, Position& position)
{
    const uint32_t n = sector + 150;
    position[0] = toBcd(n / 4500);
    position[1] = toBcd((n % 4500) / 75);
    position[2] = toBcd(n % 75);
}

void nextPosition(Position& position)
{
    uint32_t minute = fromBcd(position[0]), second = fromBcd(position[1]), frame = fromBcd(position[2]) + 1;
    if (frame >= 75) {
        frame = 0;
        second++;
        if (second >= 60) {
            second = 0;
            minute++;
        }
    }
    position[0] = toBcd(minute);
    position[1] = toBcd(second);
    position[2] = toBcd(frame);
}

// The user data of one sector; -1 when the library cannot read it.
int readSector(Position& position, uint8_t* data)
{
    if (cdrLib.CDRreadTrack(position) == -1) return -1;
    const uint8_t* buffer = cdrLib.CDRgetBuffer();
    if (!buffer) return -1;
    std::memcpy(data, buffer + kUserDataOffset, kSectorData);
    return 0;
}

// A directory: the sector at position and the one after it.
int readDirectory(Position& position, uint8_t* directory)
{
    Position p = {position[0], position[1], position[2]};
    if (readSector(p, directory) != 0) return -1;
    nextPosition(p);
    return readSector(p, directory + kSectorData);
}

int readVolumeDescriptor(Sector& sector)
{
    Position position = {0x00, 0x02, 0x16};
    return readSector(position, sector);
}

int readRoot(Directory& directory)
{
    Sector descriptor;
    if (readVolumeDescriptor(descriptor) != 0) return -1;
    Position position;
    sectorPosition(memLoad32(descriptor + kRootExtentOffset), position);
    return readDirectory(position, directory);
}

bool sameLetters(const uint8_t* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (std::toupper(a[i]) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The 76-byte header from the first sector of an executable.
int readHeader(Position& position, uint8_t* header)
{
    Sector sector;
    if (readSector(position, sector) != 0) return -1;
    std::memcpy(header, sector, kHeaderSize);
    return 0;
}

// The text of an executable, from the sectors after its header sector, into
// guest memory at the text address; parts that map to no memory are skipped.
int loadText(Position& position, const uint8_t* header)
{
    uint32_t address = memLoad32(header + 0x18);
    int64_t remaining = memLoad32(header + 0x1C);
    Sector sector;
    while (remaining > 0) {
        nextPosition(position);
        if (readSector(position, sector) != 0) return -1;
        memCopyIn(address, sector, kSectorData);
        currentBackend->invalidate(address, kSectorData / 4);
        address += kSectorData;
        remaining -= kSectorData;
    }
    return 0;
}

// Why the last disc boot failed, for the one message the user gets.
std::string bootError;

int failWith(const std::string& why)
{
    bootError = why;
    return -1;
}

// The boot file named by SYSTEM.CNF, and its position. `found` tells whether
// a name was taken and the file exists.
struct BootFile {
    bool configFound = false;
    bool found = false;
    std::string name;
    std::string wanted;   // the name the BOOT line gives, for messages
    Position position = {};
};

bool lookUp(const Directory& root, const std::string& name, Position& position)
{
    Directory directory;
    std::memcpy(directory, root, kDirectorySize);
    return isoFindFile(directory, position, name.c_str()) == 0;
}

// Reads SYSTEM.CNF from the root and tries its three forms of the boot
// line; -1 when a sector cannot be read.
int findBootFile(const Directory& root, BootFile& boot)
{
    Position position;
    if (!lookUp(root, "SYSTEM.CNF;1", position)) return 0;
    boot.configFound = true;
    Sector sector;
    if (readSector(position, sector) != 0) return -1;
    char text[kSectorData + 1];
    std::memcpy(text, sector, kSectorData);
    text[kSectorData] = 0;

    char name[kNameMax + 1];
    for (const char* pattern : {"BOOT = cdrom:\\%255s", "BOOT = cdrom:%255s"}) {
        if (std::sscanf(text, pattern, name) == 1) {
            boot.name = name;
            if (boot.wanted.empty()) boot.wanted = name;
            if (lookUp(root, boot.name, boot.position)) {
                boot.found = true;
                return 0;
            }
        }
    }
    if (const char* at = std::strstr(text, "cdrom:")) {
        boot.name = at;
        boot.found = lookUp(root, boot.name, boot.position);
    }
    return 0;
}

// The identifier from the boot file name: its letters and digits from the
// end, without the version, into positions 8, 7, ... 0.
void setIdentifier(std::string name)
{
    if (name.size() < 2) return;
    if (name[name.size() - 2] == ';') name.resize(name.size() - 2);
    int at = 8;
    for (size_t i = name.size(); i-- > 0 && at >= 0;) {
        if (std::isalnum(static_cast<unsigned char>(name[i]))) CdromId[at--] = name[i];
    }
}

// A directory's extent and length, from its first record ("."): a buffer
// that does not begin with one is taken for two sectors, as before.
uint32_t directorySectors(const uint8_t* directory, uint32_t& extent)
{
    const uint8_t* self = directory;
    extent = 0;
    if (self[0] < kRecordName + 1 || self[kRecordNameLength] != 1 || self[kRecordName] != 0) return 2;
    extent = memLoad32(self + kRecordExtent);
    const uint32_t sectors = (memLoad32(self + kRecordSize) + kSectorData - 1) / kSectorData;
    return std::clamp(sectors, 2u, kMaxDirectorySectors);
}

// Walks the directory in the buffer, reading its sectors after the first
// two as it goes, and down into the directories the path names. Records do
// not cross a sector; a zero length ends a sector's records.
int findEntry(uint8_t* directory, const char* path, IsoEntry& entry)
{
    for (;;) {
        uint32_t extent;
        const uint32_t sectors = directorySectors(directory, extent);
        bool descended = false;
        Sector further;
        for (uint32_t s = 0; s < sectors && !descended; s++) {
            const uint8_t* data = directory + s * kSectorData;
            if (s >= kDirectorySize / kSectorData) {
                Position p;
                sectorPosition(extent + s, p);
                if (readSector(p, further) != 0) return -1;
                data = further;
            }
            for (uint32_t offset = 0; offset < kSectorData;) {
                const uint8_t* record = data + offset;
                const uint32_t length = record[0];
                if (length == 0) break;
                // A record must hold its fixed fields and its name and end
                // inside its sector; anything else is a damaged directory.
                if (offset + length > kSectorData || length < kRecordName) return -1;
                const uint32_t nameLength = record[kRecordNameLength];
                if (kRecordName + nameLength > length) return -1;
                const uint8_t* name = record + kRecordName;
                const size_t pathLength = std::strlen(path);
                if (record[kRecordFlags] & kFlagDirectory) {
                    if (pathLength > nameLength && path[nameLength] == '\\' && sameLetters(name, path, nameLength)) {
                        Position p;
                        sectorPosition(memLoad32(record + kRecordExtent), p);
                        if (readDirectory(p, directory) != 0) return -1;
                        path += nameLength + 1;
                        descended = true;
                        break;
                    }
                } else if (nameLength >= pathLength && sameLetters(name, path, pathLength)) {
                    entry.sector = memLoad32(record + kRecordExtent);
                    entry.size = memLoad32(record + kRecordSize);
                    return 0;
                }
                offset += length;
            }
        }
        if (!descended) return -1;
    }
}

}  // namespace

int isoFindFile(uint8_t* directory, uint8_t* position, const char* path)
{
    IsoEntry entry;
    if (findEntry(directory, path, entry) != 0) return -1;
    Position p;
    sectorPosition(entry.sector, p);
    std::memcpy(position, p, sizeof p);
    return 0;
}

int bootFindDiscFile(const char* path, IsoEntry& entry)
{
    Directory root;
    if (readRoot(root) != 0) return -1;
    return findEntry(root, path, entry);
}

int bootReadDiscSector(uint32_t sector, uint8_t* data)
{
    Position position;
    sectorPosition(sector, position);
    return readSector(position, data);
}

int bootIdentifyDisc()
{
    Sector descriptor;
    if (readVolumeDescriptor(descriptor) != 0) return -1;
    // The first 11 characters (up to a terminator); the rest of the label
    // keeps what it held.
    const uint8_t* volumeId = descriptor + kVolumeIdOffset;
    const size_t labelLength = strnlen(reinterpret_cast<const char*>(volumeId), kVolumeIdLength);
    std::memset(CdromLabel, 0, kVolumeIdLength);
    std::memcpy(CdromLabel, volumeId, labelLength);

    Directory root;
    if (readRoot(root) != 0) return -1;
    BootFile boot;
    if (findBootFile(root, boot) != 0) return -1;
    if (boot.configFound && !boot.found) return 0;
    // Without SYSTEM.CNF the disc boots PSX.EXE, and is named after it.
    if (!boot.configFound) boot.name = "PSX.EXE;1";

    setIdentifier(boot.name);
    if (emuConfig.PsxAuto) emuConfig.PsxType = boot.name.find("ES") != std::string::npos ? 1 : 0;
    timerSetVideoRate();
    if (CdromLabel[0] == ' ') std::strcpy(CdromLabel, CdromId);
    consolePrintf("*KIVO*: CdromLabel: %s\n", CdromLabel);
    consolePrintf("*KIVO*: CdromId: %s\n", CdromId);
    return 0;
}

int bootStartDisc()
{
    bootError.clear();
    if (!emuConfig.Hle) {
        cpuState.pc = cpuState.gpr[RA];
        return 0;
    }
    Directory root;
    if (readRoot(root) != 0) return failWith("the disc's volume descriptor or root directory cannot be read");
    BootFile boot;
    if (findBootFile(root, boot) != 0) return failWith("SYSTEM.CNF cannot be read");
    if (!boot.configFound) {
        boot.name = "PSX.EXE;1";
        boot.found = lookUp(root, boot.name, boot.position);
        if (!boot.found) return failWith("the disc has neither SYSTEM.CNF nor PSX.EXE");
    }
    if (!boot.found)
        return failWith(boot.wanted.empty() ? "SYSTEM.CNF names no boot file"
                                            : "SYSTEM.CNF names " + boot.wanted + ", which is not on the disc");

    uint8_t header[kHeaderSize];
    if (readHeader(boot.position, header) != 0) return failWith("the first sector of " + boot.name + " cannot be read");
    const uint32_t stack = memLoad32(header + 0x30);
    cpuState.pc = memLoad32(header + 0x10);
    cpuState.gpr[GP] = memLoad32(header + 0x14);
    cpuState.gpr[SP] = stack ? stack : kDefaultStack;
    if (loadText(boot.position, header) != 0) return failWith("a sector of " + boot.name + " cannot be read");
    return 0;
}

const char* bootLastError() { return bootError.c_str(); }

int bootLoadDiscFile(const char* path, uint8_t* header)
{
    char name[kNameMax + 1];
    if (std::sscanf(path, "cdrom:\\%255s", name) != 1) return -1;
    Directory root;
    if (readRoot(root) != 0) return -1;
    Position position;
    if (!lookUp(root, name, position) || readHeader(position, header) != 0) return -1;
    return loadText(position, header);
}
