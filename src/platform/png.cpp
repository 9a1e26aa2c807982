#include "platform/png.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void put32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void chunk(std::string& out, const char* type, const std::string& data)
{
    put32(out, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

int paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

int pngWrite(const char* path, int width, int height, const uint8_t* rgb)
{
    if (width <= 0 || height <= 0) return -1;
    const size_t row = size_t(width) * 3;
    std::string raw;
    raw.reserve((row + 1) * size_t(height));
    for (int y = 0; y < height; y++) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(rgb) + row * size_t(y), row);
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  uLong(raw.size()), 6) != Z_OK)
        return -1;
    packed.resize(packedSize);
    std::string out(reinterpret_cast<const char*>(kSignature), 8);
    std::string header;
    put32(header, uint32_t(width));
    put32(header, uint32_t(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", "");
    dirCreateForFile(path);
    return fileWriteWhole(path, out.data(), out.size());
}

int pngRead(const char* path, int& width, int& height, std::vector<uint8_t>& rgb)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    std::string file;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) file.append(buffer, n);
    std::fclose(f);
    const auto* p = reinterpret_cast<const uint8_t*>(file.data());
    if (file.size() < 8 || std::memcmp(p, kSignature, 8) != 0) return -1;
    std::string packed;
    width = height = 0;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = get32(p + at);
        if (length > file.size() - at - 12) return -1;
        const char* type = file.data() + at + 4;
        const uint8_t* data = p + at + 8;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length != 13 || data[8] != 8 || data[9] != 2 || data[12] != 0) return -1;
            width = int(get32(data));
            height = int(get32(data + 4));
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            packed.append(reinterpret_cast<const char*>(data), length);
        }
        at += 12 + length;
    }
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return -1;
    const size_t row = size_t(width) * 3;
    std::vector<uint8_t> raw((row + 1) * size_t(height));
    uLongf rawSize = uLongf(raw.size());
    if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())) != Z_OK ||
        rawSize != raw.size())
        return -1;
    rgb.assign(row * size_t(height), 0);
    for (int y = 0; y < height; y++) {
        const uint8_t filter = raw[(row + 1) * size_t(y)];
        const uint8_t* in = &raw[(row + 1) * size_t(y) + 1];
        uint8_t* out = &rgb[row * size_t(y)];
        const uint8_t* up = y > 0 ? out - row : nullptr;
        for (size_t x = 0; x < row; x++) {
            const int a = x >= 3 ? out[x - 3] : 0, b = up ? up[x] : 0, c = up && x >= 3 ? up[x - 3] : 0;
            int v = in[x];
            switch (filter) {
            case 0: break;
            case 1: v += a; break;
            case 2: v += b; break;
            case 3: v += (a + b) / 2; break;
            case 4: v += paeth(a, b, c); break;
            default: return -1;
            }
            out[x] = uint8_t(v);
        }
    }
    return 0;
}
