// The file calls of the built-in BIOS and the memory-card device: files on
// the two cards ("bu00" card 1, "bu10" card 2) that take whole blocks linked
// in a chain, files on the disc ("cdrom:"), the console as descriptor 1,
// the directory scan, raw card sectors and the card events.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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
constexpr uint32_t kFirstDescriptor = 2, kDescriptors = 16;
constexpr uint32_t kFirstSlot = 1, kLastSlot = 15;
constexpr uint32_t kBlockSize = CARD_BLOCK_SIZE;
constexpr uint32_t kFrameLast = CARD_FRAME_SIZE - 1;   // the checksum byte
constexpr uint32_t kSizeOffset = 4, kNextOffset = 8, kNameOffset = 10;
constexpr uint32_t kNameMax = 20;
constexpr uint16_t kEndOfChain = 0xFFFF;
constexpr size_t kPrefix = 5;                            // "bu00:"
constexpr uint32_t kTransferUnit = CARD_FRAME_SIZE;
constexpr uint32_t kCreate = 0x200, kAsync = 0x8000;
// Directory entry of firstfile and nextfile.
constexpr uint32_t kEntrySize = 0x28;
constexpr uint32_t kEntryAttributes = 0x14, kEntrySizeWord = 0x18, kEntryFirstSector = 0x20;
constexpr size_t kPathMax = 255;

// The console's error numbers of the file calls.
constexpr uint32_t kNoFile = 0x02, kBadDescriptor = 0x09, kFileExists = 0x11, kCrossDevice = 0x12,
                   kNoDevice = 0x13, kBadArgument = 0x16, kNoDescriptor = 0x18, kCardFull = 0x1C,
                   kCardError = 0x10;

struct Card {
    uint8_t* image;
    const char* file;
};

Card card(int n) { return n == 1 ? Card{cardImage1, emuConfig.Mcd1} : Card{cardImage2, emuConfig.Mcd2}; }

// 1 for a path on "bu00", 2 for "bu10", 0 for any other device.
int cardOfPath(std::string_view path)
{
    if (path.starts_with("bu00:")) return 1;
    if (path.starts_with("bu10:")) return 2;
    return 0;
}

std::string guestText(uint32_t address) { return hleStringCopy(address, kPathMax); }

// The file name of a path: what follows the device and its colon.
std::string_view fileName(std::string_view path)
{
    if (path.size() <= kPrefix) return {};
    return path.substr(kPrefix, kNameMax);
}

uint8_t* frame(const Card& c, uint32_t slot) { return c.image + slot * CARD_FRAME_SIZE; }
uint8_t state(const uint8_t* f) { return f[0]; }
bool inUse(const uint8_t* f) { return (f[0] & 0xF0) == CARD_BLOCK_IN_USE; }
bool isFirst(const uint8_t* f) { return f[0] == (CARD_BLOCK_IN_USE | CARD_BLOCK_FIRST); }
bool isDeletedFirst(const uint8_t* f) { return f[0] == (CARD_BLOCK_FREE | CARD_BLOCK_FIRST); }

// The name of a directory frame: from byte 10, at most 20 characters.
std::string_view frameName(const uint8_t* f)
{
    const char* p = reinterpret_cast<const char*>(f + kNameOffset);
    return std::string_view(p, strnlen(p, kNameMax));
}

void sealFrame(uint8_t* f)
{
    uint8_t x = 0;
    for (uint32_t i = 0; i < kFrameLast; i++) x ^= f[i];
    f[kFrameLast] = x;
}

// Set when a change could not reach the card's file: the call that made it
// answers the console's card error, so a program never takes a lost save
// for a good one.
bool storeFailed = false;

void storeFrame(const Card& c, uint32_t slot)
{
    sealFrame(frame(c, slot));
    if (cardSavePart(c.file, c.image, slot * CARD_FRAME_SIZE, CARD_FRAME_SIZE) != 0) storeFailed = true;
}

void setError(uint32_t error) { hleKernel.lastError = error; }

