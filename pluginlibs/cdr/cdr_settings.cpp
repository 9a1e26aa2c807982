/*
 * Reads the settings file and returns the image path it names, adding a warning about an oversized
 * file or a line it cannot use.
 */
#include "cdr_settings.h"

#include <algorithm>
#include <cctype>

#include "file_reader.h"
#include "text_lines.h"

namespace cdr {

namespace {

constexpr uint64_t MAX_SETTINGS_SIZE = 64 * 1024;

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
    const std::optional<std::string> text = readWhole(file);
    if (!text) return "";
    std::string image;
    forEachLine(*text, [&](const std::string& line, size_t number) {
        if (line.empty() || line[0] == '#') return;
        const size_t eq = line.find('=');
        // The key is compared in lower case and a later match replaces an earlier one, so "Image =
        // a.cue" followed by "IMAGE = b.cue" gives b.cue.
        if (eq != std::string::npos && lower(trim(line.substr(0, eq))) == "image") {
            image = trim(line.substr(eq + 1));
        } else {
            warnings.push_back(std::string(SETTINGS_FILE) + " line " + std::to_string(number) + " is not \"Image = path\" and is ignored");
        }
    });
    return image;
}

}  // namespace cdr
