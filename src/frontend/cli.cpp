/*
 * Turns the argument vector into a CliOptions record and builds the help text, both from one table
 * of options. cliParse looks each option up in the table, fetches the value its row asks for and
 * calls the row's apply function, which checks the value and stores it; a false from there becomes
 * the error message. Checks that need the whole command line, such as an executable together with
 * a disc image, come after the loop. A parse that fails may already have stored the options before
 * the bad one.
 */
#include "frontend/cli.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// One row of the table. cliParse compares name exactly, and a non-null value makes it consume the
// next argument. For a flag, apply gets a null pointer.
struct Option {
    const char* name;
    const char* value;   // name of the value in the usage, null for a flag
    const char* help;
    std::function<bool(CliOptions&, const char*)> apply;
    // With "connect" here, --netplay connect pc2 reaches apply as the single string "connect pc2",
    // while --netplay host takes one argument.
    const char* wordWithValue = nullptr;   // a first value that takes the next argument too
};

// Reads a whole string as an unsigned 32-bit number and leaves out alone on failure. Base 0
// accepts the C prefixes, so "0x10" gives 16 and "010" gives 8.
bool parseNumber(const char* text, uint32_t& out)
{
    // strtoull accepts a minus sign and wraps the result, so a leading one is refused first.
    if (!text || !*text || *text == '-') return false;
    // strtoull sets errno on overflow but does not clear it, so an older error would otherwise
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 0);
    // end must have reached the terminator, so "12x" is refused, as is 4294967296, one past the
    // 32-bit limit.
    if (errno != 0 || *end != 0 || v > 0xFFFFFFFFull) return false;
    out = uint32_t(v);
    return true;
}

// Keeps an address to letters, digits and a few marks. A line break cannot pass, which matters
// because the address is pasted into line-based settings text.
bool hostCharacters(const std::string& s)
{
    if (s.empty() || s.size() > 255) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr(".:-_%", c)) return false;
    return true;
}

// "PORT" as the line of the network library's settings.
bool portLine(const std::string& port, std::string& lines)
{
    uint32_t n;
    // Requiring a digit first shuts out the spaces and the plus sign that strtoull would skip. An
    // empty port, as left by "host:", fails here too.
    if (port.empty() || port.size() > 5 || !std::isdigit(static_cast<unsigned char>(port[0])) ||
        !parseNumber(port.c_str(), n) || n > 65535)
        return false;
    lines += "port = " + std::to_string(n) + "\n";
    return true;
}

// --netplay host[:PORT] or --netplay connect ADDRESS[:PORT] (an IPv6
// address with a port in brackets: [::1]:PORT).
bool netplayLines(const char* value, CliOptions& o)
{
    const std::string v(value);
    std::string lines;
    if (v == "host" || v.rfind("host:", 0) == 0) {
        lines = "role = host\n";
        // "host" alone has four characters and gets no port line; "host:7000" gives the lines
        // "role = host" and "port = 7000".
        if (v.size() > 4 && !portLine(v.substr(5), lines)) return false;
    } else if (v.rfind("connect ", 0) == 0) {
        std::string address = v.substr(8), port;
        if (!address.empty() && address[0] == '[') {
            const size_t close = address.find(']');
            if (close == std::string::npos) return false;
            if (close + 1 < address.size()) {
                if (address[close + 1] != ':') return false;
                port = address.substr(close + 2);
                if (port.empty()) return false;
            }
            // close is the index of the bracket, so close - 1 characters lie between the two:
            // "[::1]" has close 4 and yields "::1".
            address = address.substr(1, close - 1);
        } else if (std::count(address.begin(), address.end(), ':') == 1) {
            // Exactly one colon separates a name from its port. With two or more, the text is left
            // whole as an IPv6 address without a port.
            const size_t colon = address.find(':');
            port = address.substr(colon + 1);
            address.resize(colon);
            if (port.empty()) return false;
        }
        if (!hostCharacters(address)) return false;
        lines = "role = connect\naddress = " + address + "\n";
        if (!port.empty() && !portLine(port, lines)) return false;
    } else {
        return false;
    }
    // Stored only once every part has passed, so a bad value leaves the earlier setting in place.
    o.netplay = lines;
    return true;
}

