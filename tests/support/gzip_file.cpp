/*
 * Reads or writes a whole gzip file in one call through zlib; a read error partway ends the loop
 * like end of file, keeping the bytes decoded so far.
 */
#include "gzip_file.h"

#include <zlib.h>

std::vector<uint8_t> gzipContents(const std::string& path)
{
    std::vector<uint8_t> data;
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return data;
    uint8_t buffer[65536];
    int n;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + n);
    gzclose(f);
    return data;
}

void gzipWrite(const std::string& path, const std::vector<uint8_t>& data)
{
    gzFile f = gzopen(path.c_str(), "wb");
    if (!f) return;
    gzwrite(f, data.data(), unsigned(data.size()));
    gzclose(f);
}
