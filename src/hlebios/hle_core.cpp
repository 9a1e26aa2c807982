// The built-in BIOS's core: installation at reset, the hooks, the call
// dispatch, the exception handler, nested guest routines, the boot hook and
// the return path of programs started by Exec.
#include <algorithm>
#include <cstring>

#include "bus/io.h"
#include "bus/memory.h"
#include "core/cpu.h"
#include "core/emu_config.h"
#include "hlebios/hle.h"
#include "hlebios/hle_calls.h"
#include "hlebios/hle_guest.h"
#include "platform/messages.h"
#include "system/boot.h"

HleRoutine callTableA0[256];
HleRoutine callTableB0[256];
HleRoutine callTableC0[256];

namespace {

constexpr HleKernel initialKernel()
{
    HleKernel k{};
    k.entryIntBuffer = HLE_NO_ADDRESS;
    k.padWord = HLE_NO_ADDRESS;
    k.padReplyArea1 = HLE_NO_ADDRESS;
    k.padReplyArea2 = HLE_NO_ADDRESS;
    k.heapStart = HLE_NO_ADDRESS;
    k.cardState = 0xFFFFFFFF;
    k.tokenNext = HLE_NO_ADDRESS;
    k.randSeed = 1;
    return k;
}

// Registers as SavedRegisters holds them: r0-ra, lo, hi, pc.
constexpr uint32_t kSavedLo = 32, kSavedHi = 33, kSavedPc = 34;

// Nested guest routines re-enter the backend on the host stack; a guest that
// keeps nesting them (handlers that enable interrupts and never return) is
// stopped from nesting deeper than this.
constexpr int kMaxRunDepth = 32;

int runDepth = 0;
// runDepth when the interrupt being handled began; -1 outside interrupts.
int exceptionDepth = -1;
bool abandoning = false;

// RAM words of the installed kernel: (RAM offset, value).
struct RamWord {
    uint32_t offset;
    uint32_t value;
};
constexpr RamWord kRamWords[] = {
    {0x0874, 0x4C54 - 0x0884},
    {0x068C, 0x00000C80},
    {0x0150, 0x00000160},
    {0x0154, 0x00000320},
    {0x0160, 0x00000248},
    {0x0000, hleHookWord(0)},
    {0x00A0, hleHookWord(1)},
    {0x00B0, hleHookWord(2)},
    {0x00C0, hleHookWord(3)},
    {0x4C54, hleHookWord(0)},
    {HLE_EXEC_RETURN, hleHookWord(5)},
    {0x07A0, hleHookWord(0)},
    {0x0884, hleHookWord(0)},
    {0x0894, hleHookWord(0)},
};
// The device name "bu" and its terminator.
constexpr uint32_t kDeviceNameOffset = 0x0248;

HleRoutine* tableOf(HleTable t)
{
    switch (t) {
    case HLE_A0: return callTableA0;
    case HLE_B0: return callTableB0;
    case HLE_C0: return callTableC0;
    }
    return callTableA0;
}

void install(std::span<const HleCall> calls)
{
    for (const HleCall& c : calls) tableOf(c.table)[c.number] = c.routine;
}

void dispatch(const HleRoutine* table)
{
    if (HleRoutine routine = table[cpuState.gpr[T1] & 0xFF]) routine();
    cpuTestEvents();
}

void popStatus()
{
    uint32_t& status = cpuState.cp0[CP0_STATUS];
    status = (status & 0xFFFFFFF0) | ((status & 0x3C) >> 2);
}

uint32_t resumeAddress()
{
    const uint32_t* cp0 = cpuState.cp0;
    return cp0[CP0_EXCEPTPC] + ((cp0[CP0_CAUSE] & 0x80000000) ? 4 : 0);
}

void finishException()
{
    cpuState.pc = resumeAddress();
    popStatus();
}

void saveRegisters(uint32_t (&saved)[35])
{
    std::copy(cpuState.gpr, cpuState.gpr + 32, saved);
    saved[kSavedLo] = cpuState.lo;
    saved[kSavedHi] = cpuState.hi;
    saved[kSavedPc] = cpuState.pc;
}

void restoreRegisters(const uint32_t (&saved)[35])
{
    std::copy(saved, saved + 32, cpuState.gpr);
    cpuState.lo = saved[kSavedLo];
    cpuState.hi = saved[kSavedHi];
}

// Loads the context of a jump buffer hooked by HookEntryInt; false when the
// buffer is not (or no longer) in guest memory.
bool resumeAtEntryInt()
{
    const uint8_t* b = hleRecord(hleKernel.entryIntBuffer, 48);
    if (!b) return false;
    ioWrite32(0x1F801070, 0xFFFFFFFF);
    cpuState.gpr[RA] = memLoad32(b);
    cpuState.gpr[SP] = memLoad32(b + 4);
    cpuState.gpr[FP] = memLoad32(b + 8);
    for (uint32_t i = 0; i < 8; i++) cpuState.gpr[S0 + i] = memLoad32(b + 12 + 4 * i);
    cpuState.gpr[GP] = memLoad32(b + 44);
    cpuState.gpr[V0] = 1;
    cpuState.pc = cpuState.gpr[RA];
    return true;
}

void interruptException()
{
    uint32_t saved[35];
    saveRegisters(saved);
    std::copy(saved, saved + 35, hleKernel.savedRegisters);

    hleInterrupt();
    if (abandoning) return;

    for (uint32_t slot : hleKernel.intHandlerSlots) {
        if (!slot) continue;
        const uint8_t* record = hleRecord(slot, 12);
        if (!record) continue;
        cpuState.gpr[S0] = memLoad32(record + 8);
        hleRunGuestRoutine(memLoad32(record + 4));
        if (abandoning) return;
    }

    if (resumeAtEntryInt()) return;

    ioWrite16(0x1F801070, 0);
    // The interrupted program gets its registers back: the handlers above
    // ran on them.
    restoreRegisters(saved);
    finishException();
}

void systemCall()
{
    uint32_t& status = cpuState.cp0[CP0_STATUS];
    switch (cpuState.gpr[A0]) {
    case 1: status &= ~0x404u; break;
    case 2: status |= 0x404; break;
    default: break;
    }
    cpuState.pc = cpuState.cp0[CP0_EXCEPTPC] + 4;
    popStatus();
}

// B0 0x17
void returnFromException()
{
    const uint32_t* saved = hleKernel.savedRegisters;
    std::copy(saved, saved + 32, cpuState.gpr);
    cpuState.lo = saved[kSavedLo];
    cpuState.hi = saved[kSavedHi];
    finishException();
    // From inside a handler this leaves the whole interrupt: the handler's
    // nested run ends instead of running the interrupted program on top of it.
    if (exceptionDepth >= 0 && runDepth > exceptionDepth) abandoning = true;
}

// B0 0x18
void resetEntryInt()
{
    hleKernel.entryIntBuffer = HLE_NO_ADDRESS;
    hleReturnTo();
}

// B0 0x19
void hookEntryInt()
{
    hleKernel.entryIntBuffer = cpuState.gpr[A0];
    hleReturnTo();
}

// C0 0x02 and 0x03: priorities outside the eight slots are refused.
void setHandlerSlot(uint32_t value)
{
    const uint32_t priority = cpuState.gpr[A0];
    if (priority < 8) {
        hleKernel.intHandlerSlots[priority] = value;
        cpuState.gpr[V0] = 0;
    } else {
        cpuState.gpr[V0] = 0xFFFFFFFF;
    }
    hleReturnTo();
}

void sysEnqIntRP() { setHandlerSlot(cpuState.gpr[A1]); }
void sysDeqIntRP() { setHandlerSlot(0); }

constexpr HleCall kCoreCalls[] = {
    {HLE_B0, 0x17, returnFromException},
    {HLE_B0, 0x18, resetEntryInt},
    {HLE_B0, 0x19, hookEntryInt},
    {HLE_C0, 0x02, sysEnqIntRP},
    {HLE_C0, 0x03, sysDeqIntRP},
};

}  // namespace

