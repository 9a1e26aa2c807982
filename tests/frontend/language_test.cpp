// Languages: the "Langs/" entries in the menu with their display names and
// the check mark, the language commands, and a catalogue's translations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/emu_config.h"
#include "frontend/commands.h"
#include "frontend/language.h"
#include "frontend/settings.h"
#include "frontend_fixture.h"
#include "platform/files.h"

namespace {

using Languages = FrontendTest;

// Reduces the menu to its texts, so that order and number of entries are compared in one step.
std::vector<std::string> texts(const std::vector<LanguageItem>& items)
{
    std::vector<std::string> out;
    for (const LanguageItem& i : items) out.push_back(i.text);
    return out;
}

// A code without a display name comes back unchanged. The match is case-sensitive, so "DE" stays
// "DE" and does not become German.
TEST_F(Languages, DisplayNames)
{
    const char* table[][2] = {{"ar", "Arabic"}, {"ca", "Catalan"}, {"de", "German"}, {"el", "Greek"},
                              {"en", "English"}, {"es", "Spanish"}, {"fr", "French"}, {"it", "Italian"},
                              {"pt", "Portuguese"}, {"ro", "Romanian"}, {"ru", "Russian"}};
    for (auto& row : table) EXPECT_STREQ(languageDisplayName(row[0]), row[1]);
    EXPECT_STREQ(languageDisplayName("xx"), "xx");
    EXPECT_STREQ(languageDisplayName("DE"), "DE");
}

TEST_F(Languages, TheMenuListsEnglishThenTheFoundEntriesReversed)
{
    dirCreate("Langs/de");
    dirCreate("Langs/xx");
    configSetText(emuConfig.Lang, "English");
    const std::vector<LanguageItem> items = languageMenuBuild(languageTable());
    EXPECT_EQ(texts(items), (std::vector<std::string>{"English", "xx", "German"}));
    // Ids follow the table and not the menu order: English is 50000, de 50001 and xx 50002, so the
    // reversed list shows 50002 before 50001.
    EXPECT_EQ(items[0].id, 50000);
    EXPECT_EQ(items[1].id, 50002);
    EXPECT_EQ(items[2].id, 50001);
    EXPECT_TRUE(items[0].checked);
    EXPECT_FALSE(items[2].checked);
}

TEST_F(Languages, TheCurrentLanguageCarriesTheCheckMark)
{
    dirCreate("Langs/de");
    configSetText(emuConfig.Lang, "de");
    const std::vector<LanguageItem> items = languageMenuBuild(languageTable());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FALSE(items[0].checked);
    EXPECT_TRUE(items[1].checked);
}

// SetUp leaves an empty directory, so there is no "Langs" to scan; that must still give a usable
// menu.
TEST_F(Languages, WithoutLangsOnlyEnglish)
{
    configSetText(emuConfig.Lang, "English");
    EXPECT_EQ(texts(languageMenuBuild(languageTable())), std::vector<std::string>{"English"});
}

// Choosing a language saves it; an id past the entries does nothing.
TEST_F(Languages, TheLanguageCommandTakesOnlyExistingEntries)
{
    dirCreate("Langs/fr");
    configSetText(emuConfig.Lang, "English");
    // Offset 0 is English and offset 1 the first found entry, here fr.
    EXPECT_EQ(commandRun(CMD_LANGUAGE + 1, nullptr), CommandResult::None);
    EXPECT_STREQ(emuConfig.Lang, "fr");
    EXPECT_NE(readFile(settingsPath()).find("Lang = \"fr\""), std::string::npos);
    commandRun(CMD_LANGUAGE + 2, nullptr);
    EXPECT_STREQ(emuConfig.Lang, "fr");
    commandRun(CMD_LANGUAGE, nullptr);
    EXPECT_STREQ(emuConfig.Lang, "English");
}

TEST_F(Languages, ACatalogueTranslatesTheTextsItHolds)
{
    // A line is the English text, a tab and the translation. The second line has no tab and the
    // third no English text, and neither may stop the reading of the last one, whose carriage
    // return must not end up in the translation.
    writeFile("Langs/de/Kivo.txt", "Run &EXE\t&EXE starten\nbroken line\n\tno english\nCancel\tAbbrechen\r\n");
    configSetText(emuConfig.Lang, "de");
    languageReload();
    EXPECT_STREQ(languageText("Run &EXE"), "&EXE starten");
    EXPECT_STREQ(languageText("Cancel"), "Abbrechen");
    EXPECT_STREQ(languageText("OK"), "OK");
    configSetText(emuConfig.Lang, "English");
    // Changing Lang alone is not enough; the reload has to drop the German entries so that
    // "Cancel" is itself again.
    languageReload();
    EXPECT_STREQ(languageText("Cancel"), "Cancel");
}

// Joined blindly, ".." would turn "Langs/../Kivo.txt" into the file written here in the data
// directory. "Langs" is created so that such a path would resolve, and the untranslated "Cancel"
// shows that the file was not used.
TEST_F(Languages, ALanguageNameNeverLeavesLangs)
{
    writeFile("Kivo.txt", "Cancel\tescaped\n");
    dirCreate("Langs");
    configSetText(emuConfig.Lang, "..");
    languageReload();
    EXPECT_STREQ(languageText("Cancel"), "Cancel");
}

}  // namespace