void fail(uint32_t error, uint32_t result = kFailure)
{
    setError(error);
    hleResult(result);
}

// The name matches the pattern: "?" takes one character (and, as on the
// console, the end of the name), "*" the rest.
bool nameMatches(std::string_view pattern, std::string_view name)
{
    for (size_t i = 0;; i++) {
        const char p = i < pattern.size() ? pattern[i] : '\0';
        const char c = i < name.size() ? name[i] : '\0';
        if (p == '*' || (p == '?' && c == '\0')) return true;
        if (p == '\0' || c == '\0') return p == c;
        if (p != '?' && p != c) return false;
    }
}

// The first block of the first live (or deleted) file with that name, or 0.
uint32_t findFile(const Card& c, std::string_view name, bool deleted = false)
{
    for (uint32_t slot = kFirstSlot; slot <= kLastSlot; slot++) {
        const uint8_t* f = frame(c, slot);
        if ((deleted ? isDeletedFirst(f) : isFirst(f)) && nameMatches(name, frameName(f))) return slot;
    }
    return 0;
}

// The blocks of a file from its first, following the links; a link out of
// the card or back into the chain ends it.
uint32_t chainOf(const Card& c, uint32_t first, uint32_t (&blocks)[kLastSlot])
{
    uint32_t n = 0;
    for (uint32_t slot = first; slot >= kFirstSlot && slot <= kLastSlot && n < kLastSlot;) {
        if (std::find(blocks, blocks + n, slot) != blocks + n) break;
        blocks[n++] = slot;
        const uint16_t next = memLoad16(frame(c, slot) + kNextOffset);
        if (next == kEndOfChain) break;
        slot = uint32_t(next) + 1;
    }
    return n;
}

// The length of a file as its first frame gives it, cut to its blocks.
uint32_t fileSize(const Card& c, uint32_t first)
{
    uint32_t blocks[kLastSlot];
    const uint32_t n = chainOf(c, first, blocks);
    return std::min(memLoad32(frame(c, first) + kSizeOffset), n * kBlockSize);
}

// Turns every block of a chain to another state, keeping the position
// (first, middle, last) in the low nibble.
void markChain(const Card& c, uint32_t first, uint8_t high)
{
    uint32_t blocks[kLastSlot];
    const uint32_t n = chainOf(c, first, blocks);
    for (uint32_t i = 0; i < n; i++) {
        uint8_t* f = frame(c, blocks[i]);
        f[0] = uint8_t(high | (f[0] & 0x0F));
        storeFrame(c, blocks[i]);
    }
}

// ---- card events --------------------------------------------------------

uint8_t* hardwareCardEvent() { return hleEventBlock(0, 0x11, 2); }
uint8_t* hardwareCardErrorEvent() { return hleEventBlock(0, 0x11, 15); }
uint8_t* softwareCardEvent() { return hleEventBlock(4, 1, 2); }

// False when a handler left the interrupt it ran in (ReturnFromExecption):
// the call then leaves the registers as they are.
bool deliver(uint8_t* block)
{
    hleDeliver(block);
    return !hleAbandoning();
}

bool deliverBoth() { return deliver(hardwareCardEvent()) && deliver(softwareCardEvent()); }

// ---- descriptors ------------------------------------------------------

FileDescriptor* openDescriptor(uint32_t n)
{
    if (n < kFirstDescriptor || n >= kDescriptors) return nullptr;
    FileDescriptor& d = hleKernel.files[n];
    return d.device != HLE_DEVICE_NONE ? &d : nullptr;
}

uint32_t freeDescriptor()
{
    for (uint32_t n = kFirstDescriptor; n < kDescriptors; n++)
        if (hleKernel.files[n].device == HLE_DEVICE_NONE) return n;
    return 0;
}

bool isCard(const FileDescriptor& d) { return d.device == HLE_DEVICE_CARD1 || d.device == HLE_DEVICE_CARD2; }
Card cardOf(const FileDescriptor& d) { return card(d.device == HLE_DEVICE_CARD1 ? 1 : 2); }