// The lambda keeps the member pointer, not a CliOptions, so one static table serves any record
// passed to apply.
auto text(std::string CliOptions::*field)
{
    return [field](CliOptions& o, const char* v) {
        o.*field = v;
        return true;
    };
}

auto flag(bool CliOptions::*field)
{
    return [field](CliOptions& o, const char*) {
        o.*field = true;
        return true;
    };
}

bool endsWith(const std::string& s, const char* suffix);

// Pictures are written as PNG only; another name would get a PNG under a
// misleading extension.
auto png(std::string CliOptions::*field)
{
    return [field](CliOptions& o, const char* v) {
        if (!endsWith(v, ".png")) return false;
        o.*field = v;
        return true;
    };
}

// The table is built at the first call and then shared, so the pointer cliParse keeps to a row
// stays valid. Its order is also the order of the help text.
const std::vector<Option>& options()
{
    static const std::vector<Option> table = {
        {"--headless", nullptr, "run without a window, display or sound device", flag(&CliOptions::headless)},
        {"--exe", "FILE", "run a PS-X EXE", text(&CliOptions::exe)},
        {"--cd", "IMAGE", "boot a disc image (.cue, .iso, .ccd/.img, .bin)", text(&CliOptions::cd)},
        {"--bios", "FILE", "use a BIOS image (default: the built-in BIOS)", text(&CliOptions::bios)},
        {"--interpreter", nullptr, "run guest code on the interpreter", flag(&CliOptions::interpreter)},
        {"--cycles", "N", "stop after N CPU cycles",
         [](CliOptions& o, const char* v) {
             uint32_t n;
             if (!parseNumber(v, n)) return false;
             o.cycles = n;
             return true;
         }},
        {"--frames", "N", "stop after N vertical blanks",
         [](CliOptions& o, const char* v) {
             uint32_t n;
             if (!parseNumber(v, n)) return false;
             o.frames = n;
             return true;
         }},
        {"--console", nullptr, "print the guest's console output on standard output", flag(&CliOptions::console)},
        {"--trace", "N", "print the first N executed instructions",
         [](CliOptions& o, const char* v) { return parseNumber(v, o.trace); }},
        {"--plugins", "DIR", "where the plug-in libraries are (default: Plugin/ beside the program)",
         text(&CliOptions::pluginDir)},
        {"--gpu", "NAME", "GPU library file name", text(&CliOptions::gpu)},
        {"--spu", "NAME", "SPU library file name", text(&CliOptions::spu)},
        {"--cdr", "NAME", "CD-ROM library file name", text(&CliOptions::cdr)},
        {"--pad1", "NAME", "first controller's library file name", text(&CliOptions::pad1)},
        {"--pad2", "NAME", "second controller's library file name", text(&CliOptions::pad2)},
        {"--net", "NAME", "network library file name, or Disabled (the default)", text(&CliOptions::net)},
        {"--netplay", "host[:PORT]|connect ADDRESS[:PORT]",
         "play over the network: host as player 1 (port 0: any free one), or connect as player 2",
         [](CliOptions& o, const char* v) { return netplayLines(v, o); }, "connect"},
        {"--data-dir", "DIR", "where memcards/, sstates/, snap/ and the movie files live (default: beside the program)",
         text(&CliOptions::dataDir)},
        {"--mcd1", "FILE", "memory card 1 (default: memcards/Mcd001.mcr)", text(&CliOptions::mcd1)},
        {"--mcd2", "FILE", "memory card 2 (default: memcards/Mcd002.mcr)", text(&CliOptions::mcd2)},
        {"--ntsc", nullptr, "NTSC video timing, whatever the disc says",
         [](CliOptions& o, const char*) {
             // psxType stays empty unless --ntsc or --pal is given; when both are, the later one
             // wins.
             o.psxType = 0;
             return true;
         }},
        {"--pal", nullptr, "PAL video timing, whatever the disc says",
         [](CliOptions& o, const char*) {
             o.psxType = 1;
             return true;
         }},
        {"--screenshot", "FILE.png", "after the last frame, write what the screen shows", png(&CliOptions::screenshot)},
        {"--vram", "FILE.png", "after the last frame, write the whole video memory", png(&CliOptions::vram)},
        {"--wav", "FILE", "record the sound output into a WAV file", text(&CliOptions::wav)},
        {"--save-state", "FILE", "after the last frame, save the machine", text(&CliOptions::saveState)},
        {"--load-state", "FILE", "before the first frame, load a saved machine", text(&CliOptions::loadState)},
        {"--help", nullptr, "show this text", flag(&CliOptions::help)},
    };
    return table;
}

