// The C-library calls of the built-in BIOS: strings, memory, conversions,
// random numbers, the heap and console output.
#include <algorithm>
#include <cstring>
#include <vector>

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
    if (copied == length && length < room) memPointer(to)[length] = 0;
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

uint32_t digitValue(uint8_t c)
{
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 9999999;   // what the console answers for anything else
}

// strtol's rules: white space, a sign, "0x" for base 16 (or base 0, where a
// leading 0 means octal), digits of the base; bases outside 2-36 are 10.
// No overflow check: the value wraps. Returns the value and where it ended.
uint32_t parseNumber(uint32_t address, uint32_t base, uint32_t& end)
{
    const HleString s = hleString(address);
    uint32_t i = 0;
    while (isSpace(byteAt(s, i))) i++;
    const bool negative = byteAt(s, i) == '-';
    if (byteAt(s, i) == '-' || byteAt(s, i) == '+') i++;
    if (base != 0 && (base < 2 || base > 36)) base = 10;
    const bool hexPrefix = byteAt(s, i) == '0' && (byteAt(s, i + 1) | 0x20) == 'x' && digitValue(byteAt(s, i + 2)) < 16;
    if ((base == 0 || base == 16) && hexPrefix) {
        base = 16;
        i += 2;
    } else if (base == 0) {
        base = byteAt(s, i) == '0' ? 8 : 10;
    }
    const uint32_t start = i;
    uint32_t value = 0;
    while (digitValue(byteAt(s, i)) < base) value = value * base + digitValue(byteAt(s, i++));
    end = address + (i == start ? 0 : i);
    return negative ? 0u - value : value;
}

// A0 0x0C, 0x0D
void callStrtol()
{
    uint32_t end;
    const uint32_t value = parseNumber(a0(), a2(), end);
    if (a1()) hleStoreWord(a1(), end);
    hleResult(value);
}

// A0 0x12: the value to [a1], the end as the result.
void callAtob()
{
    uint32_t end;
    hleStoreWord(a1(), parseNumber(a0(), 10, end));
    hleResult(end);
}

// A0 0x0A
void callTodigit() { hleResult(digitValue(uint8_t(a0()))); }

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

// ---- sorting and searching with the guest's comparison ----------------

// Runs the guest's comparison on two elements; false when the program was
// stopped or its routine left the call.
bool compareGuest(uint32_t compare, uint32_t x, uint32_t y, int32_t& result)
{
    const uint32_t ra = cpuState.gpr[RA];
    cpuState.gpr[A0] = x;
    cpuState.gpr[A1] = y;
    hleRunGuestRoutine(compare);
    if (hleAbandoning() || cpuShouldStop()) return false;
    result = int32_t(cpuState.gpr[V0]);
    cpuState.gpr[RA] = ra;
    return true;
}

// An array of n elements of `width` bytes that lies in guest memory.
bool arrayFits(uint32_t base, uint32_t n, uint32_t width)
{
    return width != 0 && uint64_t(n) * width <= hleRoom(base);
}

// A0 0x31: an insertion sort in place, which stays inside the array whatever
// the comparison answers.
void callQsort()
{
    const uint32_t base = a0(), n = a1(), width = a2(), compare = cpuState.gpr[A3];
    if (!arrayFits(base, n, width)) return hleReturnTo();
    std::vector<uint8_t> held(width);
    for (uint32_t i = 1; i < n; i++) {
        for (uint32_t j = i; j > 0; j--) {
            const uint32_t left = base + (j - 1) * width, right = base + j * width;
            int32_t order;
            if (!compareGuest(compare, left, right, order)) return;
            if (order <= 0) break;
            uint8_t* l = memPointer(left);
            uint8_t* r = memPointer(right);
            std::memcpy(held.data(), l, width);
            std::memmove(l, r, width);
            std::memcpy(r, held.data(), width);
        }
    }
    hleReturnTo();
}

