// Reads the PNG files the desktop writes (8-bit RGB, not interlaced).
#include "png_read.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads the whole file into memory, walks its chunks for the size and the packed pixels, unpacks
// these as one zlib stream and undoes the row filters into rgb. A failed check returns -1 at once,
// so width, height and rgb may already have changed by then.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Picks the neighbour closest to a + b - c. Ties go to a, then to b, the order PNG fixes. For 10,
// 20 and 15 the estimate is 15, the distances are 5, 5 and 0, and c is taken.
int paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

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
        // The loop condition keeps this subtraction from going below zero, and no sum with an
        // untrusted length can wrap.
        if (length > file.size() - at - 12) return -1;
        const char* type = file.data() + at + 4;
        const uint8_t* data = p + at + 8;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length != 13 || data[8] != 8 || data[9] != 2 || data[12] != 0) return -1;
            width = int(get32(data));
            height = int(get32(data + 4));
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // PNG may split the zlib stream between IDAT chunks at any byte, so the pieces are
            // joined before unpacking.
            packed.append(reinterpret_cast<const char*>(data), length);
        }
        at += 12 + length;
    }
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return -1;
    const size_t row = size_t(width) * 3;
    // Each row carries one filter byte in front: 2 x 2 pixels unpack to 2 * (6 + 1) = 14 bytes.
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
            // Three bytes back is the same colour of the pixel to the left. Neighbours outside the
            // picture count as 0.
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
