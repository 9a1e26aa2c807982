// Small image files made of tagged sectors, described by segments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cdr_fixture.h"

// Form2: the 2324 user bytes of a Form 2 sector; Cdg: audio followed by 96
// sub-channel bytes; Mode2RawSub: a raw data sector followed by 96 bytes.
enum class Stored { Mode2Raw, Mode1Raw, Audio, Cooked, Mode2, Form2, Cdg, Mode2RawSub };

struct Segment {
    uint32_t count;
    Stored kind;
};

struct FileSpec {
    std::string name;
    uint8_t tag;
    std::vector<Segment> segments;
    size_t extraBytes = 0;   // a partial sector appended at the end
};

// The stored bytes of one tagged sector; indexes count on across segments.
std::vector<uint8_t> storedSector(uint8_t tag, uint32_t index, Stored kind);
// Writes every file into dir.
void writeFiles(const std::string& dir, const std::vector<FileSpec>& files);
