// Save states: the whole machine in one gzip file.
#pragma once

int stateSave(const char* path);
int stateLoad(const char* path);
int stateCheck(const char* path);
void stateSlotsRefresh();

// Occupied menu slots 0-4: 0 a state file, -1 none.
extern int stateSlotUsed[5];
// The keyboard commands' current slot, 0-8.
extern int stateCurrentSlot;

// The keyboard commands: keys "1"-"9" save and F1-F9 load slot 0-8 of the
// running machine, each with its movie copy; messages go to GPUdisplayText.
void stateSaveKeySlot(int slot);
void stateLoadKeySlot(int slot);
