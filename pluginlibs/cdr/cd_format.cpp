/*
 * Builds raw 2352-byte CD sectors from user data and converts sector addresses to and from BCD
 * minute, second, frame triples. Each builder lays out sync, header and, where the format has one,
 * the sub-header in a RawSector; Mode 1 and the two Form builders then seal it with an EDC, and
 * Mode 1 and Form 1 add P and Q parity. The order of these steps matters, since the checksums
 * cover bytes written before them. The tables are worked out at compile time, so nothing has to be
 * set up before a call.
 */
#include "cd_format.h"

#include <algorithm>
#include <cstring>

namespace cd {

namespace {

constexpr std::array<uint8_t, 12> SYNC = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Entry i is the byte i sent through eight steps low bit first, so edc can take a whole byte per
// lookup.
constexpr std::array<uint32_t, 256> EDC_TABLE = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t v = i;
        for (int k = 0; k < 8; k++) v = (v >> 1) ^ ((v & 1) ? 0xD8018001u : 0);
        table[i] = v;
    }
    return table;
}();

// High bit first, unlike EDC_TABLE: the byte starts at bits 8-15, and what is shifted above bit 15
// is dropped by the cast to 16 bits.
constexpr std::array<uint16_t, 256> CRC16_TABLE = [] {
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t v = i << 8;
        for (int k = 0; k < 8; k++) v = (v << 1) ^ ((v & 0x8000) ? 0x1021 : 0);
        table[i] = uint16_t(v);
    }
    return table;
}();

// GF(2^8) with the field polynomial 0x11D and alpha = 2.
struct Galois {
    std::array<uint8_t, 512> exp{};
    std::array<int, 256> log{};
};

constexpr Galois GALOIS = [] {
    Galois g{};
    int v = 1;
    for (int i = 0; i < 255; i++) {
        g.exp[i] = uint8_t(v);
        // The powers repeat after 255, so the second copy lets gfMul and gfDiv index with a sum of
        // logs, at most 254 + 255 = 509, without a modulo.
        g.exp[i + 255] = uint8_t(v);
        g.log[v] = i;
        v <<= 1;
        if (v & 0x100) v ^= 0x11D;
    }
    return g;
}();

constexpr uint8_t gfMul(uint8_t a, uint8_t b)
{
    // Zero has no logarithm (log[0] is just left at 0), so it is handled apart. gfDiv does the
    // same for a, while its b must not be zero.
    return (a && b) ? GALOIS.exp[GALOIS.log[a] + GALOIS.log[b]] : 0;
}
constexpr uint8_t gfDiv(uint8_t a, uint8_t b) { return a ? GALOIS.exp[GALOIS.log[a] + 255 - GALOIS.log[b]] : 0; }
constexpr uint8_t gfAlphaPow(int n) { return GALOIS.exp[n % 255]; }

// The ECC area holds words 0..1169 from byte 0x00C on; a word has two
// independent byte planes.
constexpr int ECC_BASE = 0x00C;
uint8_t& eccByte(RawSector& raw, int word, int plane) { return raw[ECC_BASE + 2 * word + plane]; }

// Appends the two parity symbols of the vector words[0..count-1] (the data
// positions of one P column or Q diagonal) at p0Word and p1Word.
template <typename WordOf>
void parity(RawSector& raw, int count, WordOf wordOf, int p0Word, int p1Word)
{
    const int n = count + 2;
    for (int plane = 0; plane < 2; plane++) {
        uint8_t s0 = 0, s1 = 0;
        for (int i = 0; i < count; i++) {
            const uint8_t v = eccByte(raw, wordOf(i), plane);
            s0 ^= v;
            // The weights fall from alpha^(n-1) for the first word to alpha^2 for the last,
            // leaving alpha^1 for p0 and alpha^0 for p1.
            s1 ^= gfMul(gfAlphaPow(n - 1 - i), v);
        }
        // Both sums over the full vector must come out zero: s0 ^ p0 ^ p1 = 0 and s1 ^ 2*p0 ^ p1 =
        // 0. Adding them gives 3*p0 = s0 ^ s1, and p1 follows from the first.
        const uint8_t p0 = gfDiv(uint8_t(s0 ^ s1), 3);
        eccByte(raw, p0Word, plane) = p0;
        eccByte(raw, p1Word, plane) = uint8_t(s0 ^ p0);
    }
}

void computeEcc(RawSector& raw)
{
    for (int c = 0; c < 43; c++)
        parity(raw, 24, [c](int r) { return 43 * r + c; }, 1032 + c, 1032 + 43 + c);
    // Q runs over 1118 words, the 1032 of data plus the 86 of P parity, so P has to be finished
    // first. Diagonals wrap round: d = 1, k = 25 gives 1143 % 1118 = word 25.
    for (int d = 0; d < 26; d++)
        parity(raw, 43, [d](int k) { return (43 * d + 44 * k) % 1118; }, 1118 + d, 1118 + 26 + d);
}

