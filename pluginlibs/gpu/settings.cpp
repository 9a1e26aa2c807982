#include "settings.h"

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "platform/files.h"

namespace kivo::gpu {
namespace {

constexpr size_t MAX_FILE = 64 * 1024;

struct Key {
    const char* name;
    int Settings::*field;
    int min, max;
};
constexpr Key KEYS[] = {
    {"scale", &Settings::scale, 0, 8},
    {"filtering", &Settings::filtering, 0, 1},
    {"framelimit", &Settings::frameLimit, 0, 6},
};

std::string_view trim(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

}  // namespace

Settings parseSettings(std::string_view text, std::vector<SettingsProblem>* problems)
{
    Settings settings;
    auto problem = [&](int line, std::string message) {
        if (problems) problems->push_back({line, std::move(message)});
    };
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = trim(line);
        if (line.empty()) continue;
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            problem(lineNumber, "expected name = value");
            continue;
        }
        const std::string_view name = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        const Key* key = nullptr;
        for (const Key& k : KEYS)
            if (name == k.name) key = &k;
        if (!key) {
            problem(lineNumber, "unknown setting \"" + std::string(name) + "\"");
            continue;
        }
        int number = 0;
        const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (ec != std::errc() || ptr != value.data() + value.size() || number < key->min || number > key->max) {
            problem(lineNumber, std::string(name) + " must be a number from " + std::to_string(key->min) + " to " +
                                    std::to_string(key->max));
            continue;
        }
        settings.*(key->field) = number;
    }
    return settings;
}

std::string formatSettings(const Settings& s)
{
    return "# Kivo GPU settings\n"
           "# window size: scale x 320 x 240 (1-8; 0 keeps the window as it is)\n"
           "scale = " + std::to_string(s.scale) + "\n"
           "# 0 sharp pixels, 1 smooth scaling\n"
           "filtering = " + std::to_string(s.filtering) + "\n"
           "# frame limit at start: 0 off, 1 the game's own rate, 2 60 fps, 3 50 fps,\n"
           "# 4 half, 5 twice, 6 four times the game's rate\n"
           "framelimit = " + std::to_string(s.frameLimit) + "\n";
}

int loadSettings(const std::string& path, Settings& settings, std::vector<SettingsProblem>* problems)
{
    std::FILE* f = fileOpenRead(path.c_str());
    if (!f) {
        settings = Settings{};
        // A missing file means the defaults; anything else under the name
        // (a FIFO, a folder, an unreadable file) is reported.
        return errno == ENOENT ? 0 : -1;
    }
    std::string text(MAX_FILE + 1, '\0');
    const size_t n = std::fread(text.data(), 1, text.size(), f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed || n > MAX_FILE) return -1;
    text.resize(n);
    settings = parseSettings(text, problems);
    return 0;
}

int saveSettings(const std::string& path, const Settings& settings)
{
    const std::string text = formatSettings(settings);
    return fileWriteWhole(path.c_str(), text.data(), text.size());
}

}  // namespace kivo::gpu
