// The built-in BIOS: installation, hooks, call tables, the exception handler.
#pragma once

#include <cstdint>

#include "system/state_stream.h"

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

// The routines of the hook table, by hook number 0-5.
void hleReturn();
void hleCallA0();
void hleCallB0();
void hleCallC0();
void hleBootstrap();
void hleExecReturn();

// The interrupt work of the exception handler: pads, vertical blank and
// root-counter events.
void hleInterrupt();

// The hook instruction: primary opcode 0x3B, hook number in the low bits.
constexpr uint32_t hleHookWord(uint32_t n) { return 0xEC000000 | n; }

// Where guest routines started by the BIOS return to.
constexpr uint32_t HLE_ROUTINE_RETURN = 0x80001000;
// The return hook of programs started by Exec.
constexpr uint32_t HLE_EXEC_RETURN = 0x8000;

// The top of the kernel's own stack, below the area games patch code into.
constexpr uint32_t HLE_KERNEL_STACK = 0x8000DF80;

// Where the BIOS image holds the kernel's name, "CEX-3000/1001/1002 by K.S.".
constexpr uint32_t HLE_KERNEL_NAME = 0x108;

// A guest address that maps to nothing: what the kernel's pointers hold
// while they are not set.
constexpr uint32_t HLE_NO_ADDRESS = 0xFFFFFFFF;

// The event table in the BIOS image buffer: 6 classes x 32 sub-classes x 32
// specifier indexes of 16-byte blocks.
constexpr uint32_t HLE_EVENT_TABLE = 0x1000;
constexpr uint32_t HLE_EVENT_TABLE_SIZE = 0x18000;
constexpr uint32_t HLE_EVENT_CLASSES = 6;
constexpr uint32_t HLE_EVENT_SUBCLASSES = 32;
constexpr uint32_t HLE_EVENT_INDEXES = 32;
constexpr uint32_t hleEventOffset(uint32_t cls, uint32_t sub, uint32_t index)
{
    return HLE_EVENT_TABLE + cls * 0x4000 + sub * 0x200 + index * 0x10;
}
// Fields of an event block.
constexpr uint32_t HLE_EVENT_DESCRIPTOR = 0, HLE_EVENT_STATUS = 4, HLE_EVENT_MODE = 8, HLE_EVENT_HANDLER = 12;
constexpr uint32_t HLE_EVENT_CLOSED = 0, HLE_EVENT_OPEN = 0x1000, HLE_EVENT_ENABLED = 0x2000,
                   HLE_EVENT_DELIVERED = 0x4000;
constexpr uint32_t HLE_EVENT_MODE_CALL = 0x1000;

struct ThreadBlock {
    uint32_t status;   // 0 free, 1 open, 2 running
    uint32_t unused;
    uint32_t gpr[32];
    uint32_t pc;
};
static_assert(sizeof(ThreadBlock) == 140);

// Devices a file descriptor is open on; 0 = free.
enum HleDevice : uint32_t { HLE_DEVICE_NONE, HLE_DEVICE_CARD1, HLE_DEVICE_CARD2, HLE_DEVICE_CDROM };

struct FileDescriptor {
    char name[28];     // card: the file name
    uint32_t device;
    uint32_t mode;     // the open flags
    uint32_t offset;   // in bytes
    uint32_t size;     // in bytes
    uint32_t slot;     // card: first directory frame 1-15; CD: first sector
};
static_assert(sizeof(FileDescriptor) == 48);

// The kernel's own state. Pointers into guest memory are kept as guest
// addresses and checked at every use.
struct HleKernel {
    uint32_t intHandlerSlots[8];   // interrupt handler records by priority; 0 = empty
    uint32_t entryIntBuffer;       // jump buffer of HookEntryInt
    uint32_t padWord;              // button word of PAD_init
    uint32_t padReplyArea1;
    uint32_t padReplyLength1;
    uint32_t padReplyArea2;
    uint32_t padReplyLength2;
    uint32_t heapStart;            // first chunk header
    ThreadBlock threads[8];
    uint32_t currentThread;
    FileDescriptor files[32];
    uint32_t cardState;
    uint32_t savedRegisters[35];   // r0-ra, lo, hi, pc of the last interrupt
    char scanPattern[32];          // of firstfile, continued by nextfile
    uint32_t scanNextSlot;
    uint32_t tokenNext;            // where strtok continues
    uint32_t randSeed;
    uint32_t heapEnd;              // RAM offset of the first byte after the heap
    uint32_t kernelHeapStart;      // the kernel heap of SysMalloc
    uint32_t kernelHeapEnd;
    uint32_t lastError;            // of the file calls, for _get_errno
    char cdDirectory[64];          // of "cdrom:" names without a backslash
};
static_assert(sizeof(HleKernel) == 2988);

extern HleKernel hleKernel;

// The kernel's block of a save state: written after the device blocks, so
// that readers that do not know it stop before it. A state without the
// block loads and leaves the kernel as it is.
int hleFreeze(StateStream stream, int mode);
