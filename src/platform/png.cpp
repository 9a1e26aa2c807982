#include "platform/png.h"

#include <zlib.h>

#include "platform/files.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size)
{
    put32(out, uint32_t(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    put32(out, uint32_t(crc32(0L, out.data() + start, uInt(size + 4))));
}

}  // namespace

std::vector<uint8_t> pngEncode(int width, int height, const uint8_t* rgb)
{
    std::vector<uint8_t> out;
    if (width <= 0 || height <= 0 || !rgb) return out;
    // Each row: filter byte 1 (difference to the pixel on the left).
    const size_t stride = size_t(width) * 3;
    std::vector<uint8_t> raw((stride + 1) * size_t(height));
    for (size_t y = 0; y < size_t(height); ++y) {
        uint8_t* row = &raw[(stride + 1) * y];
        const uint8_t* src = rgb + stride * y;
        row[0] = 1;
        for (size_t i = 0; i < stride; ++i) row[1 + i] = uint8_t(src[i] - (i >= 3 ? src[i - 3] : 0));
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK) return out;

    out.insert(out.end(), kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    put32(header, uint32_t(width));
    put32(header, uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});   // 8 bits, RGB, deflate, no interlace
    chunk(out, "IHDR", header.data(), header.size());
    chunk(out, "IDAT", packed.data(), packedSize);
    chunk(out, "IEND", nullptr, 0);
    return out;
}

int pngWrite(const char* path, int width, int height, const uint8_t* rgb)
{
    const std::vector<uint8_t> png = pngEncode(width, height, rgb);
    if (png.empty()) return -1;
    return fileWriteWhole(path, png.data(), png.size());
}
