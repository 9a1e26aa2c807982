/*
 * Builds the main window's menu and carries out what is chosen from it. menuBuild encodes slots,
 * recent games and languages as offsets from a base id, and commandRun turns the id back into an
 * index; for games and languages it reads the list again and checks the index against its present
 * size. The run functions open the plug-in libraries and prepare the machine before they answer
 * Run, and the caller then runs the guest. resetPending links the commands: Reset only sets it,
 * and a run that resets clears it. Ids not handled here come back as Desktop.
 */
#include "frontend/commands.h"

#include <cstdio>
#include <cstring>

#include "core/cpu.h"
#include "core/emu_config.h"
#include "frontend/language.h"
#include "frontend/settings.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/shell.h"
#include "plugins/plugins.h"
#include "system/boot.h"
#include "system/savestate.h"

int running = 0;
// Starts at 1 so that the first Run resets the machine.
int resetPending = 1;

namespace {

MenuItem item(const char* text, int id) { return {text, id, false, false, {}}; }
MenuItem separator() { return {}; }
MenuItem popup(const char* text, std::vector<MenuItem> items) { return {text, 0, false, false, std::move(items)}; }

// Builds five slots with the ids first to first + 4, then "Other..." under its own id. The Load
// menu greys slots marked unused; the Save menu does not, since an empty slot can be filled.
std::vector<MenuItem> slotItems(int first, int other, bool greyUnused)
{
    std::vector<MenuItem> items;
    for (int n = 0; n < 5; n++) {
        const std::string text = "Slot &" + std::to_string(n + 1);
        MenuItem i = item(text.c_str(), first + n);
        i.greyed = greyUnused && stateSlotUsed[n] == -1;
        items.push_back(i);
    }
    items.push_back(item("&Other...", other));
    return items;
}

std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string recentFile() { return std::string(programDir) + "recent.txt"; }

// The common end of the Run commands that open the libraries themselves.
CommandResult runOpened(WindowHandle window, bool reset)
{
    // The libraries are opened before the reset. Without a pending reset the guest goes on from
    // where it stopped.
    pluginsOpen(window);
    if (reset) {
        cpuReset();
        resetPending = 0;
    }
    return CommandResult::Run;
}

}  // namespace

std::vector<MenuItem> menuBuild(bool fullscreen)
{
    std::vector<MenuItem> recent;
    const std::vector<std::string> games = recentGames();
    // The id carries the position in the list: the third game gets 40062, and commandRun subtracts
    // CMD_RECENT to find entry 2 again.
    for (size_t i = 0; i < games.size(); i++) recent.push_back(item(baseName(games[i]).c_str(), CMD_RECENT + int(i)));
    if (recent.empty()) {
        // An empty list still shows one greyed line. Its id points at entry 0, which commandRun
        // finds missing and ignores.
        recent.push_back(item("(none)", CMD_RECENT));
        recent.back().greyed = true;
    }
    MenuItem full = item("&Fullscreen\tAlt+Enter", CMD_FULLSCREEN);
    full.checked = fullscreen;
    std::vector<MenuItem> languages;
    for (const LanguageItem& l : languageMenuBuild(languageTable())) {
        languages.push_back(item(l.text.c_str(), l.id));
        languages.back().checked = l.checked;
    }
    return {
        popup("&File", {item("Run &CD", CMD_RUN_CD), item("Run CD Though &Bios", CMD_RUN_CD_BIOS),
                        item("Run &EXE", CMD_RUN_EXE), popup("Recent &Games", recent), separator(),
                        popup("&States", {popup("&Load", slotItems(CMD_LOAD_SLOT, CMD_LOAD_OTHER, true)),
                                          popup("&Save", slotItems(CMD_SAVE_SLOT, CMD_SAVE_OTHER, false))}),
                        separator(), item("E&xit", CMD_EXIT)}),
        popup("&Emulator", {item("&Run", CMD_RUN), item("Re&set", CMD_RESET), separator(), full}),
        popup("&Configuration",
              {item("&Plugins && Bios", CMD_PLUGINS), separator(), item("&Graphics", CMD_GRAPHICS),
               item("&Sound", CMD_SOUND), item("CD-&ROM", CMD_CDROM), item("&Controllers", CMD_CONTROLLERS),
               separator(), item("&NetPlay", CMD_NETPLAY), separator(), item("C&PU", CMD_CPU),
               item("&Memory cards", CMD_MEMCARDS)}),
        popup("&Language", languages),
        popup("&Help", {item("&Help", CMD_HELP), item("&Keys", CMD_KEYS), separator(), item("&About...", CMD_ABOUT)}),
    };
}