// Compares the tail of s with suffix, lowering ASCII capitals in s only, so suffix must be given
// in lower case: "GAME.EXE" matches ".exe".
bool endsWith(const std::string& s, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    // Without this test, s.size() - n would wrap round for a short name.
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; i++) {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

bool cliParse(int argc, char** argv, CliOptions& o, std::string& error)
{
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (arg[0] != '-' || arg[1] == 0) {
            // A plain file: an executable, or a disc image by its name.
            if (!o.exe.empty() || !o.cd.empty()) {
                error = std::string("more than one file to run: ") + arg;
                return false;
            }
            const std::string file(arg);
            if (endsWith(file, ".exe") || endsWith(file, ".psx") || endsWith(file, ".psexe")) o.exe = file;
            else o.cd = file;
            continue;
        }
        const Option* match = nullptr;
        for (const Option& option : options())
            if (std::strcmp(option.name, arg) == 0) match = &option;
        if (!match) {
            error = std::string("unknown option: ") + arg;
            return false;
        }
        const char* value = nullptr;
        if (match->value) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value (" + match->value + ")";
                return false;
            }
            value = argv[++i];
        }
        // Declared outside the if because value may point into it until apply has run.
        std::string joined;
        if (value && match->wordWithValue && std::strcmp(value, match->wordWithValue) == 0) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " " + value + " needs a value (" + match->value + ")";
                return false;
            }
            joined = std::string(value) + " " + argv[++i];
            value = joined.c_str();
        }
        if (!match->apply(o, value)) {
            error = std::string("bad value for ") + arg + ": " + (value ? value : "");
            return false;
        }
    }
    // Without --headless an empty command line is fine, as the main window can open; --help needs
    // nothing to run.
    if (!o.help && o.headless && o.exe.empty() && o.cd.empty()) {
        error = "nothing to run: give an executable (--exe FILE) or a disc image (--cd IMAGE)";
        return false;
    }
    // The loop refuses a second plain file, but --exe with --cd, or one of them after a plain
    // file, gets through to here.
    if (!o.exe.empty() && !o.cd.empty()) {
        error = "give either an executable or a disc image, not both";
        return false;
    }
    return true;
}

std::string cliUsage(const char* program)
{
    std::string text = std::string("usage: ") + program + " [options] [FILE]\n\n"
                       "Runs a PS-X EXE or boots a disc image. FILE ending in .exe is an executable,\n"
                       "any other a disc image. Without FILE (and without --headless) the main window\n"
                       "opens with its menu.\n\noptions:\n";
    for (const Option& option : options()) {
        std::string left = std::string("  ") + option.name;
        if (option.value) left += std::string(" ") + option.value;
        // Help texts line up at column 24: "  --headless" is padded from 12 characters, while an
        // entry of 24 or more gets two spaces instead.
        if (left.size() < 24) left.resize(24, ' ');
        else left += "  ";
        text += left + option.help + "\n";
    }
    return text;
}
