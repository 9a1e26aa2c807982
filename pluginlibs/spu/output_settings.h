// The library's settings file, "spu.cfg" in the working directory:
//
//   # Kivo SPU settings
//   volume = 100      the sound card's loudness in percent (0-100)
//   latency = 100     milliseconds of sound queued for the card (20-500)
//   reverb = 1        0 leaves the reverb unit's output out of the sound
//
// The settings shape only what the host hears: the WAV recording and the
// guest's view of the sound processor stay the console's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "number_settings.h"

namespace spu {

constexpr const char* SETTINGS_FILE = "spu.cfg";

struct OutputSettings {
    int volume = 100;
    int latency = 100;
    int reverb = 1;

    bool operator==(const OutputSettings&) const = default;
};

OutputSettings parseOutputSettings(std::string_view text, std::vector<SettingsProblem>* problems);
std::string formatOutputSettings(const OutputSettings& settings);

// A missing file gives the defaults. 0, or -1 when the file exists but
// cannot be read (the defaults then).
int loadOutputSettings(const std::string& path, OutputSettings& settings, std::vector<SettingsProblem>* problems);
int saveOutputSettings(const std::string& path, const OutputSettings& settings);

}  // namespace spu