// The fifth argument, on the caller's stack.
uint32_t stackArgument() { return hleWord(cpuState.gpr[SP] + 16); }

// A0 0x35, 0x36: the element equal to the key, or 0.
void search(bool binary)
{
    const uint32_t key = a0(), base = a1(), n = a2(), width = cpuState.gpr[A3], compare = stackArgument();
    if (!arrayFits(base, n, width)) return hleResult(0);
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t at = binary ? lo + (hi - lo) / 2 : lo;
        int32_t order;
        if (!compareGuest(compare, key, base + at * width, order)) return;
        if (order == 0) return hleResult(base + at * width);
        if (binary && order < 0) hi = at;
        else lo = at + 1;
    }
    hleResult(0);
}

void callLsearch() { search(false); }
void callBsearch() { search(true); }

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

// ---- console ----------------------------------------------------------

// The console's standard input is its dummy terminal, which never has a
// character: getchar answers the end of input at once and gets an empty line.
void callGetchar() { hleResult(0xFFFFFFFF); }

void callGets()
{
    hleFill(a0(), 0, 1);
    hleResult(a0());
}

// getc(fd) and putc(c, fd) on the terminal: nothing to read, and the
// character to the console on descriptor 1.
void callGetc() { hleResult(0xFFFFFFFF); }

void callPutc()
{
    if (a1() != 1) return hleResult(0xFFFFFFFF);
    hleChargeCycles(HLE_CHAR_CYCLES);
    consolePrintf("%c", int(uint8_t(a0())));
    hleResult(1);
}

// The dummy terminal is no terminal.
void callIsatty() { hleResult(0); }


}  // namespace

void hleConsoleWrite(const char* text, size_t length)
{
    constexpr size_t kChunk = 256;
    for (size_t at = 0; at < length; at += kChunk)
        consolePrintf("%.*s", int(std::min(kChunk, length - at)), text + at);
}

void hlePuts()
{
    // The console's puts prints a null pointer as a word.
    const HleString s = a0() ? hleString(a0()) : HleString{"<NULL>", 6, true};
    hleChargeCycles(HLE_CHAR_CYCLES * s.length);
    if (s.text && messagesHaveConsole()) hleConsoleWrite(s.text, s.length);
    hleReturnTo();
}

void hlePutchar()
{
    hleChargeCycles(HLE_CHAR_CYCLES);
    consolePrintf("%c", int(uint8_t(a0())));
    hleReturnTo();
}

namespace {

constexpr HleCall kLibraryCalls[] = {
    {HLE_A0, 0x07, callIsatty},  {HLE_A0, 0x08, callGetc},    {HLE_A0, 0x09, callPutc},
    {HLE_A0, 0x0A, callTodigit}, {HLE_A0, 0x0C, callStrtol},  {HLE_A0, 0x0D, callStrtol},
    {HLE_A0, 0x12, callAtob},    {HLE_A0, 0x31, callQsort},   {HLE_A0, 0x35, callLsearch},
    {HLE_A0, 0x36, callBsearch}, {HLE_B0, 0x39, callIsatty},  {HLE_B0, 0x3A, callGetc},
    {HLE_B0, 0x3B, callPutc},    {HLE_A0, 0x0E, callAbs},     {HLE_A0, 0x0F, callAbs},     {HLE_A0, 0x10, callAtoi},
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
    {HLE_A0, 0x30, callSrand},   {HLE_A0, 0x3B, callGetchar}, {HLE_A0, 0x3C, hlePutchar},
    {HLE_A0, 0x3D, callGets},    {HLE_A0, 0x3E, hlePuts},     {HLE_A0, 0x3F, hlePrintf},
    {HLE_B0, 0x3C, callGetchar}, {HLE_B0, 0x3D, hlePutchar},  {HLE_B0, 0x3E, callGets},
    {HLE_B0, 0x3F, hlePuts},
};

}  // namespace

std::span<const HleCall> hleLibraryCalls() { return kLibraryCalls; }
