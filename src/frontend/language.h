// Languages: the "Langs/" entries, their display names, and the one lookup
// every shown text goes through.
#pragma once

#include <string>
#include <vector>

// The display name for a language code, or the name itself.
const char* languageDisplayName(const char* name);

// Entry 0 "English", then the entries of "Langs/" in the order found.
std::vector<std::string> languageTable();

struct LanguageItem {
    int id;              // 50000 + entry
    std::string text;
    bool checked;
};
// The Language menu: "English" first, then the found entries in the reverse
// of the order found; the item of Lang carries the check mark.
std::vector<LanguageItem> languageMenuBuild(const std::vector<std::string>& table);

// The text in the current language: the catalogue "Langs/<Lang>/Kivo.txt"
// holds lines "English text<TAB>translation"; without one, the English text.
const char* languageText(const char* english);
// Forgets the loaded catalogue (after Lang changes).
void languageReload();
