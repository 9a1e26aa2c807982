// printf of the built-in BIOS: the console formatter's conversions, flags,
// widths and sizes, its arguments in a1-a3 and then on the caller's stack.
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

constexpr uint32_t kRamEnd = 0x1FFFFF;
// Widths and precisions beyond this only add padding nobody reads.
constexpr int kFieldMax = 4096;

// printf's arguments: word n at RAM offset (sp + 4n) & 0x1FFFFF, with a0-a3
// standing in the first four words for the time of the call.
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

// The text printed so far; it goes to the console in pieces of its buffer.
struct Output {
    char text[1024];
    size_t length = 0;
    uint32_t count = 0;   // characters printed in all, for %n

    void put(char c)
    {
        if (length == sizeof text) flush();
        text[length++] = c;
        count++;
    }
    void put(const char* s, size_t n)
    {
        for (size_t i = 0; i < n; i++) put(s[i]);
    }
    void pad(char c, int n)
    {
        for (int i = 0; i < n; i++) put(c);
    }
    void flush()
    {
        hleConsoleWrite(text, length);
        length = 0;
    }
};

struct Field {
    bool left = false, zero = false, plus = false, space = false, alternate = false;
    int width = 0;
    int precision = -1;
    char size = 0;   // 'h', 'l' or 0
};

void putPadded(Output& out, const Field& f, const char* prefix, const char* digits, size_t n)
{
    const size_t prefixLength = std::strlen(prefix);
    const size_t zeros = f.precision > int(n) ? size_t(f.precision) - n : 0;
    const int body = int(prefixLength + zeros + n);
    const int fill = std::max(0, f.width - body);
    const bool zeroFill = f.zero && !f.left && f.precision < 0;
    if (!f.left && !zeroFill) out.pad(' ', fill);
    out.put(prefix, prefixLength);
    if (zeroFill) out.pad('0', fill);
    out.pad('0', int(zeros));
    out.put(digits, n);
    if (f.left) out.pad(' ', fill);
}

void putNumber(Output& out, const Field& f, char conversion, uint32_t value)
{
    const bool isSigned = conversion == 'd' || conversion == 'i';
    const bool negative = isSigned && int32_t(value) < 0;
    uint32_t magnitude = negative ? 0u - value : value;
    const uint32_t base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
    const char* set = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[16];
    size_t n = 0;
    // A precision of 0 prints no digits for 0, as in C.
    if (magnitude != 0 || f.precision != 0) {
        do {
            digits[n++] = set[magnitude % base];
            magnitude /= base;
        } while (magnitude);
    }
    if (conversion == 'o' && f.alternate && (n == 0 || digits[n - 1] != '0')) digits[n++] = '0';
    std::reverse(digits, digits + n);
    const char* prefix = "";
    if (negative) prefix = "-";
    else if (isSigned && f.plus) prefix = "+";
    else if (isSigned && f.space) prefix = " ";
    else if (base == 16 && f.alternate && value != 0) prefix = conversion == 'X' ? "0X" : "0x";
    putPadded(out, f, prefix, digits, n);
}

void putText(Output& out, const Field& f, const char* text, size_t n)
{
    if (f.precision >= 0) n = std::min(n, size_t(f.precision));
    const int fill = std::max(0, f.width - int(n));
    if (!f.left) out.pad(' ', fill);
    out.put(text, n);
    if (f.left) out.pad(' ', fill);
}

