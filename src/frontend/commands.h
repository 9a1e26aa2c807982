// The main window's model: its menu, by command id, and what each command
// does. The desktop draws the menu and runs the guest when a command says so.
#pragma once

#include <string>
#include <vector>

#include "plugins/plugin_interface.h"

// Command ids of the menu.
enum MenuCommand : int {
    CMD_EXIT = 40001, CMD_ABOUT = 40002, CMD_RUN_CD = 40003, CMD_RUN_EXE = 40004, CMD_RESET = 40006,
    CMD_HELP = 40007, CMD_GRAPHICS = 40009, CMD_SOUND = 40010, CMD_CDROM = 40011, CMD_MEMCARDS = 40012,
    CMD_CPU = 40013, CMD_RUN = 40014, CMD_CONTROLLERS = 40017, CMD_PLUGINS = 40018, CMD_RUN_CD_BIOS = 40026,
    CMD_LOAD_SLOT = 40031, CMD_LOAD_OTHER = 40036, CMD_SAVE_SLOT = 40037, CMD_SAVE_OTHER = 40042,
    CMD_NETPLAY = 40043,
    // Kivo's own: Help -> Keys, the fullscreen switch, the recent games.
    CMD_KEYS = 40050, CMD_FULLSCREEN = 40051, CMD_RECENT = 40060,
    CMD_LANGUAGE = 50000,
};
constexpr int RECENT_GAMES = 8;

// 1 while the guest runs; keys are ignored while it is 0.
extern int running;
// The next Run (and the state commands) reset the machine first.
extern int resetPending;

struct MenuItem {
    std::string text;   // empty with id 0: a separator line
    int id = 0;
    bool greyed = false;
    bool checked = false;
    std::vector<MenuItem> items;   // a popup when not empty
};

// The menu as it is built now: greyed Load slots without a state file, the
// languages of "Langs/" with the check mark on Lang, the recent games.
std::vector<MenuItem> menuBuild(bool fullscreen);

// What the desktop does after a command.
enum class CommandResult {
    None,     // back to the menu
    Run,      // run the guest now
    Exit,     // end the program with 0
    Desktop,  // the desktop's own: a dialog, a picker, the fullscreen switch
};

// The commands that need no file; Run EXE, Run CD with an image and the
// state "Other..." commands pass theirs below.
CommandResult commandRun(int id, WindowHandle window);
CommandResult commandRunExe(const std::string& path, WindowHandle window);
// An image for the CD-ROM library first, when it takes one; empty: as set.
CommandResult commandRunCdImage(const std::string& image, bool throughBios, WindowHandle window);
CommandResult commandStateFile(bool save, const std::string& path, WindowHandle window);

// Whether a file starts with the PS-X EXE mark.
bool isPsxExe(const std::string& path);
// The label state and movie slot names take for an executable: its file
// name without folder and extension.
std::string exeLabel(const std::string& path);

// The recent games, newest first ("recent.txt" in the data directory).
std::vector<std::string> recentGames();
void recentAdd(const std::string& path);

// The keys of a running guest, for Help -> Keys and --help.
const char* keysHelp();
