// The uncompressed contents of a gzip file, for tests that look inside
// save states.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Empty when the file cannot be opened.
std::vector<uint8_t> gzipContents(const std::string& path);
void gzipWrite(const std::string& path, const std::vector<uint8_t>& data);