// The console has no floating point: the word is taken as an unsigned
// number and printed in the host's form of the conversion.
void putFloat(Output& out, const Field& f, char conversion, uint32_t value)
{
    char hostFormat[32], text[2 * kFieldMax + 64];
    std::snprintf(hostFormat, sizeof hostFormat, "%%%s%s%s%s%s*.*%c", f.left ? "-" : "", f.zero ? "0" : "",
                  f.plus ? "+" : "", f.space ? " " : "", f.alternate ? "#" : "", conversion);
    const int n = std::snprintf(text, sizeof text, hostFormat, f.width, f.precision, double(value));
    if (n > 0) out.put(text, std::min(size_t(n), sizeof text - 1));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The formatter proper, over the guest's format string; `next` hands out the
// arguments in turn.
template <typename Next>
void format(Output& out, const HleString& fmt, Next next)
{
    auto at = [&](uint32_t i) { return i < fmt.length ? fmt.text[i] : '\0'; };
    for (uint32_t i = 0; i < fmt.length;) {
        const char c = fmt.text[i++];
        if (c != '%') {
            out.put(c);
            continue;
        }
        Field f;
        for (;; i++) {
            const char flag = at(i);
            if (flag == '-') f.left = true;
            else if (flag == '0') f.zero = true;
            else if (flag == '+') f.plus = true;
            else if (flag == ' ') f.space = true;
            else if (flag == '#') f.alternate = true;
            else break;
        }
        if (at(i) == '*') {
            const int32_t w = int32_t(next());
            if (w < 0) f.left = true;
            f.width = std::min(w < 0 ? -int64_t(w) : int64_t(w), int64_t(kFieldMax));
            i++;
        }
        while (isDigit(at(i))) f.width = std::min(f.width * 10 + (at(i++) - '0'), kFieldMax);
        if (at(i) == '.') {
            i++;
            f.precision = 0;
            if (at(i) == '*') {
                const int32_t p = int32_t(next());
                f.precision = p < 0 ? -1 : std::min(p, kFieldMax);
                i++;
            }
            while (isDigit(at(i))) f.precision = std::min(f.precision * 10 + (at(i++) - '0'), kFieldMax);
        }
        while (at(i) == 'h' || at(i) == 'l' || at(i) == 'L') {
            if (at(i) != 'L') f.size = at(i);
            i++;
        }
        if (i >= fmt.length) break;   // the format ends inside a conversion
        const char conversion = fmt.text[i++];
        switch (conversion) {
        case '%': out.put('%'); break;
        case 'D': case 'U': case 'O':
            // The upper-case letters are the 32-bit forms whatever the size.
            putNumber(out, f, conversion == 'D' ? 'd' : char(conversion + ('a' - 'A')), next());
            break;
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': {
            uint32_t v = next();
            // A 16-bit value is sign-extended, for the unsigned forms too.
            if (f.size == 'h') v = uint32_t(int32_t(int16_t(v)));
            putNumber(out, f, conversion, v);
            break;
        }
        case 'p': putNumber(out, f, 'x', next()); break;
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
            putFloat(out, f, conversion, next());
            break;
        case 'c': {
            const char ch = char(next());
            putText(out, Field{f.left, false, false, false, false, f.width, -1, 0}, &ch, 1);
            break;
        }
        case 's': {
            const HleString s = hleString(next());
            putText(out, f, s.text ? s.text : "", s.length);
            break;
        }
        case 'n': {
            const uint32_t address = next();
            if (f.size == 'h') {
                if (uint8_t* p = hleRecord(address, 2)) memStore16(p, uint16_t(out.count));
            } else {
                hleStoreWord(address, out.count);
            }
            break;
        }
        default: break;   // an unknown letter prints nothing and takes nothing
        }
    }
}

// Whether the format stores anything: then it is run even when nobody sees
// the text, so that the guest's memory does not depend on the console.
bool storesCount(const HleString& fmt) { return fmt.text && std::memchr(fmt.text, 'n', fmt.length); }

}  // namespace

void hlePrintf()
{
    const HleString fmt = hleString(cpuState.gpr[A0]);
    hleChargeCycles(HLE_PRINTF_CYCLES + HLE_PRINTF_CYCLES_PER_BYTE * fmt.length);
    if (!messagesHaveConsole() && !storesCount(fmt)) {
        hleReturnTo();
        return;
    }
    const uint32_t base = cpuState.gpr[SP] & kRamEnd;
    uint32_t saved[4];
    for (uint32_t i = 0; i < 4; i++) {
        saved[i] = ramWord(base + 4 * i);
        ramStoreWord(base + 4 * i, cpuState.gpr[A0 + i]);
    }
    Output out;
    uint32_t n = 1;
    format(out, fmt, [&] { return ramWord(base + 4 * n++); });
    for (uint32_t i = 0; i < 4; i++) ramStoreWord(base + 4 * i, saved[i]);
    out.flush();
    hleReturnTo();
}
