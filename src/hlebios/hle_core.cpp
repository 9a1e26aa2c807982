// KIVO-SCAFFOLD: placeholder until this module is built; every function here is replaced.
#include "hlebios/hle.h"
HleRoutine callTableA0[256];
HleRoutine callTableB0[256];
HleRoutine callTableC0[256];
const HleRoutine hleHooks[8] = {};
void hleInit() {}
void hleShutdown() {}
void hleException() {}
void hleRunGuestRoutine(uint32_t) {}
void hleDefaultCall() {}
