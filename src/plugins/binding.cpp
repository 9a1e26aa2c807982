// KIVO-SCAFFOLD: placeholder until this module is built; every function here is replaced.
#include "plugins/plugins.h"
int spuOldInterfaceIncomplete = 0;
int netStarted = 0;
char programDir[256] = "./";
int pluginsLoad() { return -1; }
void pluginsRelease() {}
int bindGpu(const char*) { return -1; }
int bindCdr(const char*) { return -1; }
int bindSpu(const char*) { return -1; }
int bindPad1(const char*) { return -1; }
int bindPad2(const char*) { return -1; }
int bindNet(const char*) { return -1; }
void PLUGIN_CALL backendResetCallback() {}
int pluginsOpen(WindowHandle) { return 0; }
void pluginsClose() {}
uint8_t padBuildReply(const PadData&) { return 0; }
