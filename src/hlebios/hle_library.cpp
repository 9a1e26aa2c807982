// The C-library calls of the built-in BIOS: strings, memory, conversions,
// random numbers, the heap and console output.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bus/memory.h"
#include "core/cpu.h"
#include "hlebios/hle.h"
#include "hlebios/hle_calls.h"
#include "hlebios/hle_guest.h"
#include "platform/messages.h"

namespace {

uint32_t& a0() { return cpuState.gpr[A0]; }
uint32_t& a1() { return cpuState.gpr[A1]; }
uint32_t& a2() { return cpuState.gpr[A2]; }

uint8_t byteAt(const HleString& s, uint32_t i) { return i < s.length ? uint8_t(s.text[i]) : 0; }

// Writes `length` bytes from guest `from` and a terminator at `to`, cut
// where the destination buffer ends; the areas may overlap.
void storeString(uint32_t to, uint32_t from, uint32_t length)
{
    const uint32_t room = hleRoom(to);
    const uint32_t copied = hleMove(to, from, length);
    if (copied == length && length < room) {
        memPointer(to)[length] = 0;
        memCodeStored(memPointer(to) + length, 1);
    }
}

// -1, 0 or 1 over at most `max` bytes of two strings (unsigned bytes); a
// string that runs off its buffer ends there.
uint32_t compareStrings(uint32_t a, uint32_t b, uint32_t max)
{
    const HleString x = hleString(a), y = hleString(b);
    for (uint32_t i = 0; i < max; i++) {
        const uint8_t cx = byteAt(x, i), cy = byteAt(y, i);
        if (cx != cy) return cx < cy ? 0xFFFFFFFF : 1;
        if (cx == 0) return 0;
    }
    return 0;
}

uint32_t compareBytes(uint32_t a, uint32_t b, uint32_t size)
{
    const uint32_t n = std::min({size, hleRoom(a), hleRoom(b)});
    if (n == 0) return 0;
    const int c = std::memcmp(memPointer(a), memPointer(b), n);
    return c < 0 ? 0xFFFFFFFF : c > 0 ? 1 : 0;
}

// Forward byte copy, as the console's routine does it.
void copyForward(uint32_t to, uint32_t from, uint32_t size)
{
    const uint32_t n = std::min({size, hleRoom(to), hleRoom(from)});
    uint8_t* d = memPointer(to);
    const uint8_t* s = memPointer(from);
    for (uint32_t i = 0; i < n; i++) d[i] = s[i];
    if (n) memCodeStored(d, n);
}

bool isSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The host atoi rules: leading white space, a sign, digits; wraps at 32 bits.
uint32_t parseDecimal(uint32_t address)
{
    const HleString s = hleString(address);
    uint32_t i = 0;
    while (isSpace(byteAt(s, i))) i++;
    const bool negative = byteAt(s, i) == '-';
    if (byteAt(s, i) == '-' || byteAt(s, i) == '+') i++;
    uint32_t value = 0;
    while (isDigit(byteAt(s, i))) value = value * 10 + (byteAt(s, i++) - '0');
    return negative ? 0u - value : value;
}

bool inSet(const HleString& set, uint8_t c) { return c && set.text && std::memchr(set.text, c, set.length); }

// Length of the leading run of a0 whose bytes are (or are not) in a1.
uint32_t spanOf(uint32_t address, uint32_t setAddress, bool inside)
{
    const HleString s = hleString(address), set = hleString(setAddress);
    uint32_t i = 0;
    while (i < s.length && inSet(set, uint8_t(s.text[i])) == inside) i++;
    return i;
}

// ---- abs, conversions -------------------------------------------------

void callAbs() { hleResult(int32_t(a0()) < 0 ? 0u - a0() : a0()); }
void callAtoi() { hleResult(parseDecimal(a0())); }

// ---- setjmp / longjmp: ra, sp, fp, s0-s7, gp --------------------------

constexpr GprIndex kJumpRegisters[12] = {RA, SP, FP, S0, S1, S2, S3, S4, S5, S6, S7, GP};

void callSetjmp()
{
    if (uint8_t* b = hleRecord(a0(), 48)) {
        for (uint32_t i = 0; i < 12; i++) memStore32(b + 4 * i, cpuState.gpr[kJumpRegisters[i]]);
    }
    hleResult(0);
}

void callLongjmp()
{
    if (const uint8_t* b = hleRecord(a0(), 48)) {
        for (uint32_t i = 0; i < 12; i++) cpuState.gpr[kJumpRegisters[i]] = memLoad32(b + 4 * i);
    }
    hleResult(a1());
}

// ---- strings ----------------------------------------------------------

void callStrcat()
{
    const HleString d = hleString(a0());
    if (d.terminated) storeString(a0() + d.length, a1(), hleString(a1()).length);
    hleResult(a0());
}

void callStrncat()
{
    const HleString d = hleString(a0());
    if (d.terminated) storeString(a0() + d.length, a1(), std::min(hleString(a1()).length, a2()));
    hleResult(a0());
}

void callStrcmp() { hleResult(compareStrings(a0(), a1(), 0xFFFFFFFF)); }
void callStrncmp() { hleResult(compareStrings(a0(), a1(), a2())); }

void callStrcpy()
{
    storeString(a0(), a1(), hleString(a1()).length);
    hleResult(a0());
}

void callStrncpy()
{
    const uint32_t n = std::min(hleString(a1()).length, a2());
    const uint32_t room = hleRoom(a0());
    if (hleMove(a0(), a1(), n) == n && n < room) hleFill(a0() + n, 0, std::min(a2() - n, room - n));
    hleResult(a0());
}

void callStrlen() { hleResult(hleString(a0()).length); }

// strchr and strrchr: the terminator counts as part of the string.
void findChar(bool last)
{
    const HleString s = hleString(a0());
    const uint8_t c = uint8_t(a1());
    if (!s.text) {
        hleResult(0);
        return;
    }
    if (c == 0) {
        hleResult(s.terminated ? a0() + s.length : 0);
        return;
    }
    const void* hit = last ? memrchr(s.text, c, s.length) : std::memchr(s.text, c, s.length);
    hleResult(hit ? a0() + uint32_t(static_cast<const char*>(hit) - s.text) : 0);
}

void callStrchr() { findChar(false); }
void callStrrchr() { findChar(true); }

void callStrpbrk()
{
    const HleString s = hleString(a0());
    const uint32_t i = spanOf(a0(), a1(), false);
    hleResult(i < s.length ? a0() + i : 0);
}

void callStrspn() { hleResult(spanOf(a0(), a1(), true)); }
void callStrcspn() { hleResult(spanOf(a0(), a1(), false)); }

// strtok: a0 = 0 continues after the previous token.
void callStrtok()
{
    const uint32_t start = a0() ? a0() : hleKernel.tokenNext;
    const HleString s = hleString(start);
    const HleString set = hleString(a1());
    uint32_t i = 0;
    while (i < s.length && inSet(set, uint8_t(s.text[i]))) i++;
    if (i >= s.length) {
        hleKernel.tokenNext = HLE_NO_ADDRESS;
        hleResult(0);
        return;
    }
    uint32_t end = i;
    while (end < s.length && !inSet(set, uint8_t(s.text[end]))) end++;
    if (end < s.length) {
        memPointer(start)[end] = 0;
        memCodeStored(memPointer(start) + end, 1);
        hleKernel.tokenNext = start + end + 1;
    } else {
        hleKernel.tokenNext = HLE_NO_ADDRESS;
    }
    hleResult(start + i);
}

void callStrstr()
{
    const HleString s = hleString(a0()), sub = hleString(a1());
    if (!s.text || !sub.text) {
        hleResult(0);
        return;
    }
    const std::string_view hay(s.text, s.length), needle(sub.text, sub.length);
    const size_t at = hay.find(needle);
    hleResult(at == std::string_view::npos ? 0 : a0() + uint32_t(at));
}

void callToupper() { hleResult(a0() >= 'a' && a0() <= 'z' ? a0() - 0x20 : a0()); }
void callTolower() { hleResult(a0() >= 'A' && a0() <= 'Z' ? a0() + 0x20 : a0()); }

// ---- memory -----------------------------------------------------------

void callBcopy()
{
    copyForward(a1(), a0(), a2());
    hleReturnTo();
}

void callBzero()
{
    hleFill(a0(), 0, a1());
    hleReturnTo();
}

void callBcmp() { hleResult(compareBytes(a0(), a1(), a2())); }

void callMemcpy()
{
    copyForward(a0(), a1(), a2());
    hleResult(a0());
}

void callMemset()
{
    hleFill(a0(), uint8_t(a1()), a2());
    hleResult(a0());
}

void callMemmove()
{
    hleMove(a0(), a1(), a2());
    hleResult(a0());
}

void callMemchr()
{
    const uint32_t n = std::min(a2(), hleRoom(a0()));
    const uint8_t* p = memPointer(a0());
    const void* hit = n ? std::memchr(p, uint8_t(a1()), n) : nullptr;
    hleResult(hit ? a0() + uint32_t(static_cast<const uint8_t*>(hit) - p) : 0);
}

// ---- random numbers ---------------------------------------------------

// The classic C library generator: r in 0-32767. rand answers r, or 1 for 0.
void callRand()
{
    hleKernel.randSeed = hleKernel.randSeed * 1103515245 + 12345;
    const uint32_t r = (hleKernel.randSeed >> 16) & 0x7FFF;
    hleResult(r ? r : 1);
}

void callSrand()
{
    hleKernel.randSeed = a0();
    hleReturnTo();
}

// ---- heap -------------------------------------------------------------

// Chunk header: status (0 free, 1 used), size, next header, previous
// header; links are guest addresses, 0 ends the list.
constexpr uint32_t kHeader = 16;
constexpr uint32_t kRamEnd = 0x1FFFFF;
// A walk longer than RAM holds headers went round a loop the guest made.
constexpr uint32_t kMaxChunks = RAM_SIZE / kHeader + 1;

// Host bytes of a chunk header, only when it lies in RAM.
uint8_t* chunkHeader(uint32_t address)
{
    uint8_t* p = hleRecord(address, kHeader);
    return p && p >= ram && p < ram + RAM_SIZE ? p : nullptr;
}

void storeHeader(uint8_t* h, uint32_t status, uint32_t size, uint32_t next, uint32_t previous)
{
    memStore32(h, status);
    memStore32(h + 4, size);
    memStore32(h + 8, next);
    memStore32(h + 12, previous);
}

void callInitHeap()
{
    const uint32_t offset = a0() & kRamEnd;
    uint32_t size = a1();
    if (uint64_t(offset) + a1() > kRamEnd) size = 0x1FFFFC - offset;
    uint8_t* h = chunkHeader(a0());
    if (h) storeHeader(h, 0, size, 0, 0);
    hleKernel.heapStart = h ? a0() : HLE_NO_ADDRESS;
    consolePrintf("InitHeap %lx,%lx : %lx\n", static_cast<unsigned long>(a0()), static_cast<unsigned long>(a1()),
                  static_cast<unsigned long>(size));
    hleReturnTo();
}

// Takes the last chunk of the list when it is free and large enough; the
// rest of it becomes a free chunk right after the allocated bytes (4-byte
// aligned), when there is room for its header.
void callMalloc()
{
    const uint32_t want = a0();
    uint32_t address = hleKernel.heapStart;
    for (uint32_t steps = 0; steps < kMaxChunks; steps++) {
        uint8_t* c = chunkHeader(address);
        if (!c) break;
        const uint32_t status = memLoad32(c), size = memLoad32(c + 4), next = memLoad32(c + 8);
        if (next != 0) {
            address = next;
            continue;
        }
        if (status != 0 || size < want) break;
        const uint64_t used = (uint64_t(want) + 3) & ~uint64_t(3);
        const uint32_t rest = address + kHeader + uint32_t(used);
        uint8_t* r = uint64_t(size) >= used + kHeader ? chunkHeader(rest) : nullptr;
        if (r && r == c + kHeader + used) {
            storeHeader(r, 0, uint32_t(size - used - kHeader), 0, address);
            memStore32(c + 8, rest);
        }
        memStore32(c, 1);
        memStore32(c + 4, want);
        hleResult(0x80000000 | (uint32_t(c - ram) + kHeader));
        return;
    }
    hleResult(0);
}

// ---- console ----------------------------------------------------------

void callGetchar()
{
    const int c = std::getchar();
    hleResult(c == EOF ? 0xFFFFFFFF : uint32_t(c));
}

// printf's arguments: word n at RAM offset (sp + 4n) & 0x1FFFFF, with a0-a3
// stored in the first four words for the time of the call.
uint32_t ramWord(uint32_t offset)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; i++) v |= uint32_t(ram[(offset + i) & kRamEnd]) << (8 * i);
    return v;
}

