// The small text files around an image (cue sheets, CloneCD descriptions,
// cdr.cfg): whole-file reads with a size bound, and line-by-line walking.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "file_reader.h"

namespace cdr {

// Without blanks, tabs and carriage returns at either end.
std::string trim(const std::string& s);
// ASCII letters lowered; other bytes kept.
std::string lower(std::string s);

// The whole file, or nothing when it cannot be read whole.
std::optional<std::string> readWhole(const cd::FileReader& file);

// Calls visit(line, number) for each line, trimmed, numbered from 1.
template <typename Visit>
void forEachLine(const std::string& text, Visit visit)
{
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        visit(trim(text.substr(start, end - start)), ++number);
        start = end + 1;
    }
}

}  // namespace cdr
