#include "cdr_settings.h"

#include <algorithm>
#include <cctype>

#include "file_reader.h"

namespace cdr {

namespace {

constexpr uint64_t MAX_SETTINGS_SIZE = 64 * 1024;

std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    const size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

std::string settingsImage(Warnings& warnings)
{
    cd::FileReader file;
    std::string error;
    if (!file.open(SETTINGS_FILE, error)) return "";
    if (file.size() > MAX_SETTINGS_SIZE) {
        warnings.push_back(std::string(SETTINGS_FILE) + " is too large and is ignored");
        return "";
    }
    std::string text(file.size(), '\0');
    if (!file.read(0, text.data(), text.size())) return "";
    std::string image;
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        lineNumber++;
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        std::string key = trim(line.substr(0, eq));
        std::transform(key.begin(), key.end(), key.begin(), [](char c) { return char(std::tolower(uint8_t(c))); });
        if (eq != std::string::npos && key == "image") {
            image = trim(line.substr(eq + 1));
        } else {
            warnings.push_back(std::string(SETTINGS_FILE) + " line " + std::to_string(lineNumber) + " is not \"Image = path\" and is ignored");
        }
    }
    return image;
}

}  // namespace cdr
