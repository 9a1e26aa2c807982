/*
 * String helpers and a whole-file read for small text files.
 */
#include "text_lines.h"

#include <cctype>

namespace cdr {

std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    const size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string lower(std::string s)
{
    // tolower needs a non-negative value, and bytes above 127 may be negative as char.
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return char(std::tolower(uint8_t(c))); });
    return s;
}

std::optional<std::string> readWhole(const cd::FileReader& file)
{
    std::string text(file.size(), '\0');
    if (!file.read(0, text.data(), text.size())) return std::nullopt;
    return text;
}

}  // namespace cdr
