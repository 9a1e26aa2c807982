// The asynchronous CD calls of the built-in BIOS: seek, status, mode and
// sector reads that answer at once and report their end through the
// kernel's CD events (class 0xF0000003). The sectors come from the disc
// library the way the boot reads them; the drive's target and mode live in
// kernel RAM, so save states carry them.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "bus/memory.h"
#include "core/cpu.h"
#include "hlebios/hle.h"
#include "hlebios/hle_calls.h"
#include "hlebios/hle_guest.h"
#include "plugins/plugins.h"

namespace {

// Kernel variables: the Setloc target (minute, second, frame in BCD), the
// drive mode and the status and error bytes of the last error.
constexpr uint32_t kTarget = 0x8640, kMode = 0x8644, kErrorStatus = 0x8648, kErrorCode = 0x8649;

constexpr uint32_t kCdClass = 0xF0000003;
constexpr uint32_t kDataDone = 0x0010, kComplete = 0x0020, kFailed = 0x8000;

// The drive's status byte with the motor on, and with its error bit.
constexpr uint8_t kStatusReady = 0x02, kStatusError = 0x03;
// The drive's error codes: bad argument, and a sector it cannot reach.
constexpr uint8_t kBadArgument = 0x10, kSeekFailed = 0x04;

// Bytes a sector brings into memory by the mode's size bits, and where in
// the library's buffer (which begins with the sector's header) they start.
struct SectorShape {
    uint32_t offset;
    uint32_t size;
};
constexpr SectorShape shapeOf(uint32_t mode)
{
    if (mode & 0x10) return {12, 0x918};
    if (mode & 0x20) return {0, 0x924};
    return {12, 0x800};
}

constexpr uint32_t kFramesPerSecond = 75;
// More sectors than RAM holds in one call is a wrong count.
constexpr uint32_t kMaxSectors = RAM_SIZE / 0x800;

bool bcdValid(uint8_t b) { return (b & 0x0F) < 10 && (b >> 4) < 10; }
uint32_t fromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }
uint8_t toBcd(uint32_t v) { return uint8_t((v / 10) << 4 | v % 10); }

uint32_t frameOf(const uint8_t* msf)
{
    return (fromBcd(msf[0]) * 60 + fromBcd(msf[1])) * kFramesPerSecond + fromBcd(msf[2]);
}

void storeFrame(uint8_t* msf, uint32_t frame)
{
    msf[0] = toBcd(frame / (60 * kFramesPerSecond) % 100);
    msf[1] = toBcd(frame / kFramesPerSecond % 60);
    msf[2] = toBcd(frame % kFramesPerSecond);
}

uint8_t* target() { return ram + kTarget; }

// The event of the end of a command; false when its handler left the
// interrupt it ran in, and the registers are to stay as they are.
bool report(uint32_t specifier)
{
    hleDeliverEvent(kCdClass, specifier);
    return !hleAbandoning();
}

void succeed(std::initializer_list<uint32_t> specifiers)
{
    for (uint32_t s : specifiers)
        if (!report(s)) return;
    hleResult(1);
}

// The command reached the drive and failed there: the call still answers
// 1, the error event tells the rest.
void driveError(uint8_t code)
{
    ram[kErrorStatus] = kStatusError;
    ram[kErrorCode] = code;
    if (report(kFailed)) hleResult(1);
}

// Reads one sector at the target into guest memory, cut where the buffer
// ends; false when the disc has none there.
bool readSector(uint32_t address, SectorShape shape)
{
    if (!cdrLib.CDRreadTrack || cdrLib.CDRreadTrack(target()) == -1) return false;
    const uint8_t* buffer = cdrLib.CDRgetBuffer ? cdrLib.CDRgetBuffer() : nullptr;
    if (!buffer) return false;
    const uint32_t n = hleCopyIn(address, buffer + shape.offset, shape.size);
    if (n) currentBackend->invalidate(address, (n + 3) / 4);
    return true;
}

// A0 0x78: Setloc and SeekL to the minute, second and frame at a0.
void cdAsyncSeekL()
{
    const uint8_t* msf = hleRecord(hleReg(A0), 3);
    if (!msf) return hleResult(0);
    if (!bcdValid(msf[0]) || !bcdValid(msf[1]) || !bcdValid(msf[2]) || fromBcd(msf[1]) >= 60 ||
        fromBcd(msf[2]) >= kFramesPerSecond)
        return driveError(kBadArgument);
    std::memcpy(target(), msf, 3);
    hleChargeCycles(HLE_SECTOR_CYCLES);
    succeed({kComplete});
}

// A0 0x7C: the status byte to [a0].
void cdAsyncGetStatus()
{
    uint8_t* dst = hleRecord(hleReg(A0), 1);
    if (!dst) return hleResult(0);
    *dst = kStatusReady;
    succeed({kComplete});
}

// A0 0x81
void cdAsyncSetMode()
{
    ram[kMode] = uint8_t(hleReg(A0));
    succeed({kComplete});
}

// A0 0x7E: Setmode(a2 & 0xFF), then a0 sectors from the target to a1; the
// target moves on past them, as the drive's read head does.
void cdAsyncReadSector()
{
    const uint32_t count = hleReg(A0), address = hleReg(A1), mode = hleReg(A2);
    if (count > kMaxSectors || !hleRoom(address)) return hleResult(0);
    ram[kMode] = uint8_t(mode);
    const SectorShape shape = shapeOf(mode);
    uint32_t frame = frameOf(target());
    for (uint32_t i = 0; i < count; i++) {
        if (!readSector(address + i * shape.size, shape)) return driveError(kSeekFailed);
        storeFrame(target(), ++frame);
    }
    hleChargeCycles(HLE_SECTOR_CYCLES * count);
    succeed({kDataDone, kComplete});
}

// A0 0x94: the status and error bytes of the last error, never cleared.
void cdromGetInt5errCode()
{
    hleCopyIn(hleReg(A0), ram + kErrorStatus, 1);
    hleCopyIn(hleReg(A1), ram + kErrorCode, 1);
    hleResult(1);
}

// The CD interrupt pair is queued from the start and stays: enqueueing it
// again and removing it change nothing, as on the console.
void cdInterruptPair() { hleResult(1); }

constexpr HleCall kCdAsyncCalls[] = {
    {HLE_A0, 0x78, cdAsyncSeekL},      {HLE_A0, 0x7C, cdAsyncGetStatus},
    {HLE_A0, 0x7E, cdAsyncReadSector}, {HLE_A0, 0x81, cdAsyncSetMode},
    {HLE_A0, 0x94, cdromGetInt5errCode}, {HLE_A0, 0xA2, cdInterruptPair},
    {HLE_A0, 0xA3, cdInterruptPair},
};

}  // namespace

std::span<const HleCall> hleCdAsyncCalls() { return kCdAsyncCalls; }
