/*
 * Lists the available languages and translates shown texts through one catalogue held in memory.
 * The catalogue is read on the first languageText call and again on the first one after
 * languageReload, using the Lang set at that time.
 */
#include "frontend/language.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "core/emu_config.h"
#include "platform/files.h"

namespace {

struct DisplayName {
    const char* code;
    const char* name;
};

constexpr DisplayName kDisplayNames[] = {
    {"ar", "Arabic"}, {"ca", "Catalan"}, {"de", "German"},     {"el", "Greek"},
    {"en", "English"}, {"es", "Spanish"}, {"fr", "French"},    {"it", "Italian"},
    {"pt", "Portuguese"}, {"ro", "Romanian"}, {"ru", "Russian"},
};

struct Catalogue {
    bool loaded = false;
    std::map<std::string, std::string> texts;
};

Catalogue catalogue;

void loadCatalogue()
{
    // Set before anything can fail, so that a missing file is not looked for again at each text.
    catalogue.loaded = true;
    catalogue.texts.clear();
    if (std::strcmp(emuConfig.Lang, "English") == 0 || !*emuConfig.Lang) return;
    // Lang becomes one folder name in the path, so a name that would lead out of "Langs/" loads
    // nothing.
    if (std::strchr(emuConfig.Lang, '/') || std::strcmp(emuConfig.Lang, "..") == 0) return;
    const std::string path = std::string("Langs/") + emuConfig.Lang + "/Kivo.txt";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        line[std::strcspn(line, "\r\n")] = 0;
        char* tab = std::strchr(line, '\t');
        // Skips lines without a tab, without an English text or with an empty translation; those
        // texts stay English.
        if (!tab || tab == line || !tab[1]) continue;
        *tab = 0;
        catalogue.texts[line] = tab + 1;
    }
    std::fclose(f);
}

}  // namespace

const char* languageDisplayName(const char* name)
{
    for (const DisplayName& d : kDisplayNames)
        if (std::strcmp(d.code, name) == 0) return d.name;
    return name;
}

std::vector<std::string> languageTable()
{
    std::vector<std::string> table = {"English"};
    // Sorted, so that the menu does not depend on the file system's order.
    std::vector<std::string> found = dirEntries("Langs");
    std::sort(found.begin(), found.end());
    table.insert(table.end(), found.begin(), found.end());
    return table;
}

std::vector<LanguageItem> languageMenuBuild(const std::vector<std::string>& table)
{
    std::vector<LanguageItem> items;
    items.push_back({50000, "English", std::strcmp(emuConfig.Lang, "English") == 0});
    // Entry 0 is left out, as "English" is already in. A table of three gives the ids 50000,
    // 50002, 50001.
    for (size_t k = table.size(); k-- > 1;)
        items.push_back({50000 + int(k), languageDisplayName(table[k].c_str()), table[k] == emuConfig.Lang});
    return items;
}

// The result points either at the argument or into the catalogue, so it must not be kept across a
// reload of the catalogue.
const char* languageText(const char* english)
{
    if (!catalogue.loaded) loadCatalogue();
    auto it = catalogue.texts.find(english);
    return it == catalogue.texts.end() ? english : it->second.c_str();
}

void languageReload() { catalogue.loaded = false; }
