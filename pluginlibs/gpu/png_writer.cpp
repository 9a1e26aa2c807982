/*
 * Builds a PNG in memory and hands it to the file layer in one piece. Rows are filtered and
 * compressed before anything is appended to the result, so a failure leaves it empty, which the
 * writing function reports as -1.
 */
#include "png_writer.h"

#include <zlib.h>

#include "platform/files.h"

namespace kivo::gpu {
namespace {

// Most significant byte first, as PNG stores its integers: 320 becomes 00 00 01 40.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size)
{
    put32(out, static_cast<uint32_t>(size));
    // Taken after the length is written, because the CRC covers the type and data but not the
    // length.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(size + 4));
    put32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::vector<uint8_t> encodePng(const Picture& picture)
{
    std::vector<uint8_t> out;
    if (picture.width <= 0 || picture.height <= 0) return out;
    // Each row: filter byte 1 (difference to the pixel on the left).
    const size_t stride = static_cast<size_t>(picture.width) * 3;
    std::vector<uint8_t> raw((stride + 1) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* row = &raw[(stride + 1) * y];
        const uint8_t* src = picture.pixel(0, y);
        row[0] = 1;
        // The first pixel has no left neighbour and is stored as it is. Differences wrap modulo
        // 256, which decoding undoes: 10 after 250 is stored as 16.
        for (size_t i = 0; i < stride; ++i) row[1 + i] = static_cast<uint8_t>(src[i] - (i >= 3 ? src[i - 3] : 0));
    }
    // The worst-case size goes in and compress2 replaces it with the real one, so IDAT takes
    // packedSize, not packed.size().
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return out;

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), signature, signature + 8);
    std::vector<uint8_t> header;
    put32(header, static_cast<uint32_t>(picture.width));
    put32(header, static_cast<uint32_t>(picture.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});   // 8 bits, RGB, deflate, no interlace
    chunk(out, "IHDR", header.data(), header.size());
    chunk(out, "IDAT", packed.data(), packedSize);
    chunk(out, "IEND", nullptr, 0);
    return out;
}

int writePng(const std::string& path, const Picture& picture)
{
    const std::vector<uint8_t> png = encodePng(picture);
    if (png.empty()) return -1;
    return fileWriteWhole(path.c_str(), png.data(), png.size());
}

}  // namespace kivo::gpu