HleKernel hleKernel = initialKernel();

const HleRoutine hleHooks[8] = {hleReturn, hleCallA0, hleCallB0, hleCallC0, hleBootstrap, hleExecReturn,
                                nullptr, nullptr};

std::span<const HleCall> hleCoreCalls() { return kCoreCalls; }

bool hleAbandoning() { return abandoning; }

void hleDefaultCall() { hleReturnTo(); }

void hleReturn()
{
    hleReturnTo();
    cpuTestEvents();
}

void hleCallA0() { dispatch(callTableA0); }
void hleCallB0() { dispatch(callTableB0); }
void hleCallC0() { dispatch(callTableC0); }

void hleBootstrap()
{
    consolePrintf("hleBootstrap\n");
    bootIdentifyDisc();
    bootStartDisc();
    consolePrintf("CdromLabel: \"%.32s\": PC = %8.8lx (SP = %8.8lx)\n", CdromLabel,
                  static_cast<unsigned long>(cpuState.pc), static_cast<unsigned long>(cpuState.gpr[SP]));
}

void hleExecReturn()
{
    const uint32_t address = cpuState.gpr[S0];
    const uint8_t* h = hleRecord(address, 60);
    consolePrintf("ExecRet %x: %x\n", address, h ? memLoad32(h + 0x34) : 0);
    if (h) {
        cpuState.gpr[RA] = memLoad32(h + 0x34);
        cpuState.gpr[SP] = memLoad32(h + 0x28);
        cpuState.gpr[FP] = memLoad32(h + 0x2C);
        cpuState.gpr[GP] = memLoad32(h + 0x30);
        cpuState.gpr[S0] = memLoad32(h + 0x38);
    }
    cpuState.gpr[V0] = 1;
    hleReturnTo();
}

