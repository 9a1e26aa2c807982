// The network library's settings file, "net.cfg" in the data directory:
// one "name = value" a line. The same lines, handed over by the command
// line, override the file for one run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kivo_net {

constexpr const char* SETTINGS_FILE = "net.cfg";
constexpr size_t SETTINGS_MAX_SIZE = 16 * 1024;
constexpr uint16_t DEFAULT_PORT = 33306;
constexpr size_t ADDRESS_MAX = 255;

struct NetSettings {
    bool host = true;                    // player 1 listens, player 2 connects
    std::string address = "127.0.0.1";   // where to listen, or whom to call
    uint16_t port = DEFAULT_PORT;        // 0 when hosting: any free port
    uint32_t waitSeconds = 60;           // for the other player to turn up
};

// Applies the text over settings; each line that cannot be used is skipped
// and described in problems ("line 3: ...").
void parseSettings(const std::string& text, NetSettings& settings, std::vector<std::string>& problems);
std::string formatSettings(const NetSettings& settings);
// The defaults with the file applied; a missing file is no problem.
NetSettings loadSettings(const char* path, std::vector<std::string>& problems);
// The whole file, through a temporary file that then replaces it. 0 or -1.
int saveSettings(const char* path, const NetSettings& settings);
// Problems of a whole set that no single line shows.
std::string settingsProblem(const NetSettings& settings);

}  // namespace kivo_net