// ---- open -------------------------------------------------------------

// Takes the lowest free blocks for a new file of `count` blocks: the first
// gets the name and size, each links to the next.
bool createFile(const Card& c, std::string_view name, uint32_t count, uint32_t& first)
{
    uint32_t blocks[kLastSlot];
    uint32_t n = 0;
    for (uint32_t slot = kFirstSlot; slot <= kLastSlot && n < count; slot++)
        if (!inUse(frame(c, slot))) blocks[n++] = slot;
    if (n < count) return false;
    for (uint32_t i = 0; i < count; i++) {
        uint8_t* f = frame(c, blocks[i]);
        std::memset(f, 0, CARD_FRAME_SIZE);
        const uint8_t position = i == 0 ? CARD_BLOCK_FIRST : i + 1 == count ? CARD_BLOCK_LAST : CARD_BLOCK_MIDDLE;
        f[0] = CARD_BLOCK_IN_USE | position;
        memStore16(f + kNextOffset, i + 1 < count ? uint16_t(blocks[i + 1] - 1) : kEndOfChain);
        if (i == 0) {
            memStore32(f + kSizeOffset, count * kBlockSize);
            name.copy(reinterpret_cast<char*>(f + kNameOffset), name.size());
        }
        storeFrame(c, blocks[i]);
    }
    first = blocks[0];
    return true;
}

void openCardFile(int n, std::string_view path, uint32_t flags, uint32_t descriptor)
{
    const Card c = card(n);
    const std::string_view name = fileName(path);
    uint32_t first = findFile(c, name);
    if (flags & kCreate) {
        if (first) return fail(kFileExists);
        const uint32_t count = std::max<uint32_t>(flags >> 16, 1);
        storeFailed = false;
        if (!createFile(c, name, count, first)) return fail(kCardFull);
        if (storeFailed) return fail(kCardError);
        consolePrintf("openC %.*s\n", int(name.size()), name.data());
    } else {
        if (!first) return fail(kNoFile);
        consolePrintf("open %.*s\n", int(name.size()), name.data());
    }
    FileDescriptor& d = hleKernel.files[descriptor];
    d = FileDescriptor{};
    name.copy(d.name, std::min(name.size(), sizeof d.name - 1));
    d.device = n == 1 ? HLE_DEVICE_CARD1 : HLE_DEVICE_CARD2;
    d.mode = flags;
    d.slot = first;
    d.size = fileSize(c, first);
    hleResult(descriptor);
}

void fileOpen()
{
    const std::string path = guestText(hleReg(A0));
    const uint32_t flags = hleReg(A1);
    const uint32_t descriptor = freeDescriptor();
    if (!descriptor) return fail(kNoDescriptor);
    if (const int n = cardOfPath(path)) return openCardFile(n, path, flags, descriptor);
    FileDescriptor d{};
    if (!hleCdOpen(hleReg(A0), d)) {
        std::string inDisc;
        return fail(hleDiscPath(hleReg(A0), inDisc) ? kNoFile : kNoDevice);
    }
    d.mode = flags;
    hleKernel.files[descriptor] = d;
    hleResult(descriptor);
}

// ---- lseek, read, write, close ----------------------------------------

void fileSeek()
{
    FileDescriptor* d = openDescriptor(hleReg(A0));
    if (!d) return fail(kBadDescriptor);
    switch (hleReg(A2)) {
    case 0: d->offset = hleReg(A1); break;
    case 1: d->offset += hleReg(A1); break;
    default: return fail(kBadArgument);
    }
    hleResult(d->offset);
}

