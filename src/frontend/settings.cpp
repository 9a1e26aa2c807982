/*
 * Two tables pair each stored name with a member of the global emuConfig, and loading and saving
 * both walk them, so a new row is enough to store another field. Loading parses the file line by
 * line into a map, checks the required texts and then copies what it found. Saving builds the
 * whole text in memory before handing it over for writing. The path is built from programDir,
 * which must be set before either call.
 */
#include "frontend/settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/emu_config.h"
#include "platform/files.h"
#include "plugins/plugins.h"

namespace {

struct TextValue {
    const char* name;
    char (EmuConfig::*field)[256];
    // A true here makes settingsLoad reject a whole file that lacks the name, so a row added with
    // it turns existing files into a first run.
    bool required;
};

struct NumberValue {
    const char* name;
    int32_t EmuConfig::*field;
};

// In the order the values are written.
constexpr TextValue kTexts[] = {
    {"Bios", &EmuConfig::Bios, true},       {"Gpu", &EmuConfig::Gpu, true},
    {"Spu", &EmuConfig::Spu, true},         {"Cdr", &EmuConfig::Cdr, true},
    {"Pad1", &EmuConfig::Pad1, true},       {"Pad2", &EmuConfig::Pad2, true},
    {"Net", &EmuConfig::Net, false},        {"Mcd1", &EmuConfig::Mcd1, true},
    {"Mcd2", &EmuConfig::Mcd2, true},       {"Lang", &EmuConfig::Lang, false},
    {"PluginsDir", &EmuConfig::PluginsDir, true}, {"BiosDir", &EmuConfig::BiosDir, true},
};

constexpr NumberValue kNumbers[] = {
    {"Xa", &EmuConfig::Xa},         {"Sio", &EmuConfig::Sio},       {"Mdec", &EmuConfig::Mdec},
    {"PsxAuto", &EmuConfig::PsxAuto}, {"PsxType", &EmuConfig::PsxType}, {"QKeys", &EmuConfig::QKeys},
    {"Cdda", &EmuConfig::Cdda},     {"Cpu", &EmuConfig::Cpu},       {"PsxOut", &EmuConfig::PsxOut},
    {"SpuIrq", &EmuConfig::SpuIrq}, {"RCntFix", &EmuConfig::RCntFix}, {"VSyncWA", &EmuConfig::VSyncWA},
};

struct Value {
    bool isText;
    std::string text;
    int32_t number;
};

// Puts a backslash before quotes and backslashes, which parseLine takes out again: a"b is stored
// as "a\"b".
std::string quote(const char* text)
{
    std::string out = "\"";
    for (const char* p = text; *p; p++) {
        if (*p == '"' || *p == '\\') out += '\\';
        out += *p;
    }
    return out + "\"";
}

// One "name = value" line; false for anything else (comments, blank lines,
// damaged lines, which are skipped).
bool parseLine(const std::string& line, std::string& name, Value& value)
{
    // Splitting at the first '=' lets a value contain more of them: x = "a=b" gives the name x and
    // the text a=b.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    auto trim = [](std::string s) {
        const size_t b = s.find_first_not_of(" \t\r");
        if (b == std::string::npos) return std::string();
        return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
    };
    name = trim(line.substr(0, equals));
    const std::string v = trim(line.substr(equals + 1));
    // v still has its quotes here, so "" passes as an empty text, while nothing at all after the
    // '=' is rejected.
    if (name.empty() || name[0] == '#' || v.empty()) return false;
    if (v[0] == '"') {
        std::string text;
        size_t i = 1;
        for (; i < v.size() && v[i] != '"'; i++) {
            if (v[i] == '\\' && i + 1 < v.size()) i++;
            text += v[i];
        }
        // The closing quote must be the last character: "ab" stops at i = 3 with size 4. A missing
        // quote leaves i at the size, and text after the quote leaves it short of the end.
        if (i != v.size() - 1) return false;
        value = {true, text, 0};
        return true;
    }
    char* end = nullptr;
    const long long n = std::strtoll(v.c_str(), &end, 10);
    // strtoll saturates on overflow, so the range test catches that too; a value such as 12x stops
    // at the x and fails on *end.
    if (*end != 0 || n < INT32_MIN || n > INT32_MAX) return false;
    value = {false, {}, int32_t(n)};
    return true;
}

// By name and type: a value of the wrong type is as good as missing and
// never hides a good one.
using Values = std::map<std::pair<std::string, bool>, Value>;

Values readFile(const std::string& path, bool& found)
{
    Values values;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    found = f != nullptr;
    if (!f) return values;
    std::string line;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        std::string name;
        Value value;
        // A later line with the same name and type replaces an earlier one, while a damaged line
        // leaves the earlier one standing.
        if (parseLine(line, name, value)) values[{name, value.isText}] = value;
        line.clear();
    }
    std::string name;
    Value value;
    // Takes a last line that has no newline; otherwise line is empty here and parseLine refuses
    // it.
    if (parseLine(line, name, value)) values[{name, value.isText}] = value;
    std::fclose(f);
    return values;
}

}  // namespace

std::string settingsPath() { return std::string(programDir) + "Kivo.cfg"; }

int settingsLoad()
{
    bool found = false;
    const Values values = readFile(settingsPath(), found);
    if (!found) return -1;
    auto text = [&](const char* name) -> const Value* {
        auto it = values.find({name, true});
        return it != values.end() ? &it->second : nullptr;
    };
    // The required names are all checked before anything is copied, so a -1 leaves emuConfig
    // untouched.
    for (const TextValue& t : kTexts)
        if (t.required && !text(t.name)) return -1;
    for (const TextValue& t : kTexts)
        if (const Value* v = text(t.name)) configSetText(emuConfig.*t.field, v->text.c_str());
    for (const NumberValue& n : kNumbers) {
        auto it = values.find({n.name, false});
        if (it != values.end()) emuConfig.*n.field = it->second.number;
    }
    return 0;
}

int settingsSave()
{
    std::string out = "# Kivo settings: text values in quotes, numbers as 32-bit integers.\n";
    for (const TextValue& t : kTexts) out += std::string(t.name) + " = " + quote(emuConfig.*t.field) + "\n";
    for (const NumberValue& n : kNumbers)
        out += std::string(n.name) + " = " + std::to_string(emuConfig.*n.field) + "\n";
    const std::string path = settingsPath();
    return fileWriteWhole(path.c_str(), out.data(), out.size());
}

// Changes memory only: PluginsDir, BiosDir and the numbers other than PsxAuto keep their values,
// and no file is written.
void settingsSetDefaults()
{
    configSetText(emuConfig.Gpu, "libkivo_gpu.so");
    configSetText(emuConfig.Spu, "libkivo_spu.so");
    configSetText(emuConfig.Cdr, "libkivo_cdr.so");
    configSetText(emuConfig.Pad1, "libkivo_pad.so");
    configSetText(emuConfig.Pad2, "libkivo_pad.so");
    configSetText(emuConfig.Net, "Disabled");
    configSetText(emuConfig.Bios, "HLE");
    configSetText(emuConfig.Mcd1, "memcards/Mcd001.mcr");
    configSetText(emuConfig.Mcd2, "memcards/Mcd002.mcr");
    configSetText(emuConfig.Lang, "English");
    emuConfig.PsxAuto = 1;
}