void ramStoreWord(uint32_t offset, uint32_t value)
{
    for (uint32_t i = 0; i < 4; i++) ram[(offset + i) & kRamEnd] = uint8_t(value >> (8 * i));
}

constexpr size_t kOutputSize = 1024;
// Widths and precisions beyond this change nothing of what fits the output.
constexpr int kFieldMax = 1100;

struct Output {
    char text[kOutputSize];
    size_t length = 0;

    void put(const char* s, size_t n)
    {
        n = std::min(n, kOutputSize - 1 - length);
        std::memcpy(text + length, s, n);
        length += n;
    }
};

// The gathered field: "%" followed by '.', 'l' and digits.
struct FieldSpec {
    bool zero = false;
    int width = -1;
    int precision = -1;
};

FieldSpec parseSpec(const char* s, size_t n)
{
    FieldSpec fieldSpec;
    size_t i = 0;
    while (i < n && s[i] == '0') {
        fieldSpec.zero = true;
        i++;
    }
    int* field = &fieldSpec.width;
    for (; i < n; i++) {
        if (s[i] == 'l') continue;
        if (s[i] == '.') {
            field = &fieldSpec.precision;
            if (*field < 0) *field = 0;
            continue;
        }
        if (*field < 0) *field = 0;
        *field = std::min(*field * 10 + (s[i] - '0'), kFieldMax);
    }
    return fieldSpec;
}

