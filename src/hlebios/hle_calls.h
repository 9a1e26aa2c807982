// What the parts of the built-in BIOS share among themselves: the lists of
// implemented calls, the console output, event delivery and the nesting of
// guest routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/cpu.h"
#include "core/emu_config.h"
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
std::span<const HleCall> hleHeapCalls();
std::span<const HleCall> hleCdromCalls();
std::span<const HleCall> hleCdAsyncCalls();

// The path inside the disc of a "cdrom:" name, as the console's loader
// reads it; false for a name on another device.
bool hleDiscPath(uint32_t nameAddress, std::string& path);
// Opens a disc file into a descriptor; false when there is none.
bool hleCdOpen(uint32_t nameAddress, FileDescriptor& d);
// Reads from the descriptor's position on; the bytes read, or -1.
uint32_t hleCdRead(FileDescriptor& d, uint32_t buffer, uint32_t length);

// The name matches the pattern of firstfile: "?" takes one character (and,
// as on the console, the end of the name), "*" the rest.
bool hleNameMatches(std::string_view pattern, std::string_view name);
// Continues the directory scan of firstfile and nextfile on "cdrom:" with
// the kept pattern from the kept record on; true with the 0x28-byte entry
// filled when a record matches.
bool hleCdScan(uint32_t entry);

// Sets up the kernel heap as the console's boot does.
void hleInitKernelHeap();

// Guest time the calls take: the console's BIOS runs its routines on the
// guest's processor, so a program that calls it in a loop gets as far per
// frame as on the console, whatever the host spends.
constexpr uint32_t HLE_CALL_CYCLES = 40;
constexpr uint32_t HLE_PRINTF_CYCLES = 2000;
constexpr uint32_t HLE_PRINTF_CYCLES_PER_BYTE = 80;
constexpr uint32_t HLE_CHAR_CYCLES = 150;
constexpr uint32_t HLE_SECTOR_CYCLES = 2000;
constexpr uint32_t HLE_CARD_CYCLES_PER_FRAME = 2000;
// One round of a call that waits for the hardware.
constexpr uint32_t HLE_WAIT_CYCLES = 400;
// With a BIOS image the console-output calls only print: its own routines
// take the time.
inline void hleChargeCycles(uint32_t cycles)
{
    if (emuConfig.Hle) cpuState.cycle += cycles;
}

// The console-output calls, installed with a BIOS image too.
void hlePuts();
void hlePrintf();
void hlePutchar();

// Prints text through consolePrintf as plain text, whatever its length.
void hleConsoleWrite(const char* text, size_t length);

// Where the kernel hangs for good after exit and SystemError: a branch to
// itself, with interrupts served as they come.
constexpr uint32_t HLE_HANG = 0x80000DF0;

// The kernel's configuration block in RAM, as GetConf answers it and games
// patch it: thread block count, event block count, stack top.
constexpr uint32_t HLE_CONF_BLOCK = 0x5620;

// A call that waits: the guest runs the call again after the events and
// interrupts due meanwhile, with its registers as they are.
void hleCallAgain();

// The event block of class, sub-class and specifier index in the event
// table, or null when one of them lies outside the table.
uint8_t* hleEventBlock(uint32_t cls, uint32_t sub, uint32_t index);
// Delivers an event: an enabled block whose mode asks for its handler runs
// the handler (ra kept), any other enabled block becomes delivered.
void hleDeliver(uint8_t* block);
// DeliverEvent from the kernel's own code.
void hleDeliverEvent(uint32_t descriptor, uint32_t specifier);

// Set while ReturnFromExecption abandons the guest routines of the
// interrupt it returns from: every nested run ends, and the host code that
// started one leaves the registers as they are.
bool hleAbandoning();
