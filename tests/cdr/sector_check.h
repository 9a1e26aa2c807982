// Independent checks of raw sectors: the EDC computed bit by bit and the
// two parity equations of every P column and Q diagonal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cd_format.h"

// GF(2^8) over 0x11D by shifts, independent of the tables under test.
inline uint8_t gfMul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = uint8_t(a << 1) ^ ((a & 0x80) ? 0x1D : 0);
        b >>= 1;
    }
    return r;
}

inline uint8_t alphaPow(int n)
{
    uint8_t r = 1;
    while (n-- > 0) r = gfMul(r, 2);
    return r;
}

// Both check equations over a vector whose last two symbols are parity.
inline bool codeword(const std::vector<uint8_t>& v)
{
    uint8_t s0 = 0, s1 = 0;
    const int n = int(v.size());
    for (int i = 0; i < n; i++) {
        s0 ^= v[i];
        s1 ^= gfMul(alphaPow(n - 1 - i), v[i]);
    }
    return s0 == 0 && s1 == 0;
}

// Counts the P columns and Q diagonals (both planes) that are not codewords.
inline int badParityVectors(const cd::RawSector& raw)
{
    auto byte = [&](int word, int plane) { return raw[0x00C + 2 * word + plane]; };
    int bad = 0;
    for (int plane = 0; plane < 2; plane++) {
        for (int c = 0; c < 43; c++) {
            std::vector<uint8_t> v;
            for (int r = 0; r < 24; r++) v.push_back(byte(43 * r + c, plane));
            v.push_back(byte(1032 + c, plane));
            v.push_back(byte(1032 + 43 + c, plane));
            bad += !codeword(v);
        }
        for (int d = 0; d < 26; d++) {
            std::vector<uint8_t> v;
            for (int k = 0; k < 43; k++) v.push_back(byte((43 * d + 44 * k) % 1118, plane));
            v.push_back(byte(1118 + d, plane));
            v.push_back(byte(1118 + 26 + d, plane));
            bad += !codeword(v);
        }
    }
    return bad;
}

inline uint32_t serialEdc(const uint8_t* p, size_t n)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++) crc = (crc & 1) ? (crc >> 1) ^ 0xD8018001u : crc >> 1;
    }
    return crc;
}


// CRC-16 of Q bytes 0-9, bit by bit.
inline uint16_t serialQCrc(const uint8_t* q)
{
    uint16_t crc = 0;
    for (int i = 0; i < 10; i++) {
        crc ^= uint16_t(q[i] << 8);
        for (int k = 0; k < 8; k++) crc = (crc & 0x8000) ? uint16_t(crc << 1) ^ 0x1021 : uint16_t(crc << 1);
    }
    return uint16_t(~crc);
}

inline uint32_t readLe32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Whether a 2340-byte view of a Mode 2 sector has a correct EDC and, for
// Form 1, correct parity.
inline bool mode2SectorValid(const std::vector<uint8_t>& view)
{
    if (view.size() != 2340) return false;
    cd::RawSector raw{};
    std::copy(view.begin(), view.end(), raw.begin() + 12);
    if (raw[18] & 0x20) return readLe32(raw.data() + 0x92C) == serialEdc(raw.data() + 0x10, 0x91C);
    if (readLe32(raw.data() + 0x818) != serialEdc(raw.data() + 0x10, 0x808)) return false;
    std::fill(raw.begin() + 12, raw.begin() + 16, 0);
    return badParityVectors(raw) == 0;
}