// A host format for one conversion, from the gathered field.
struct HostFormat {
    char text[40];
    const char* c_str() const { return text; }
};

HostFormat hostFormat(const FieldSpec& fieldSpec, bool zeroAllowed, char conversion)
{
    char width[16] = "", precision[16] = "";
    if (fieldSpec.width >= 0) std::snprintf(width, sizeof width, "%d", fieldSpec.width);
    if (fieldSpec.precision >= 0) std::snprintf(precision, sizeof precision, ".%d", fieldSpec.precision);
    HostFormat f;
    std::snprintf(f.text, sizeof f.text, "%%%s%s%s%c", fieldSpec.zero && zeroAllowed ? "0" : "", width, precision,
                  conversion);
    return f;
}

// One conversion into the output; false when it used no argument.
bool convert(Output& out, char conversion, const FieldSpec& fieldSpec, uint32_t argument)
{
    char tmp[2 * kFieldMax + 64];
    int n = 0;
    switch (conversion) {
    case 'd': case 'i': case 'D':
        n = std::snprintf(tmp, sizeof tmp, hostFormat(fieldSpec, true, 'd').c_str(), int32_t(argument));
        break;
    case 'o': case 'O':
        n = std::snprintf(tmp, sizeof tmp, hostFormat(fieldSpec, true, 'o').c_str(), argument);
        break;
    case 'x': case 'X':
        n = std::snprintf(tmp, sizeof tmp, hostFormat(fieldSpec, true, conversion).c_str(), argument);
        break;
    case 'p': {
        // Eight hex digits, as the 32-bit host formatter prints a pointer.
        FieldSpec p = fieldSpec;
        if (p.precision < 0) p.precision = 8;
        n = std::snprintf(tmp, sizeof tmp, hostFormat(p, true, 'X').c_str(), argument);
        break;
    }
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        n = std::snprintf(tmp, sizeof tmp, hostFormat(fieldSpec, true, conversion).c_str(), double(argument));
        break;
    case 'c':
        n = std::snprintf(tmp, sizeof tmp, hostFormat({false, fieldSpec.width, -1}, false, 'c').c_str(),
                          int(uint8_t(argument)));
        break;
    case 's': {
        const HleString s = hleString(argument);
        const char* text = s.text ? s.text : "(null)";
        const int length = s.text ? int(std::min<uint32_t>(s.length, kFieldMax)) : 6;
        const int shown = fieldSpec.precision >= 0 ? std::min(fieldSpec.precision, length) : length;
        n = std::snprintf(tmp, sizeof tmp, "%*.*s", std::max(fieldSpec.width, 0), shown, text);
        break;
    }
    default: return false;
    }
    if (n > 0) out.put(tmp, std::min(size_t(n), sizeof tmp - 1));
    return true;
}

