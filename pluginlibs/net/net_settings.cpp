/*
 * Turns "name = value" text into NetSettings and back. loadSettings() starts from the defaults and
 * hands the file's text to parseSettings(), which passes each name and value to applyLine(); a
 * further text can be applied over the result in the same way. Single values are checked as they
 * are read, while settingsProblem() judges the combination once everything has been applied.
 */
#include "net_settings.h"

#include <optional>
#include <string_view>

#include "platform/files.h"
#include "settings_text.h"

namespace kivo_net {

namespace {

constexpr size_t MAX_LINE = 512;
constexpr uint32_t WAIT_MAX = 3600;

// Five digits are enough for both limits in use and cannot overflow 32 bits. Leading zeros count
// towards the length, so "00080" gives 80 while "000080" is refused, as are signs and spaces.
std::optional<uint32_t> parseNumber(std::string_view value, uint32_t high)
{
    if (value.empty() || value.size() > 5) return std::nullopt;
    uint32_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + uint32_t(c - '0');
    }
    if (n > high) return std::nullopt;
    return n;
}

// Host names and numeric IPv4 or IPv6 addresses (an IPv6 zone after '%').
bool addressCharacters(std::string_view value)
{
    if (value.empty() || value.size() > ADDRESS_MAX) return false;
    for (char c : value) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == ':' || c == '-' || c == '_' || c == '%';
        if (!ok) return false;
    }
    return true;
}

// Returns nothing when the value was taken, otherwise the complaint. A refused value leaves the
// setting as it was.
std::optional<std::string> applyLine(std::string_view name, std::string_view value, NetSettings& settings)
{
    if (name == "role") {
        if (value == "host") settings.host = true;
        else if (value == "connect") settings.host = false;
        else return "expected host or connect";
        return std::nullopt;
    }
    if (name == "address") {
        if (!addressCharacters(value)) return "expected a host name or an IPv4 or IPv6 address";
        settings.address = std::string(value);
        return std::nullopt;
    }
    if (name == "port") {
        // 0 passes here whatever the role, because the role may still change on a later line;
        // settingsProblem() looks at the two together.
        const auto n = parseNumber(value, 65535);
        if (!n) return "expected a port number from 0 to 65535";
        settings.port = uint16_t(*n);
        return std::nullopt;
    }
    if (name == "wait") {
        const auto n = parseNumber(value, WAIT_MAX);
        if (!n || *n == 0) return "expected a number of seconds from 1 to " + std::to_string(WAIT_MAX);
        settings.waitSeconds = *n;
        return std::nullopt;
    }
    return "unknown setting";
}

}  // namespace

void parseSettings(const std::string& text, NetSettings& settings, std::vector<std::string>& problems)
{
    settingsParseLines(
        text, MAX_LINE, [&](std::string_view name, std::string_view value) { return applyLine(name, value, settings); },
        problems);
}

// The names and values written here must stay ones that applyLine() accepts, or a saved file would
// not load again.
std::string formatSettings(const NetSettings& settings)
{
    return "# Kivo network play, read when a game starts with network play on.\n"
           "# role: host (player 1, waits for the other) or connect (player 2).\n"
           "# address: where the host listens (0.0.0.0 or :: for every network), or the host to call.\n"
           "# port: 0 lets a host take any free port; wait: seconds to wait for the other player.\n"
           "role = " + std::string(settings.host ? "host" : "connect") + "\n" +
           "address = " + settings.address + "\n" +
           "port = " + std::to_string(settings.port) + "\n" +
           "wait = " + std::to_string(settings.waitSeconds) + "\n";
}

NetSettings loadSettings(const char* path, std::vector<std::string>& problems)
{
    NetSettings settings;
    // Without a text the defaults stand, and a file that names just some settings leaves the
    // others at their defaults.
    if (const auto text = settingsReadFile(path, SETTINGS_MAX_SIZE, problems)) parseSettings(*text, settings, problems);
    return settings;
}

int saveSettings(const char* path, const NetSettings& settings)
{
    const std::string text = formatSettings(settings);
    return fileWriteWhole(path, text.data(), text.size());
}

std::string settingsProblem(const NetSettings& settings)
{
    // Port 0 means "any free port" to a host, but there is no such port to call. An empty result
    // means no problem.
    if (!settings.host && settings.port == 0) return "a player who connects needs the host's port";
    return {};
}

}  // namespace kivo_net