CommandResult commandRun(int id, WindowHandle window)
{
    if (id >= CMD_LOAD_SLOT && id < CMD_LOAD_SLOT + 5) {
        const int slot = id - CMD_LOAD_SLOT;
        if (stateSlotUsed[slot] == -1) return CommandResult::None;
        stateMenuLoadSlot(slot, window, resetPending);
        return CommandResult::Run;
    }
    if (id >= CMD_SAVE_SLOT && id < CMD_SAVE_SLOT + 5) {
        stateMenuSaveSlot(id - CMD_SAVE_SLOT, window, resetPending);
        return CommandResult::Run;
    }
    // No other command has an id from 50000 up, so anything there is taken as a language; the
    // table size sets the upper limit.
    if (id >= CMD_LANGUAGE) {
        const std::vector<std::string> table = languageTable();
        const size_t k = size_t(id - CMD_LANGUAGE);
        if (k >= table.size()) return CommandResult::None;
        configSetText(emuConfig.Lang, table[k].c_str());
        settingsSave();
        settingsLoad();
        languageReload();
        return CommandResult::None;
    }
    if (id >= CMD_RECENT && id < CMD_RECENT + RECENT_GAMES) {
        const std::vector<std::string> games = recentGames();
        const size_t i = size_t(id - CMD_RECENT);
        if (i >= games.size()) return CommandResult::None;
        if (!fileExists(games[i].c_str())) {
            showMessage("Error opening file: %s", games[i].c_str());
            return CommandResult::None;
        }
        return isPsxExe(games[i]) ? commandRunExe(games[i], window) : commandRunCdImage(games[i], false, window);
    }
    switch (id) {
    case CMD_RUN_CD:
    case CMD_RUN_CD_BIOS:
        // A library that takes an image path needs one picked first, which is left to the desktop.
        // Otherwise the run starts at once with an empty image, meaning the library's own setting.
        if (cdrLib.CDRsetImagePath) return CommandResult::Desktop;
        return commandRunCdImage("", id == CMD_RUN_CD_BIOS, window);
    case CMD_RUN:
        return runOpened(window, resetPending != 0);
    case CMD_RESET:
        resetPending = 1;
        return CommandResult::None;
    case CMD_GRAPHICS:
        if (gpuLib.GPUconfigure) gpuLib.GPUconfigure();
        return CommandResult::None;
    case CMD_SOUND:
        if (spuLib.SPUconfigure) spuLib.SPUconfigure();
        return CommandResult::None;
    case CMD_CDROM:
        if (cdrLib.CDRconfigure) cdrLib.CDRconfigure();
        return CommandResult::None;
    case CMD_CONTROLLERS:
        if (pad1Lib.PADconfigure) pad1Lib.PADconfigure();
        // With the same library set for both pads, its dialog opens once instead of twice.
        if (std::strcmp(emuConfig.Pad1, emuConfig.Pad2) != 0 && pad2Lib.PADconfigure) pad2Lib.PADconfigure();
        return CommandResult::None;
    case CMD_HELP:
        if (shellOpenDocument("Readme.txt") != 0) showMessage("Could not open Readme.txt");
        return CommandResult::None;
    case CMD_EXIT:
        return CommandResult::Exit;
    default:
        return CommandResult::Desktop;
    }
}