// Moves `length` bytes between guest memory and a card file from the
// descriptor's position on, block by block along the chain; the bytes
// moved. Writes reach the card's file.
uint32_t transferCard(FileDescriptor& d, uint32_t buffer, uint32_t length, bool write)
{
    const Card c = cardOf(d);
    uint32_t blocks[kLastSlot];
    const uint32_t n = chainOf(c, d.slot, blocks);
    length = std::min(length, d.size - d.offset);
    uint32_t done = 0;
    while (done < length) {
        const uint32_t at = d.offset + done;
        if (at / kBlockSize >= n) break;
        const uint32_t image = blocks[at / kBlockSize] * kBlockSize + at % kBlockSize;
        const uint32_t piece = std::min(kBlockSize - at % kBlockSize, length - done);
        uint8_t before[kBlockSize];
        if (write) std::memcpy(before, c.image + image, piece);
        const uint32_t moved = write ? hleCopyOut(c.image + image, buffer + done, piece)
                                     : hleCopyIn(buffer + done, c.image + image, piece);
        if (write && moved && cardSavePart(c.file, c.image, image, moved) != 0) {
            // The card keeps what its file holds; the write ends short.
            std::memcpy(c.image + image, before, moved);
            setError(kCardError);
            break;
        }
        done += moved;
        if (moved < piece) break;
    }
    d.offset += done;
    return done;
}

// Card transfers go in whole frames from a frame boundary inside the file.
bool validTransfer(const FileDescriptor& d, uint32_t length)
{
    return length != 0 && length % kTransferUnit == 0 && d.offset % kTransferUnit == 0 && d.offset < d.size;
}

void cardTransfer(uint32_t descriptor, FileDescriptor& d, bool write)
{
    const uint32_t length = hleReg(A2);
    if (write) consolePrintf("write %d: %x,%x\n", int(d.slot), d.offset, length);
    else consolePrintf("read %d: %x,%x (%.27s)\n", int(d.slot), d.offset, length, d.name);
    if (!validTransfer(d, length)) return fail(kBadArgument);
    const uint32_t moved = transferCard(d, hleReg(A1), length, write);
    hleChargeCycles(HLE_CARD_CYCLES_PER_FRAME * (moved / kTransferUnit));
    if (!deliver(hleEventBlock(0, descriptor, 2)) || !deliverBoth()) return;
    hleResult((d.mode & kAsync) ? 0 : moved);
}

void fileRead()
{
    const uint32_t descriptor = hleReg(A0);
    FileDescriptor* d = openDescriptor(descriptor);
    if (!d) return fail(kBadDescriptor);
    if (isCard(*d)) return cardTransfer(descriptor, *d, false);
    const uint32_t got = hleCdRead(*d, hleReg(A1), hleReg(A2));
    if (got == kFailure) setError(kBadArgument);
    hleResult(got);
}

// Descriptor 1: the bytes go to the console, a2 counting down.
void consoleWrite()
{
    const uint32_t address = hleReg(A1);
    const uint32_t n = std::min(hleReg(A2), hleRoom(address));
    hleChargeCycles(HLE_CHAR_CYCLES * n);
    const char* text = reinterpret_cast<const char*>(memPointer(address));
    uint32_t at = 0;
    while (at < n && messagesHaveConsole()) {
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
    if (descriptor == kConsoleDescriptor) return consoleWrite();
    FileDescriptor* d = openDescriptor(descriptor);
    if (!d) return fail(kBadDescriptor);
    if (isCard(*d)) return cardTransfer(descriptor, *d, true);
    hleResult(0);   // the disc is read-only
}

void fileClose()
{
    const uint32_t descriptor = hleReg(A0);
    FileDescriptor* d = openDescriptor(descriptor);
    if (!d) return fail(kBadDescriptor);
    *d = FileDescriptor{};
    hleResult(descriptor);
}

// ---- directory scan -----------------------------------------------------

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
        if (!isFirst(f)) continue;
        const std::string_view name = frameName(f);
        const bool match = nameMatches(wanted, name);
        if (match) {
            uint8_t* e = hleRecord(entry, kEntrySize);
            std::memset(e, 0, kEntrySize);
            name.copy(reinterpret_cast<char*>(e), name.size());
            memStore32(e + kEntryAttributes, state(f) & 0xF0);
            memStore32(e + kEntrySizeWord, fileSize(c, slot));
            memStore32(e + kEntryFirstSector, slot * (kBlockSize / CARD_FRAME_SIZE));
        }
        // The line shows the slot the scan goes on from and the entry as the
        // guest now holds it.
        const std::string line = std::to_string(hleKernel.scanNextSlot) + " : " +
                                 hleStringCopy(entry, kNameMax) + " = " + std::string(pattern) + " + " +
                                 std::string(name) + " (match=" + (match ? "1" : "0") + ")\n";
        if (messagesHaveConsole()) hleConsoleWrite(line.data(), line.size());
        if (match) return true;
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
    if (!n || !hleRecord(entry, kEntrySize)) return hleResult(0);
    hleResult(scan(card(n), entry) ? entry : 0);
}

