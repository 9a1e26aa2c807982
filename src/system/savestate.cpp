// KIVO-SCAFFOLD: placeholder until this module is built; every function here is replaced.
#include "system/savestate.h"
int stateSlotUsed[5] = {-1, -1, -1, -1, -1};
int stateCurrentSlot = 0;
int stateSave(const char*) { return -1; }
int stateLoad(const char*) { return -1; }
int stateCheck(const char*) { return -1; }
void stateSlotsRefresh() {}
void stateSaveKeySlot(int) {}
void stateLoadKeySlot(int) {}
