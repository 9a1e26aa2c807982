/*
 * Turns the GPU settings into commented "key = value" text and back: loading reads then parses,
 * saving formats then writes, so both directions must use the same keys.
 */
#include "settings.h"

namespace kivo::gpu {

Settings parseSettings(std::string_view text, std::vector<SettingsProblem>* problems)
{
    Settings settings;
    // Each row ties a key to a field of the local settings and its inclusive range, so scale takes
    // 0 to 8; the defaults are already in place before parsing.
    const NumberSetting table[] = {
        {"scale", &settings.scale, 0, 8},
        {"filtering", &settings.filtering, 0, 1},
        {"framelimit", &settings.frameLimit, 0, 6},
    };
    parseNumberSettings(text, table, problems);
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
    std::string text;
    const int r = readSettingsText(path, text);
    // Runs even when the read failed, so the caller's settings are replaced whatever r says.
    settings = parseSettings(text, problems);
    return r;
}

int saveSettings(const std::string& path, const Settings& settings) { return writeSettingsText(path, formatSettings(settings)); }

}  // namespace kivo::gpu