bool isSpecChar(char c) { return c == '.' || c == 'l' || isDigit(uint8_t(c)); }

}  // namespace

void hleConsoleWrite(const char* text, size_t length)
{
    constexpr size_t kChunk = 256;
    for (size_t at = 0; at < length; at += kChunk)
        consolePrintf("%.*s", int(std::min(kChunk, length - at)), text + at);
}

void hlePuts()
{
    const HleString s = hleString(a0());
    if (s.text) hleConsoleWrite(s.text, s.length);
    hleReturnTo();
}

void hlePutchar()
{
    consolePrintf("%c", int(uint8_t(a0())));
    hleReturnTo();
}

void hlePrintf()
{
    const uint32_t base = cpuState.gpr[SP] & kRamEnd;
    uint32_t saved[4];
    for (uint32_t i = 0; i < 4; i++) {
        saved[i] = ramWord(base + 4 * i);
        ramStoreWord(base + 4 * i, cpuState.gpr[A0 + i]);
    }

    const HleString format = hleString(a0());
    Output out;
    uint32_t n = 1;
    for (uint32_t i = 0; i < format.length;) {
        const char c = format.text[i++];
        if (c != '%') {
            out.put(&c, 1);
            continue;
        }
        const uint32_t specStart = i;
        while (i < format.length && isSpecChar(format.text[i])) i++;
        if (i >= format.length) break;   // the format ends inside a conversion
        const char conversion = format.text[i++];
        if (conversion == '%') {
            out.put("%", 1);
            continue;
        }
        const FieldSpec fieldSpec = parseSpec(format.text + specStart, i - 1 - specStart);
        if (convert(out, conversion, fieldSpec, ramWord(base + 4 * n))) n++;
    }

    for (uint32_t i = 0; i < 4; i++) ramStoreWord(base + 4 * i, saved[i]);
    hleConsoleWrite(out.text, strnlen(out.text, out.length));
    hleReturnTo();
}