void hleInit()
{
    std::fill(std::begin(callTableA0), std::end(callTableA0), nullptr);
    std::fill(std::begin(callTableB0), std::end(callTableB0), nullptr);
    std::fill(std::begin(callTableC0), std::end(callTableC0), nullptr);
    callTableA0[0x3E] = hlePuts;
    callTableB0[0x3F] = hlePuts;
    callTableA0[0x3F] = hlePrintf;
    callTableB0[0x3D] = hlePutchar;
    if (!emuConfig.Hle) return;

    for (HleRoutine* table : {callTableA0, callTableB0, callTableC0})
        std::replace(table, table + 256, HleRoutine(nullptr), HleRoutine(hleDefaultCall));
    install(hleCoreCalls());
    install(hleLibraryCalls());
    install(hleKernelCalls());
    install(hleFileCalls());

    std::memset(biosRom + HLE_EVENT_TABLE, 0, HLE_EVENT_TABLE_SIZE);
    for (const RamWord& w : kRamWords) memStore32(ram + w.offset, w.value);
    memStore16(ram + kDeviceNameOffset, 0x7562);
    ram[kDeviceNameOffset + 2] = 0;
    memStore32(biosRom, hleHookWord(4));

    std::fill(std::begin(hleKernel.intHandlerSlots), std::end(hleKernel.intHandlerSlots), 0);
    std::memset(hleKernel.threads, 0, sizeof hleKernel.threads);
    hleKernel.threads[0].status = 2;
    // The generator and strtok's position start afresh, so that a run
    // repeats exactly from reset.
    hleKernel.randSeed = 1;
    hleKernel.tokenNext = HLE_NO_ADDRESS;
    runDepth = 0;
    exceptionDepth = -1;
    abandoning = false;
}

void hleShutdown() {}

void hleRunGuestRoutine(uint32_t address)
{
    if (runDepth >= kMaxRunDepth) return;
    cpuState.pc = address;
    cpuState.gpr[RA] = HLE_ROUTINE_RETURN;
    ++runDepth;
    while (cpuState.pc != HLE_ROUTINE_RETURN && !abandoning && !cpuShouldStop()) currentBackend->runBlock();
    --runDepth;
}

void hleException()
{
    switch (cpuState.cp0[CP0_CAUSE] & 0x3C) {
    case 0x00: {
        const bool outerAbandoning = abandoning;
        const int outerDepth = exceptionDepth;
        abandoning = false;
        exceptionDepth = runDepth;
        interruptException();
        abandoning = outerAbandoning;
        exceptionDepth = outerDepth;
        break;
    }
    case 0x20: systemCall(); break;
    default: finishException(); break;
    }
}
