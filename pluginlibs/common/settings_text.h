// What the bundled libraries' settings files share: "name = value" lines
// with '#' comments, and reading a whole file of bounded size without ever
// blocking on a path that is not a regular file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

std::string_view settingsTrim(std::string_view s);

// An error text for a line that cannot be used, or nothing.
using SettingsLine = std::function<std::optional<std::string>(std::string_view name, std::string_view value)>;
// Hands every line that is neither empty nor a comment to apply, name and
// value trimmed. A line longer than maxLine, one without '=' and one apply
// refuses are described in problems ("line 3: ...") and skipped.
void settingsParseLines(const std::string& text, size_t maxLine, const SettingsLine& apply,
                        std::vector<std::string>& problems);

// The text of the file at path, at most maxSize bytes. Nothing when it is
// missing (no problem) or cannot be used (a problem says why).
std::optional<std::string> settingsReadFile(const char* path, size_t maxSize, std::vector<std::string>& problems);
