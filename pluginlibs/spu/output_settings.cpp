/*
 * Converts between the settings text and OutputSettings, leaving file access and line parsing to
 * the number-settings functions. Loading reads and then parses, saving formats and then writes, so
 * both directions depend on the same three key names.
 */
#include "output_settings.h"

namespace spu {

OutputSettings parseOutputSettings(std::string_view text, std::vector<SettingsProblem>* problems)
{
    OutputSettings settings;
    // A new setting needs a row here and a line with the same key and range in
    // formatOutputSettings.
    const NumberSetting table[] = {
        {"volume", &settings.volume, 0, 100},
        {"latency", &settings.latency, 20, 500},
        {"reverb", &settings.reverb, 0, 1},
    };
    parseNumberSettings(text, table, problems);
    return settings;
}

std::string formatOutputSettings(const OutputSettings& s)
{
    return "# Kivo SPU settings\n"
           "# the sound card's loudness in percent (0-100)\n"
           "volume = " + std::to_string(s.volume) + "\n"
           "# milliseconds of sound queued for the card (20-500)\n"
           "latency = " + std::to_string(s.latency) + "\n"
           "# 1 reverb on, 0 off\n"
           "reverb = " + std::to_string(s.reverb) + "\n";
}

int loadOutputSettings(const std::string& path, OutputSettings& settings, std::vector<SettingsProblem>* problems)
{
    std::string text;
    const int r = readSettingsText(path, text);
    // This runs whatever the read returned, so the caller's earlier values are overwritten even on
    // failure.
    settings = parseOutputSettings(text, problems);
    return r;
}

int saveOutputSettings(const std::string& path, const OutputSettings& settings)
{
    return writeSettingsText(path, formatOutputSettings(settings));
}

}  // namespace spu