void storeEdc(RawSector& raw, int from, int to)
{
    const uint32_t v = edc(raw.data() + from, size_t(to - from));
    // Low byte first. The four bytes go right behind the range they cover, at raw[to].
    for (int i = 0; i < 4; i++) raw[to + i] = uint8_t(v >> (8 * i));
}

void writeHeader(RawSector& raw, int32_t abs, uint8_t mode)
{
    std::copy(SYNC.begin(), SYNC.end(), raw.begin());
    bcdFromAbs(abs, raw.data() + 12);
    raw[15] = mode;
}

void writeSubHeader(RawSector& raw, SubHeader s)
{
    const uint8_t bytes[4] = {s.file, s.channel, s.submode, s.coding};
    std::memcpy(raw.data() + 0x10, bytes, 4);
    std::memcpy(raw.data() + 0x14, bytes, 4);
}

}  // namespace

bool absFromBcd(const uint8_t* time, int32_t& abs)
{
    // On any failure abs is left as it was.
    if (!bcdValid(time[0]) || !bcdValid(time[1]) || !bcdValid(time[2])) return false;
    const int second = fromBcd(time[1]);
    const int frame = fromBcd(time[2]);
    if (second >= 60 || frame >= FRAMES_PER_SECOND) return false;
    abs = absFromMsf(fromBcd(time[0]), second, frame);
    return true;
}

void bcdFromAbs(int32_t abs, uint8_t* time)
{
    // The clamp keeps the minute within two BCD digits. Sector 150 becomes 00 02 00.
    const Msf m = msfFromAbs(std::clamp<int32_t>(abs, 0, MAX_SECTORS - 1));
    time[0] = toBcd(m.minute);
    time[1] = toBcd(m.second);
    time[2] = toBcd(m.frame);
}

uint32_t edc(const uint8_t* data, size_t size)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < size; i++) crc = (crc >> 8) ^ EDC_TABLE[(crc ^ data[i]) & 0xFF];
    return crc;
}

uint16_t subQCrc(const uint8_t* q)
{
    uint16_t crc = 0;
    for (int i = 0; i < 10; i++) crc = uint16_t(crc << 8) ^ CRC16_TABLE[((crc >> 8) ^ q[i]) & 0xFF];
    return uint16_t(~crc);
}

void buildMode1(RawSector& raw, int32_t abs, const uint8_t* data)
{
    raw.fill(0);
    writeHeader(raw, abs, 0x01);
    std::memcpy(raw.data() + 0x10, data, DATA_SECTOR);
    // The EDC of Mode 1 covers sync and header as well, so writeHeader has to come before it.
    storeEdc(raw, 0x000, 0x810);
    computeEcc(raw);
}

void buildMode2Form1(RawSector& raw, int32_t abs, SubHeader subHeader, const uint8_t* data)
{
    raw.fill(0);
    writeSubHeader(raw, subHeader);
    std::memcpy(raw.data() + 0x18, data, DATA_SECTOR);
    storeEdc(raw, 0x010, 0x818);
    // Form 1 parity is computed with a zero header so that it survives a move.
    computeEcc(raw);
    writeHeader(raw, abs, 0x02);
}

void buildMode2Form2(RawSector& raw, int32_t abs, SubHeader subHeader, const uint8_t* data)
{
    raw.fill(0);
    writeHeader(raw, abs, 0x02);
    writeSubHeader(raw, subHeader);
    std::memcpy(raw.data() + 0x18, data, FORM2_DATA);
    storeEdc(raw, 0x010, 0x92C);
}

void buildMode2Raw(RawSector& raw, int32_t abs, const uint8_t* data)
{
    // No fill is needed: 16 bytes of sync and header plus 2336 of data cover the whole sector. Any
    // EDC or ECC is taken over from data as it stands.
    writeHeader(raw, abs, 0x02);
    std::memcpy(raw.data() + 0x10, data, MODE2_SECTOR);
}

void buildCooked(RawSector& raw, int32_t abs, uint8_t submode, const uint8_t* block)
{
    if (submode & SUBMODE_FORM2) {
        // The block has only 2048 of the 2324 bytes that buildMode2Form2 copies; the other 276 are
        // zeros from this buffer.
        std::array<uint8_t, FORM2_DATA> data{};
        std::memcpy(data.data(), block, DATA_SECTOR);
        buildMode2Form2(raw, abs, {0, 0, submode, 0}, data.data());
    } else {
        buildMode2Form1(raw, abs, {0, 0, submode, 0}, block);
    }
}

void convertMode1(RawSector& raw, int32_t abs)
{
    // The user data is copied out first because buildMode2Form1 clears raw before it reads data.
    std::array<uint8_t, DATA_SECTOR> data;
    std::memcpy(data.data(), raw.data() + 0x10, DATA_SECTOR);
    buildMode2Form1(raw, abs, {0, 0, SUBMODE_DATA, 0}, data.data());
}

}  // namespace cd
