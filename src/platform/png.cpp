/*
 * Builds a PNG in memory and writes it in one go: pngWrite puts a filter byte before each row,
 * deflates the result with zlib and wraps it in chunks behind the signature.
 */
#include "platform/png.h"

#include <zlib.h>

#include <cstdio>
#include <string>

#include "platform/files.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void put32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

// The length field counts the data alone, while the CRC covers the type and the data.
void chunk(std::string& out, const char* type, const std::string& data)
{
    put32(out, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

}  // namespace

int pngWrite(const char* path, int width, int height, const uint8_t* rgb)
{
    if (width <= 0 || height <= 0) return -1;
    const size_t row = size_t(width) * 3;
    std::string raw;
    raw.reserve((row + 1) * size_t(height));
    for (int y = 0; y < height; y++) {
        // Filter type 0 leaves the row as it is. A 2x2 picture gives 2 * (1 + 6) = 14 raw bytes.
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(rgb) + row * size_t(y), row);
    }
    // Goes in as the buffer's capacity and comes back as the packed length.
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
    // The explicit length keeps the zero bytes, which would otherwise end the string.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", "");
    dirCreateForFile(path);
    return fileWriteWhole(path, out.data(), out.size());
}
