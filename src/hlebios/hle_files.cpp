// The file and memory-card devices of the built-in BIOS: files on the two
// cards ("bu00" card 1, "bu10" card 2), the console as descriptor 1, the
// directory scan, raw card sectors and the card events.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cpu.h"
#include "core/emu_config.h"
#include "devices/memcard.h"
#include "hlebios/hle.h"
#include "hlebios/hle_calls.h"
#include "hlebios/hle_guest.h"
#include "platform/messages.h"

namespace {

constexpr uint32_t kFailure = 0xFFFFFFFF;
constexpr uint32_t kConsoleDescriptor = 1;
constexpr uint32_t kFirstSlot = 1, kLastSlot = 15;
constexpr uint32_t kSlotSize = 0x2000;
constexpr uint32_t kFrameLast = CARD_FRAME_SIZE - 1;   // the checksum byte
constexpr uint32_t kNameOffset = 10;
constexpr size_t kPrefix = 5;                            // "bu00:"
constexpr uint32_t kScanName = 20;
constexpr uint32_t kEntrySize = 0x1C;
constexpr uint32_t kEntrySizeWord = 0x18;
constexpr uint32_t kCreate = 0x200, kAsync = 0x8000;

struct Card {
    uint8_t* image;
    const char* file;
};

Card card(int n) { return n == 1 ? Card{cardImage1, emuConfig.Mcd1} : Card{cardImage2, emuConfig.Mcd2}; }

// 1 for a path on "bu00", 2 for "bu10", 0 for any other device.
int cardOfPath(std::string_view path)
{
    if (path.starts_with("bu00")) return 1;
    if (path.starts_with("bu10")) return 2;
    return 0;
}

std::string_view guestText(uint32_t address)
{
    const HleString s = hleString(address);
    return s.text ? std::string_view(s.text, s.length) : std::string_view();
}

// The file name of a path: what follows the device and its colon, cut to
// what a descriptor holds.
std::string_view fileName(std::string_view path)
{
    if (path.size() <= kPrefix) return {};
    return path.substr(kPrefix, sizeof(FileDescriptor::name) - 1);
}

uint8_t* frame(const Card& c, uint32_t slot) { return c.image + slot * CARD_FRAME_SIZE; }
bool inUse(const uint8_t* f) { return (f[0] & 0xF0) == 0x50; }

// The name of a directory frame: from byte 10, ending before the checksum.
std::string_view frameName(const uint8_t* f)
{
    const char* p = reinterpret_cast<const char*>(f + kNameOffset);
    return std::string_view(p, strnlen(p, kFrameLast - kNameOffset));
}

void sealFrame(uint8_t* f)
{
    uint8_t x = 0;
    for (uint32_t i = 0; i < kFrameLast; i++) x ^= f[i];
    f[kFrameLast] = x;
}

void storeFrame(const Card& c, uint32_t slot)
{
    cardSavePart(c.file, c.image, slot * CARD_FRAME_SIZE, CARD_FRAME_SIZE);
}

// The first frame in use with that name, or 0.
uint32_t findFile(const Card& c, std::string_view name)
{
    for (uint32_t slot = kFirstSlot; slot <= kLastSlot; slot++) {
        const uint8_t* f = frame(c, slot);
        if (inUse(f) && frameName(f) == name) return slot;
    }
    return 0;
}

// ---- card events --------------------------------------------------------

uint8_t* hardwareCardEvent() { return hleEventBlock(0, 0x11, 2); }
uint8_t* softwareCardEvent() { return hleEventBlock(4, 1, 2); }

// False when a handler left the interrupt it ran in (ReturnFromExecption):
// the call then leaves the registers as they are.
bool deliver(uint8_t* block)
{
    hleDeliver(block);
    return !hleAbandoning();
}

bool deliverBoth() { return deliver(hardwareCardEvent()) && deliver(softwareCardEvent()); }

// ---- files --------------------------------------------------------------

void fileOpen()
{
    const std::string_view path = guestText(hleReg(A0));
    const int n = cardOfPath(path);
    if (!n) {
        hleResult(kFailure);
        return;
    }
    const uint32_t flags = hleReg(A1);
    const uint32_t descriptor = uint32_t(n) + 1;
    FileDescriptor& d = hleKernel.files[descriptor];
    const std::string_view name = fileName(path);
    std::memset(d.name, 0, sizeof d.name);
    name.copy(d.name, name.size());
    d.mode = flags;
    d.offset = 0;

    const Card c = card(n);
    if (const uint32_t slot = findFile(c, name)) {
        d.slot = slot;
        consolePrintf("open %.*s\n", int(name.size()), name.data());
        hleResult(descriptor);
        return;
    }
    if (!(flags & kCreate)) {
        hleResult(kFailure);
        return;
    }
    for (uint32_t slot = kFirstSlot; slot <= kLastSlot; slot++) {
        uint8_t* f = frame(c, slot);
        if (inUse(f)) continue;
        f[0] = uint8_t(((flags >> 16) & 0xFF) | 0x50);
        memStore32(f + 4, kSlotSize);
        f[8] = 0x42;
        f[9] = 0x49;
        name.copy(reinterpret_cast<char*>(f + kNameOffset), name.size());
        f[kNameOffset + name.size()] = 0;
        sealFrame(f);
        d.slot = slot;
        const char* text = reinterpret_cast<const char*>(f);
        consolePrintf("openC %.*s\n", int(strnlen(text, kFrameLast)), text);
        storeFrame(c, slot);
        hleResult(descriptor);
        return;
    }
    hleResult(kFailure);
}

void fileSeek()
{
    const uint32_t descriptor = hleReg(A0);
    if (descriptor >= std::size(hleKernel.files)) {
        hleResult(kFailure);
        return;
    }
    FileDescriptor& d = hleKernel.files[descriptor];
    switch (hleReg(A2)) {
    case 0:
        d.offset = hleReg(A1);
        hleResult(d.offset);
        break;
    case 1:
        d.offset += hleReg(A1);
        hleResult(d.offset);
        break;
    default: hleReturnTo(); break;
    }
}

bool isCardDescriptor(uint32_t descriptor) { return descriptor == 2 || descriptor == 3; }

// Where a descriptor's data lies in its card image, and how many of the
// bytes asked for lie inside the image; false for a descriptor without a
// file slot.
bool fileRange(const FileDescriptor& d, uint32_t length, uint32_t& start, uint32_t& count)
{
    if (d.slot < kFirstSlot || d.slot > kLastSlot) return false;
    const uint64_t at = uint64_t(d.slot) * kSlotSize + d.offset;
    start = uint32_t(std::min<uint64_t>(at, CARD_SIZE));
    count = std::min<uint32_t>(length, CARD_SIZE - start);
    return true;
}

void fileRead()
{
    const uint32_t descriptor = hleReg(A0);
    if (!isCardDescriptor(descriptor)) {
        hleResult(kFailure);
        return;
    }
    const FileDescriptor& d = hleKernel.files[descriptor];
    const uint32_t length = hleReg(A2);
    consolePrintf("read %d: %x,%x (%.31s)\n", int(d.slot), d.offset, length, d.name);
    uint32_t start, count;
    if (!fileRange(d, length, start, count)) {
        hleResult(kFailure);
        return;
    }
    const uint32_t copied = hleCopyIn(hleReg(A1), card(int(descriptor) - 1).image + start, count);
    if (!deliverBoth()) return;
    hleResult((d.mode & kAsync) ? 0 : copied);
}

// Descriptor 1: the bytes go to the console, a2 counting down.
void consoleWrite()
{
    const uint32_t address = hleReg(A1);
    const uint32_t n = std::min(hleReg(A2), hleRoom(address));
    const char* text = reinterpret_cast<const char*>(memPointer(address));
    uint32_t at = 0;
    while (at < n) {
        const char* zero = static_cast<const char*>(std::memchr(text + at, 0, n - at));
        const uint32_t run = zero ? uint32_t(zero - (text + at)) : n - at;
        hleConsoleWrite(text + at, run);
        at += run + (zero ? 1 : 0);
    }
    hleReg(A2) -= n;
    hleReturnTo();
}

void fileWrite()
{
    const uint32_t descriptor = hleReg(A0);
    if (descriptor == kConsoleDescriptor) {
        consoleWrite();
        return;
    }
    if (!isCardDescriptor(descriptor)) {
        hleResult(kFailure);
        return;
    }
    const FileDescriptor& d = hleKernel.files[descriptor];
    const uint32_t length = hleReg(A2);
    consolePrintf("write %d: %x,%x\n", int(d.slot), d.offset, length);
    uint32_t start, count;
    if (!fileRange(d, length, start, count)) {
        hleResult(kFailure);
        return;
    }
    const Card c = card(int(descriptor) - 1);
    const uint32_t copied = hleCopyOut(c.image + start, hleReg(A1), count);
    if (copied) cardSavePart(c.file, c.image, start, copied);
    if (!deliverBoth()) return;
    hleResult((d.mode & kAsync) ? 0 : copied);
}

void fileClose() { hleResult(hleReg(A0)); }

// ---- directory scan -----------------------------------------------------

// Compares the scan pattern with a name, filling `got` with what the entry
// receives; returns whether they match and sets the byte count. Equal
// characters are taken before the wildcards, so a "*" or "?" in the name
// meets its own character first.
bool matchName(std::string_view pattern, std::string_view name, char (&got)[kScanName + 1], uint32_t& count)
{
    auto at = [](std::string_view s, uint32_t i) { return i < s.size() ? s[i] : '\0'; };
    for (uint32_t i = 0; i < kScanName; i++) {
        const char p = at(pattern, i), c = at(name, i);
        if (p == c || p == '?') {
            got[i] = c;
            if (p == 0) {
                count = i + 1;
                return true;
            }
            continue;
        }
        if (p == '*') {
            const uint32_t rest = std::min<uint32_t>(uint32_t(name.size()) - std::min<uint32_t>(i, name.size()),
                                                     kScanName - i);
            for (uint32_t k = 0; k < rest; k++) got[i + k] = name[i + k];
            count = i + rest;
            if (count < kScanName) got[count++] = 0;
            return true;
        }
        count = i;
        return false;
    }
    count = kScanName;
    return true;
}

std::string_view scanPattern()
{
    return std::string_view(hleKernel.scanPattern, strnlen(hleKernel.scanPattern, sizeof hleKernel.scanPattern));
}

// Continues the scan of the kept pattern on its card; true on a match, with
// the entry filled.
bool scan(const Card& c, uint32_t entry)
{
    const std::string_view pattern = scanPattern();
    const std::string_view wanted = pattern.size() > kPrefix ? pattern.substr(kPrefix) : std::string_view();
    while (hleKernel.scanNextSlot >= kFirstSlot && hleKernel.scanNextSlot <= kLastSlot) {
        const uint32_t slot = hleKernel.scanNextSlot++;
        const uint8_t* f = frame(c, slot);
        if (!inUse(f)) continue;
        const std::string_view name = frameName(f);
        char got[kScanName + 1] = {};
        uint32_t count = 0;
        const bool match = matchName(wanted, name, got, count);
        hleCopyIn(entry, got, count);
        // The line shows the slot the scan goes on from and the entry as the
        // guest now holds it: a name that did not match leaves the bytes
        // behind the compared ones as they were.
        const std::string line = std::to_string(hleKernel.scanNextSlot) + " : " +
                                 hleStringCopy(entry, std::string::npos) + " = " + std::string(pattern) + " + " +
                                 std::string(name) + " (match=" + (match ? "1" : "0") + ")\n";
        hleConsoleWrite(line.data(), line.size());
        if (match) {
            hleStoreWord(entry + kEntrySizeWord, kSlotSize);
            return true;
        }
    }
    return false;
}

void firstFile()
{
    const std::string pattern = hleStringCopy(hleReg(A0), sizeof hleKernel.scanPattern - 1);
    std::memset(hleKernel.scanPattern, 0, sizeof hleKernel.scanPattern);
    pattern.copy(hleKernel.scanPattern, pattern.size());
    hleKernel.scanNextSlot = kFirstSlot;
    const int n = cardOfPath(pattern);
    const uint32_t entry = hleReg(A1);
    if (!n || !hleRecord(entry, kEntrySize)) {
        hleResult(0);
        return;
    }
    scan(card(n), entry);
    hleResult(entry);
}

void nextFile()
{
    const int n = cardOfPath(scanPattern());
    const uint32_t entry = hleReg(A0);
    if (!n || !hleRecord(entry, kEntrySize)) {
        hleResult(0);
        return;
    }
    hleResult(scan(card(n), entry) ? entry : 0);
}

// The frame is marked deleted, its checksum kept right and the frame stored,
// so that the card file shows the deletion too.
void deleteFile()
{
    const std::string_view path = guestText(hleReg(A0));
    const int n = cardOfPath(path);
    if (!n) {
        hleResult(0);
        return;
    }
    const Card c = card(n);
    const uint32_t slot = findFile(c, fileName(path));
    if (!slot) {
        hleResult(0);
        return;
    }
    uint8_t* f = frame(c, slot);
    f[0] = uint8_t((f[0] & 0x0F) | 0xA0);
    sealFrame(f);
    storeFrame(c, slot);
    const std::string_view name = frameName(f);
    consolePrintf("delete %.*s\n", int(name.size()), name.data());
    hleResult(1);
}

// ---- card state and sectors ------------------------------------------

void initCard()
{
    hleKernel.cardState = 0;
    hleReturnTo();
}

void startCard()
{
    if (hleKernel.cardState == 0) hleKernel.cardState = 1;
    hleReturnTo();
}

void stopCard()
{
    if (hleKernel.cardState == 1) hleKernel.cardState = 0;
    hleReturnTo();
}

Card cardOfPort(uint32_t port) { return card((port >> 4) == 0 ? 1 : 2); }

// A sector outside the image or a buffer outside guest memory is refused
// with 0, before anything is copied or delivered.
void cardWrite()
{
    const Card c = cardOfPort(hleReg(A0));
    const uint32_t sector = hleReg(A1);
    const uint8_t* buffer = hleRecord(hleReg(A2), CARD_FRAME_SIZE);
    if (sector >= CARD_FRAMES || !buffer) {
        hleResult(0);
        return;
    }
    std::memcpy(c.image + sector * CARD_FRAME_SIZE, buffer, CARD_FRAME_SIZE);
    cardSavePart(c.file, c.image, sector * CARD_FRAME_SIZE, CARD_FRAME_SIZE);
    if (!deliver(hardwareCardEvent())) return;
    hleResult(1);
}

void cardRead()
{
    const Card c = cardOfPort(hleReg(A0));
    const uint32_t sector = hleReg(A1);
    uint8_t* buffer = hleRecord(hleReg(A2), CARD_FRAME_SIZE);
    if (sector >= CARD_FRAMES || !buffer) {
        hleResult(0);
        return;
    }
    std::memcpy(buffer, c.image + sector * CARD_FRAME_SIZE, CARD_FRAME_SIZE);
    if (!deliver(hardwareCardEvent())) return;
    hleResult(1);
}

void buInit()
{
    if (deliverBoth()) hleReturnTo();
}

void cardInfo()
{
    if (deliver(softwareCardEvent())) hleResult(1);
}

constexpr HleCall kFileCalls[] = {
    {HLE_A0, 0x00, fileOpen},  {HLE_A0, 0x01, fileSeek},   {HLE_A0, 0x02, fileRead},
    {HLE_A0, 0x03, fileWrite}, {HLE_A0, 0x04, fileClose},  {HLE_A0, 0x70, buInit},
    {HLE_A0, 0x71, hleReturnTo},      {HLE_A0, 0x72, hleReturnTo},       {HLE_A0, 0xAB, cardInfo},
    {HLE_A0, 0xAC, cardInfo},  {HLE_B0, 0x32, fileOpen},   {HLE_B0, 0x33, fileSeek},
    {HLE_B0, 0x34, fileRead},  {HLE_B0, 0x35, fileWrite},  {HLE_B0, 0x36, fileClose},
    {HLE_B0, 0x42, firstFile}, {HLE_B0, 0x43, nextFile},   {HLE_B0, 0x45, deleteFile},
    {HLE_B0, 0x4A, initCard},  {HLE_B0, 0x4B, startCard},  {HLE_B0, 0x4C, stopCard},
    {HLE_B0, 0x4E, cardWrite}, {HLE_B0, 0x4F, cardRead},   {HLE_B0, 0x50, hleReturnTo},
};

}  // namespace

std::span<const HleCall> hleFileCalls() { return kFileCalls; }
