// What the parts of the built-in BIOS share among themselves: the lists of
// implemented calls, the console output, event delivery and the nesting of
// guest routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "hlebios/hle.h"

enum HleTable : uint8_t { HLE_A0, HLE_B0, HLE_C0 };

struct HleCall {
    HleTable table;
    uint8_t number;
    HleRoutine routine;
};

// The implemented calls of each part, installed by hleInit.
std::span<const HleCall> hleCoreCalls();
std::span<const HleCall> hleLibraryCalls();
std::span<const HleCall> hleKernelCalls();
std::span<const HleCall> hleFileCalls();

// The console-output calls, installed with a BIOS image too.
void hlePuts();
void hlePrintf();
void hlePutchar();

// Prints text through consolePrintf as plain text, whatever its length.
void hleConsoleWrite(const char* text, size_t length);

// The event block of class, sub-class and specifier index in the event
// table, or null when one of them lies outside the table.
uint8_t* hleEventBlock(uint32_t cls, uint32_t sub, uint32_t index);
// Delivers an event: an enabled block whose mode asks for its handler runs
// the handler (ra kept), any other enabled block becomes delivered.
void hleDeliver(uint8_t* block);

// Set while ReturnFromExecption abandons the guest routines of the
// interrupt it returns from: every nested run ends, and the host code that
// started one leaves the registers as they are.
bool hleAbandoning();
