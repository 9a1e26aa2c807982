// Save states: the whole machine in one gzip file.
#pragma once

#include <string>

#include "plugins/plugin_interface.h"

int stateSave(const char* path);
// A load that fails leaves the running machine exactly as it was.
int stateLoad(const char* path);
// Why the last stateLoad failed, in words for the user.
const char* stateLastError();
int stateCheck(const char* path);
void stateSlotsRefresh();

// Occupied menu slots 0-4: 0 a state file, -1 none.
extern int stateSlotUsed[5];
// The keyboard commands' current slot, 0-8.
extern int stateCurrentSlot;

// The largest SPU record a state may carry; a bigger size is corrupt data.
constexpr uint32_t STATE_MAX_SPU_RECORD = 16 * 1024 * 1024;

// Slot file names for the disc's label: menu slots 0-4, keyboard slots 0-8
// and the keyboard slots' movie copies.
std::string stateMenuSlotPath(int slot);
std::string stateKeySlotPath(int slot);
std::string stateKeyMoviePath(int slot);

// The keyboard commands: keys "1"-"9" save and F1-F9 load slot 0-8 of the
// running machine, each with its movie copy; messages go to GPUdisplayText.
void stateSaveKeySlot(int slot);
void stateLoadKeySlot(int slot);

// The menu commands, reached while the guest is stopped; the caller removes
// the menu before and runs the guest afterwards. resetPending is the front
// end's flag: a pending reset is done (and cleared) before a save.
void stateMenuSaveSlot(int slot, WindowHandle window, int& resetPending);
void stateMenuLoadSlot(int slot, WindowHandle window, int& resetPending);
void stateMenuSaveFile(const char* path, WindowHandle window, int& resetPending);
void stateMenuLoadFile(const char* path, WindowHandle window, int& resetPending);