void nextFile()
{
    const int n = cardOfPath(scanPattern());
    const uint32_t entry = hleReg(A0);
    if (!n || !hleRecord(entry, kEntrySize)) return hleResult(0);
    hleResult(scan(card(n), entry) ? entry : 0);
}

// ---- erase, undelete, rename, format --------------------------------

// Every block of the file is marked deleted (name, size and links stay, for
// undelete), with its checksum and the card's file kept right.
void deleteFile()
{
    const std::string path = guestText(hleReg(A0));
    const int n = cardOfPath(path);
    if (!n) return fail(kNoDevice, 0);
    const Card c = card(n);
    const uint32_t slot = findFile(c, fileName(path));
    if (!slot) return fail(kNoFile, 0);
    storeFailed = false;
    markChain(c, slot, CARD_BLOCK_FREE);
    const std::string_view name = frameName(frame(c, slot));
    consolePrintf("delete %.*s\n", int(name.size()), name.data());
    if (storeFailed) return fail(kCardError, 0);
    hleResult(1);
}

// B0 0x46: a deleted file comes back while its blocks are still free.
void undeleteFile()
{
    const std::string path = guestText(hleReg(A0));
    const int n = cardOfPath(path);
    if (!n) return fail(kNoDevice, 0);
    const Card c = card(n);
    const uint32_t slot = findFile(c, fileName(path), true);
    if (!slot) return fail(kNoFile, 0);
    if (findFile(c, frameName(frame(c, slot)))) return fail(kFileExists, 0);
    uint32_t blocks[kLastSlot];
    const uint32_t count = chainOf(c, slot, blocks);
    for (uint32_t i = 0; i < count; i++)
        if (inUse(frame(c, blocks[i]))) return fail(kNoFile, 0);
    storeFailed = false;
    markChain(c, slot, CARD_BLOCK_IN_USE);
    if (storeFailed) return fail(kCardError, 0);
    hleResult(1);
}

// B0 0x44
void renameFile()
{
    const std::string from = guestText(hleReg(A0)), to = guestText(hleReg(A1));
    const int n = cardOfPath(from);
    if (!n || !cardOfPath(to)) return fail(kNoDevice, 0);
    if (cardOfPath(to) != n) return fail(kCrossDevice, 0);
    const Card c = card(n);
    const std::string_view newName = fileName(to);
    if (findFile(c, newName)) return fail(kFileExists, 0);
    const uint32_t slot = findFile(c, fileName(from));
    if (!slot) return fail(kNoFile, 0);
    uint8_t* f = frame(c, slot);
    std::memset(f + kNameOffset, 0, kNameMax + 1);
    newName.copy(reinterpret_cast<char*>(f + kNameOffset), newName.size());
    storeFailed = false;
    storeFrame(c, slot);
    if (storeFailed) return fail(kCardError, 0);
    hleResult(1);
}

