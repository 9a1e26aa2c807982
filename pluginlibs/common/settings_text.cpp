/*
 * Reads a settings file of bounded size and splits settings text into trimmed name and value
 * pairs, without knowing what the names mean. The caller's function judges each pair, and the text
 * it returns becomes an entry in the problem list. That list is only appended to, so one list can
 * gather the problems of both reading and parsing.
 */
#include "settings_text.h"

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "platform/files.h"

std::string_view settingsTrim(std::string_view s)
{
    const size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    const size_t end = s.find_last_not_of(" \t\r");
    return s.substr(begin, end - begin + 1);
}

void settingsParseLines(const std::string& text, size_t maxLine, const SettingsLine& apply,
                        std::vector<std::string>& problems)
{
    std::istringstream lines(text);
    std::string line;
    // Blank, comment and refused lines are counted too, so the number matches what an editor
    // shows.
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string where = "line " + std::to_string(number) + ": ";
        if (line.size() > maxLine) {
            problems.push_back(where + "too long");
            continue;
        }
        const std::string_view l = settingsTrim(line);
        // Only a '#' at the start makes a comment: in "a = 1 # x" the value handed on is "1 # x".
        if (l.empty() || l[0] == '#') continue;
        // The first '=' splits the line, so a value may contain more of them.
        const size_t equals = l.find('=');
        if (equals == std::string_view::npos) {
            problems.push_back(where + "expected name = value");
            continue;
        }
        if (const auto error = apply(settingsTrim(l.substr(0, equals)), settingsTrim(l.substr(equals + 1))))
            problems.push_back(where + *error);
    }
}

std::optional<std::string> settingsReadFile(const char* path, size_t maxSize, std::vector<std::string>& problems)
{
    std::FILE* in = fileOpenRead(path);
    if (!in) {
        if (errno != ENOENT) problems.push_back(std::string(path) + ": cannot be read");
        return std::nullopt;
    }
    // The extra byte tells a file of exactly maxSize from a larger one.
    std::string text(maxSize + 1, '\0');
    const size_t got = std::fread(text.data(), 1, text.size(), in);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        problems.push_back(std::string(path) + ": cannot be read");
        return std::nullopt;
    }
    text.resize(got);
    if (text.size() > maxSize) {
        problems.push_back(std::string(path) + ": too large for a settings file");
        return std::nullopt;
    }
    return text;
}