CommandResult commandRunExe(const std::string& path, WindowHandle window)
{
    // Tested before the libraries are opened, so a wrong file leaves them and resetPending as they
    // were.
    if (!isPsxExe(path)) {
        // bootLoadExe says why (not a file, a CPE or COFF file, ...).
        bootLoadExe(path.c_str());
        return CommandResult::None;
    }
    pluginsOpen(window);
    // The reset precedes the load, so that the program goes into a freshly reset machine.
    cpuReset();
    resetPending = 0;
    bootLoadExe(path.c_str());
    // Each program has slots of its own, named after its file.
    std::snprintf(CdromLabel, sizeof CdromLabel, "%s", exeLabel(path).c_str());
    recentAdd(path);
    return CommandResult::Run;
}

CommandResult commandRunCdImage(const std::string& image, bool throughBios, WindowHandle window)
{
    // The path has to be set before pluginsOpen, so that the library already has it when it is
    // opened.
    if (!image.empty() && cdrLib.CDRsetImagePath) cdrLib.CDRsetImagePath(image.c_str());
    pluginsOpen(window);
    // Through the BIOS, the reset machine is left to boot the disc, so bootStartDisc is not
    // called. Otherwise the disc is started directly, and a failure closes the libraries again,
    // shows the message and keeps the image out of the recent games.
    if (throughBios) {
        bootIdentifyDisc();
        cpuReset();
        resetPending = 0;
    } else {
        cpuReset();
        resetPending = 0;
        bootIdentifyDisc();
        if (bootStartDisc() != 0) {
            pluginsClose();
            showMessage("Could not load Cdrom");
            return CommandResult::None;
        }
    }
    if (!image.empty()) recentAdd(image);
    return CommandResult::Run;
}

CommandResult commandStateFile(bool save, const std::string& path, WindowHandle window)
{
    if (save) stateMenuSaveFile(path.c_str(), window, resetPending);
    else stateMenuLoadFile(path.c_str(), window, resetPending);
    return CommandResult::Run;
}

bool isPsxExe(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char magic[8] = {};
    const bool ok = std::fread(magic, 1, 8, f) == 8 && std::memcmp(magic, "PS-X EXE", 8) == 0;
    std::fclose(f);
    return ok;
}

std::string exeLabel(const std::string& path)
{
    std::string name = baseName(path);
    const size_t dot = name.find_last_of('.');
    // A leading dot does not begin an extension: ".game" stays whole, while "disc.v2.exe" becomes
    // "disc.v2".
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// Reads one path per line and stops at RECENT_GAMES entries. A missing file gives an empty list,
// as before the first game is run.
std::vector<std::string> recentGames()
{
    std::vector<std::string> games;
    std::FILE* f = std::fopen(recentFile().c_str(), "rb");
    if (!f) return games;
    char line[1024];
    while (games.size() < RECENT_GAMES && std::fgets(line, sizeof line, f)) {
        // strcspn gives the full length when there is no line end, so a last line without one
        // stays intact.
        line[std::strcspn(line, "\r\n")] = 0;
        if (line[0] == '/') games.push_back(line);
    }
    std::fclose(f);
    return games;
}

void recentAdd(const std::string& path)
{
    const std::string full = absolutePath(path.c_str());
    // A path with a line break would read back as two lines, so it is not recorded.
    if (full.find('\n') != std::string::npos) return;
    std::vector<std::string> games = recentGames();
    std::string out = full + "\n";
    // The new path is already counted, so at most seven old ones follow. An older copy of it fails
    // the first test and uses up no place: running the third of eight games again moves it to the
    // front and keeps the other seven.
    int kept = 1;
    for (const std::string& g : games)
        if (g != full && kept++ < RECENT_GAMES) out += g + "\n";
    fileWriteWhole(recentFile().c_str(), out.data(), out.size());
}

const char* keysHelp()
{
    return "Escape        back to the menu\n"
           "P             pause / resume\n"
           "Space         advance one frame (then paused)\n"
           "1-9           save the keyboard state slot 1-9\n"
           "F1-F9         load the keyboard state slot 1-9\n"
           "Keypad 0-6 .  frame limit options\n"
           "F12           snapshot (unless quick keys are off)\n"
           "Alt+Enter     fullscreen\n"
           "Insert        frame rate display (GPU library)\n"
           "Home          smooth or sharp scaling (GPU library)\n";
}
