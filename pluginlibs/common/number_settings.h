// A library's settings file of whole numbers, one "name = value" a line with
// '#' starting a comment, read and written whole. Unknown names, malformed
// lines and values out of range are reported and skipped, so whatever is
// missing keeps its default.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct SettingsProblem {
    int line;
    std::string text;
};

// One setting: its name in the file, where it lives and what it may be.
struct NumberSetting {
    const char* name;
    int* value;
    int min, max;
};

// Applies the text's lines over the values.
void parseNumberSettings(std::string_view text, std::span<const NumberSetting> settings,
                         std::vector<SettingsProblem>* problems);

// The file's text, or empty when there is no file. Files larger than
// 64 KB are not settings files. 0, or -1 when the file exists but cannot
// be read.
int readSettingsText(const std::string& path, std::string& text);
// Writes through a temporary file and a rename; 0 or -1.
int writeSettingsText(const std::string& path, const std::string& text);
