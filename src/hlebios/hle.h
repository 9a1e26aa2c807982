// The built-in BIOS: installation, hooks, call tables, the exception handler.
#pragma once

#include <cstdint>

using HleRoutine = void (*)();

extern HleRoutine callTableA0[256];
extern HleRoutine callTableB0[256];
extern HleRoutine callTableC0[256];
extern const HleRoutine hleHooks[8];   // null for the hooks without a routine

void hleInit();
void hleShutdown();
void hleException();
void hleRunGuestRoutine(uint32_t address);
void hleDefaultCall();
