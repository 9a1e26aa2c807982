// The CD device of the built-in BIOS: "cdrom:" names, files opened and read
// through the file calls, the current directory, and the sector calls.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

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
    std::string rest;
    if (!splitDevice(hleStringCopy(nameAddress, kNameMax), rest)) return false;
    path = inDisc(rest);
    return true;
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