namespace {

constexpr HleCall kLibraryCalls[] = {
    {HLE_A0, 0x0E, callAbs},     {HLE_A0, 0x0F, callAbs},     {HLE_A0, 0x10, callAtoi},
    {HLE_A0, 0x11, callAtoi},    {HLE_A0, 0x13, callSetjmp},  {HLE_A0, 0x14, callLongjmp},
    {HLE_A0, 0x15, callStrcat},  {HLE_A0, 0x16, callStrncat}, {HLE_A0, 0x17, callStrcmp},
    {HLE_A0, 0x18, callStrncmp}, {HLE_A0, 0x19, callStrcpy},  {HLE_A0, 0x1A, callStrncpy},
    {HLE_A0, 0x1B, callStrlen},  {HLE_A0, 0x1C, callStrchr},  {HLE_A0, 0x1D, callStrrchr},
    {HLE_A0, 0x1E, callStrchr},  {HLE_A0, 0x1F, callStrrchr}, {HLE_A0, 0x20, callStrpbrk},
    {HLE_A0, 0x21, callStrspn},  {HLE_A0, 0x22, callStrcspn}, {HLE_A0, 0x23, callStrtok},
    {HLE_A0, 0x24, callStrstr},  {HLE_A0, 0x25, callToupper}, {HLE_A0, 0x26, callTolower},
    {HLE_A0, 0x27, callBcopy},   {HLE_A0, 0x28, callBzero},   {HLE_A0, 0x29, callBcmp},
    {HLE_A0, 0x2A, callMemcpy},  {HLE_A0, 0x2B, callMemset},  {HLE_A0, 0x2C, callMemmove},
    {HLE_A0, 0x2D, callBcmp},    {HLE_A0, 0x2E, callMemchr},  {HLE_A0, 0x2F, callRand},
    {HLE_A0, 0x30, callSrand},   {HLE_A0, 0x33, callMalloc},  {HLE_A0, 0x39, callInitHeap},
    {HLE_A0, 0x3B, callGetchar}, {HLE_A0, 0x3C, hlePutchar},  {HLE_A0, 0x3E, hlePuts},
    {HLE_A0, 0x3F, hlePrintf},   {HLE_B0, 0x3C, callGetchar}, {HLE_B0, 0x3D, hlePutchar},
    {HLE_B0, 0x3F, hlePuts},
};

}  // namespace

std::span<const HleCall> hleLibraryCalls() { return kLibraryCalls; }
