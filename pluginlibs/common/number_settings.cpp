/*
 * Turns settings text into bounded ints and moves that text to and from disk. readSettingsText
 * loads the file into a string, parseNumberSettings walks it line by line and stores straight
 * through the pointers in the caller's table, and writeSettingsText replaces the file. Nothing is
 * kept between calls, so the defaults must be in the pointed-to ints before parsing.
 */
#include "number_settings.h"

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "platform/files.h"

namespace {

constexpr size_t MAX_FILE = 64 * 1024;

std::string_view trim(std::string_view s)
{
    // The carriage return is in the set so that files with CRLF line ends parse like the others.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

}  // namespace

void parseNumberSettings(std::string_view text, std::span<const NumberSetting> settings,
                         std::vector<SettingsProblem>* problems)
{
    auto problem = [&](int line, std::string message) {
        if (problems) problems->push_back({line, std::move(message)});
    };
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline. Then text must become empty, because npos + 1 wraps to
        // 0 and the same line would be parsed for ever.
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
        const NumberSetting* setting = nullptr;
        // The search does not stop at a match, so the last entry wins if the table holds a name
        // twice.
        for (const NumberSetting& s : settings)
            if (name == s.name) setting = &s;
        if (!setting) {
            problem(lineNumber, "unknown setting \"" + std::string(name) + "\"");
            continue;
        }
        int number = 0;
        const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        // from_chars stops at the first character it cannot use, so ptr must have reached the end:
        // "12x" yields 12 but is refused, and so is an empty value.
        if (ec != std::errc() || ptr != value.data() + value.size() || number < setting->min ||
            number > setting->max) {
            problem(lineNumber, std::string(name) + " must be a number from " + std::to_string(setting->min) +
                                    " to " + std::to_string(setting->max));
            continue;
        }
        *setting->value = number;
    }
}

int readSettingsText(const std::string& path, std::string& text)
{
    text.clear();
    std::FILE* f = fileOpenRead(path.c_str());
    // A missing file means the defaults; anything else under the name (a
    // FIFO, a folder, an unreadable file) is reported.
    if (!f) return errno == ENOENT ? 0 : -1;
    // One byte above the limit is requested, so a file of exactly 65536 bytes passes and a longer
    // one shows up as n > MAX_FILE.
    text.assign(MAX_FILE + 1, '\0');
    const size_t n = std::fread(text.data(), 1, text.size(), f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    text.resize(failed || n > MAX_FILE ? 0 : n);
    return failed || n > MAX_FILE ? -1 : 0;
}

int writeSettingsText(const std::string& path, const std::string& text)
{
    return fileWriteWhole(path.c_str(), text.data(), text.size());
}
