// The main window's model: the menu with its ids, greyed Load slots and
// check marks, the reset that the next Run does once, the keys ignored at
// the menu, and the per-program state slot names.
#include <gtest/gtest.h>

#include <string>

#include "core/cpu.h"
#include "core/emu_config.h"
#include "frontend/commands.h"
#include "frontend/keys.h"
#include "frontend_fixture.h"
#include "plugins/plugins.h"
#include "system/savestate.h"

#include <SDL_keycode.h>

namespace {

// The machine exists, as it does at the menu: Run resets it.
class Menu : public FrontendTest {
protected:
    void SetUp() override
    {
        FrontendTest::SetUp();
        // If this fails, the test body is skipped, but TearDown still runs.
        ASSERT_EQ(cpuInit(), 0);
    }
    void TearDown() override
    {
        // The machine goes before the fixture it was built on, the reverse of SetUp.
        cpuShutdown();
        FrontendTest::TearDown();
    }
};

// Searches depth first and returns the first match, or null. The result points into the given
// menu, so that menu must be kept in a variable while the pointer is used.
const MenuItem* find(const std::vector<MenuItem>& items, int id)
{
    for (const MenuItem& i : items) {
        // An entry without text never matches, whatever its id, though its inner items are still
        // searched.
        if (i.id == id && !i.text.empty()) return &i;
        if (const MenuItem* inner = find(i.items, id)) return inner;
    }
    return nullptr;
}

TEST_F(Menu, EveryItemCarriesItsCommandId)
{
    // The language must be set before the menu is built, since its entry's check mark is tested at
    // the end.
    configSetText(emuConfig.Lang, "English");
    const std::vector<MenuItem> menu = menuBuild(false);
    // Fatal on a wrong size, because the loop below indexes five entries.
    ASSERT_EQ(menu.size(), 5u);
    const char* tops[] = {"&File", "&Emulator", "&Configuration", "&Language", "&Help"};
    for (size_t i = 0; i < 5; i++) EXPECT_EQ(menu[i].text, tops[i]);
    struct Item {
        int id;
        const char* text;
    };
    const Item items[] = {
        {40003, "Run &CD"}, {40026, "Run CD Though &Bios"}, {40004, "Run &EXE"}, {40001, "E&xit"},
        {40031, "Slot &1"}, {40035, "Slot &5"}, {40036, "&Other..."}, {40037, "Slot &1"}, {40041, "Slot &5"},
        {40042, "&Other..."}, {40014, "&Run"}, {40006, "Re&set"}, {40018, "&Plugins && Bios"},
        {40009, "&Graphics"}, {40010, "&Sound"}, {40011, "CD-&ROM"}, {40017, "&Controllers"},
        {40043, "&NetPlay"}, {40013, "C&PU"}, {40012, "&Memory cards"}, {50000, "English"}, {40007, "&Help"},
        {40002, "&About..."},
    };
    for (const Item& i : items) {
        const MenuItem* found = find(menu, i.id);
        ASSERT_NE(found, nullptr) << i.id;
        EXPECT_EQ(found->text, i.text) << i.id;
    }
    // The result needs no null test here: the loop has already asserted that 50000 is in the menu.
    EXPECT_TRUE(find(menu, 50000)->checked);
}

TEST_F(Menu, LoadSlotsWithoutAStateAreGreyed)
{
    // 0 marks a slot with a state and -1 one without, so only the third Load entry may be chosen.
    // The first slot is empty, which is why loading it below must give None.
    for (int n = 0; n < 5; n++) stateSlotUsed[n] = n == 2 ? 0 : -1;
    const std::vector<MenuItem> menu = menuBuild(false);
    for (int n = 0; n < 5; n++) {
        EXPECT_EQ(find(menu, CMD_LOAD_SLOT + n)->greyed, n != 2) << n;
        EXPECT_FALSE(find(menu, CMD_SAVE_SLOT + n)->greyed) << n;
    }
    // A greyed slot cannot be loaded.
    EXPECT_EQ(commandRun(CMD_LOAD_SLOT, nullptr), CommandResult::None);
}

TEST_F(Menu, FullscreenCarriesItsCheckMark)
{
    const std::vector<MenuItem> windowed = menuBuild(false), full = menuBuild(true);
    EXPECT_FALSE(find(windowed, CMD_FULLSCREEN)->checked);
    EXPECT_TRUE(find(full, CMD_FULLSCREEN)->checked);
}

TEST_F(Menu, ResetIsDoneByTheNextRunOnly)
{
    resetPending = 1;
    ASSERT_EQ(commandRun(CMD_RUN, nullptr), CommandResult::Run);
    EXPECT_EQ(resetPending, 0);
    // Reset at the menu only raises the flag; the Run after it does the work and lowers the flag
    // again.
    commandRun(CMD_RESET, nullptr);
    EXPECT_EQ(resetPending, 1);
    commandRun(CMD_RUN, nullptr);
    EXPECT_EQ(resetPending, 0);
}

TEST_F(Menu, KeysDoNothingAtTheMenu)
{
    running = 0;
    runState = 1;
    // Clears a stop request left from earlier, which would otherwise look like the work of one of
    // these keys.
    cpuClearStop();
    for (int32_t key : {SDLK_p, SDLK_SPACE, SDLK_ESCAPE, SDLK_1, SDLK_F1}) keyPressed(key);
    EXPECT_EQ(runState, 1);
    EXPECT_FALSE(cpuStopRequested);
    EXPECT_TRUE(prompts.empty());
}

TEST_F(Menu, PauseAndFrameAdvanceWhileRunning)
{
    running = 1;
    runState = 1;
    keyPressed(SDLK_p);
    EXPECT_EQ(runState, 0);
    keyPressed(SDLK_p);
    EXPECT_EQ(runState, 1);
    // Frame advance shows as runState 2, apart from paused (0) and running (1).
    keyPressed(SDLK_SPACE);
    EXPECT_EQ(runState, 2);
    // These are globals, so the menu's state is put back for the tests that follow.
    running = 0;
    runState = 1;
}

// Global because recordKey is a plain function and can capture nothing; the test has to empty it
// before use.
std::vector<int32_t> keys;
// A library entry: stdcall on 32-bit x86, which no lambda converts to.
void PLUGIN_CALL recordKey(int32_t key) { keys.push_back(key); }

// Keys of the GPU library's own (frame rate display, scaling) reach it.
TEST_F(Menu, OtherKeysGoToTheGpuLibrary)
{
    keys.clear();
    // The library entry is global too. No fatal assertion stands between here and the restore, so
    // recordKey cannot stay installed after the test.
    const GPUkeypressedFn saved = gpuLib.GPUkeypressed;
    gpuLib.GPUkeypressed = recordKey;
    running = 1;
    runState = 1;
    keyPressed(SDLK_INSERT);
    keyPressed(SDLK_HOME);
    keyPressed(SDLK_p);   // the front end's own: not passed on
    running = 0;
    keyPressed(SDLK_INSERT);   // at the menu: nothing
    gpuLib.GPUkeypressed = saved;
    // The p key above paused the run, so runState has to be set back.
    runState = 1;
    EXPECT_EQ(keys, (std::vector<int32_t>{SDLK_INSERT, SDLK_HOME}));
}

TEST_F(Menu, EachProgramHasStateSlotsOfItsOwn)
{
    EXPECT_EQ(exeLabel("/games/demo.exe"), "demo");
    // Only the last extension is dropped, and a leading dot, as in the next case, does not start
    // one.
    EXPECT_EQ(exeLabel("/games/archive.v2.psx"), "archive.v2");
    EXPECT_EQ(exeLabel("/games/.hidden"), ".hidden");
    EXPECT_EQ(exeLabel("plain"), "plain");
}

TEST_F(Menu, RecentGamesAreNewestFirstWithoutRepeats)
{
    writeFile(path("a.exe"), "PS-X EXE");
    // Adding a.exe again moves it to the front instead of listing it twice. b.cue is never
    // created: adding does not need the file to exist.
    for (const char* g : {"a.exe", "b.cue", "a.exe"}) recentAdd(path(g));
    EXPECT_EQ(recentGames(), (std::vector<std::string>{path("a.exe"), path("b.cue")}));
    // Three more than fit: the numbers run from 0 to RECENT_GAMES + 2, so the last is the newest,
    // and the older names, a.exe and b.cue among them, drop out.
    for (int i = 0; i < RECENT_GAMES + 3; i++) recentAdd(path("game" + std::to_string(i) + ".cue"));
    const std::vector<std::string> games = recentGames();
    ASSERT_EQ(games.size(), size_t(RECENT_GAMES));
    EXPECT_EQ(games[0], path("game" + std::to_string(RECENT_GAMES + 2) + ".cue"));
    const std::vector<MenuItem> menu = menuBuild(false);
    const MenuItem* first = find(menu, CMD_RECENT);
    ASSERT_NE(first, nullptr);
    // The menu shows the file name without its folder.
    EXPECT_EQ(first->text, "game" + std::to_string(RECENT_GAMES + 2) + ".cue");
}

TEST_F(Menu, ARecentGameThatIsGoneIsReported)
{
    recentAdd(path("gone.exe"));
    // CMD_RECENT is the newest entry, here the missing file. The failure shows only when it is
    // chosen, and no run starts.
    EXPECT_EQ(commandRun(CMD_RECENT, nullptr), CommandResult::None);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error opening file: " + path("gone.exe"));
}

}  // namespace
