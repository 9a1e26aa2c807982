// The library's settings file, "gpu.cfg" in the working directory:
//
//   # Kivo GPU settings
//   scale = 2         window size: scale x 320 x 240 (1-8; 0 keeps the window)
//   filtering = 0     0 sharp pixels, 1 smooth scaling
//   framelimit = 1    the frame limit option at start (0-6, see frame_limiter.h)
//
// Unknown keys, malformed lines and values out of range are reported and
// skipped; whatever is missing keeps its default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "number_settings.h"

namespace kivo::gpu {

constexpr const char* SETTINGS_FILE = "gpu.cfg";

struct Settings {
    int scale = 2;
    int filtering = 0;
    int frameLimit = 1;

    bool operator==(const Settings&) const = default;
};

using ::SettingsProblem;

// Parses the text of a settings file into settings (defaults first).
Settings parseSettings(std::string_view text, std::vector<SettingsProblem>* problems);
std::string formatSettings(const Settings& settings);

// Reads the file; a missing file gives the defaults. Files larger than
// 64 KB are not read. 0, or -1 when the file exists but cannot be read.
int loadSettings(const std::string& path, Settings& settings, std::vector<SettingsProblem>* problems);
// Writes through a temporary file and a rename; 0 or -1.
int saveSettings(const std::string& path, const Settings& settings);

}  // namespace kivo::gpu