// B0 0x41: a blank card, written whole to its file.
void formatCard()
{
    const int n = cardOfPath(guestText(hleReg(A0)));
    if (!n) return fail(kNoDevice, 0);
    const Card c = card(n);
    std::vector<uint8_t> before(c.image, c.image + CARD_SIZE);
    cardFormatImage(c.image);
    if (cardSavePart(c.file, c.image, 0, CARD_SIZE) != 0) {
        std::memcpy(c.image, before.data(), CARD_SIZE);
        return fail(kCardError, 0);
    }
    hleResult(1);
}

void getErrno() { hleResult(hleKernel.lastError); }

void getError() { hleResult(openDescriptor(hleReg(A0)) ? hleKernel.lastError : kFailure); }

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
    if (sector >= CARD_FRAMES || !buffer) return hleResult(0);
    uint8_t* target = c.image + sector * CARD_FRAME_SIZE;
    uint8_t before[CARD_FRAME_SIZE];
    std::memcpy(before, target, CARD_FRAME_SIZE);
    std::memcpy(target, buffer, CARD_FRAME_SIZE);
    hleChargeCycles(HLE_CARD_CYCLES_PER_FRAME);
    // A frame the card's file cannot take ends with the card's error event
    // and the frame as it was.
    const bool saved = cardSavePart(c.file, c.image, sector * CARD_FRAME_SIZE, CARD_FRAME_SIZE) == 0;
    if (!saved) std::memcpy(target, before, CARD_FRAME_SIZE);
    if (!deliver(saved ? hardwareCardEvent() : hardwareCardErrorEvent())) return;
    hleResult(1);
}

void cardRead()
{
    const Card c = cardOfPort(hleReg(A0));
    const uint32_t sector = hleReg(A1);
    uint8_t* buffer = hleRecord(hleReg(A2), CARD_FRAME_SIZE);
    if (sector >= CARD_FRAMES || !buffer) return hleResult(0);
    std::memcpy(buffer, c.image + sector * CARD_FRAME_SIZE, CARD_FRAME_SIZE);
    hleChargeCycles(HLE_CARD_CYCLES_PER_FRAME);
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

// _card_status and _card_wait: the transfers above are done when they
// return, so the card is always ready.
void cardReady() { hleResult(1); }

constexpr HleCall kFileCalls[] = {
    {HLE_A0, 0x00, fileOpen},     {HLE_A0, 0x01, fileSeek},     {HLE_A0, 0x02, fileRead},
    {HLE_A0, 0x03, fileWrite},    {HLE_A0, 0x04, fileClose},    {HLE_A0, 0x54, hleReturnTo},
    {HLE_A0, 0x55, buInit},       {HLE_A0, 0x56, hleReturnTo},
    {HLE_A0, 0x70, buInit},       {HLE_A0, 0x71, hleReturnTo},  {HLE_A0, 0x72, hleReturnTo},
    {HLE_A0, 0xAB, cardInfo},     {HLE_A0, 0xAC, cardInfo},     {HLE_A0, 0xAD, hleReturnTo},
    {HLE_B0, 0x32, fileOpen},     {HLE_B0, 0x33, fileSeek},     {HLE_B0, 0x34, fileRead},
    {HLE_B0, 0x35, fileWrite},    {HLE_B0, 0x36, fileClose},    {HLE_B0, 0x41, formatCard},
    {HLE_B0, 0x42, firstFile},    {HLE_B0, 0x43, nextFile},     {HLE_B0, 0x44, renameFile},
    {HLE_B0, 0x45, deleteFile},   {HLE_B0, 0x46, undeleteFile}, {HLE_B0, 0x4A, initCard},
    {HLE_B0, 0x4B, startCard},    {HLE_B0, 0x4C, stopCard},     {HLE_B0, 0x4E, cardWrite},
    {HLE_B0, 0x4F, cardRead},     {HLE_B0, 0x50, hleReturnTo},  {HLE_B0, 0x54, getErrno},
    {HLE_B0, 0x55, getError},     {HLE_B0, 0x5C, cardReady},    {HLE_B0, 0x5D, cardReady},
};

}  // namespace

std::span<const HleCall> hleFileCalls() { return kFileCalls; }
