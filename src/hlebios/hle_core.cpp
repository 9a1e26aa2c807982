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

// The console's exception vector: a jump to the kernel's handler at 0xC80.
constexpr uint32_t kVector = 0x80;
constexpr uint32_t kVectorWords[4] = {0x3C1A0000, 0x275A0C80, 0x03400008, 0x00000000};
// The handler begins with the 1995 kernel's first fourteen words, which
// games rewrite as they stand, and enters the host at its fifteenth. They
// keep at, v0, v1 and ra in the current thread's block, found through the
// process block that the word at 0x108 points to.
constexpr uint32_t kHandler = 0x0C80;
constexpr uint32_t kHandlerWords[14] = {0x00000000, 0x00000000, 0x241A0100, 0x8F5A0008, 0x00000000,
                                        0x8F5A0000, 0x00000000, 0x235A0008, 0xAF410004, 0xAF420008,
                                        0xAF43000C, 0xAF5F007C, 0x40026800, 0x00000000};
constexpr uint32_t kHandlerEntry = kHandler + 4 * std::size(kHandlerWords);
constexpr uint32_t kProcessPointer = 0x0108, kProcessBlock = 0x0E00, kThreadBlock = 0x0E10;
// Registers in the thread block: r(n) at 0x08 + 4n.
constexpr uint32_t kThreadV0 = kThreadBlock + 0x10, kThreadT1 = kThreadBlock + 0x2C;
// Then the handler keeps t1 too, takes v0 back and goes on to the host
// through C0 0x06 (ExceptionHandler), with k0 still on the thread block.
constexpr uint32_t kHandlerTail[5] = {
    0xAF490024,   // sw    t1, 0x24(k0)
    0x8F420008,   // lw    v0, 8(k0)
    0x24090006,   // addiu t1, zero, 6
    0x08000030,   // j     0xC0
    0x00000000,   // nop
};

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
    // Bytes 4-9 of the console's copy of the vector at 0: programs read them.
    {0x0004, 0x275A0C80},
    {0x0008, 0x03400008},
    {kProcessPointer, kProcessBlock},
    {kProcessBlock, kThreadBlock},
    {HLE_HANG & 0x1FFFFF, 0x1000FFFF},   // b . (the delay slot's nop follows)
};
constexpr char kKernelName[] = "CEX-3000/1001/1002 by K.S.";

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

// The table stub of the call being answered.
uint32_t callStub = 0;

void dispatch(const HleRoutine* table, uint32_t stub)
{
    callStub = stub;
    hleChargeCycles(HLE_CALL_CYCLES);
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

// An element of an interrupt chain: +0 the next element, +4 func2, run
// only when func1 answered non-zero (with that answer in a0), +8 func1, run
// whenever the walk reaches the element.
constexpr uint32_t kElementSize = 16;
// A chain longer than this went round a loop the guest made.
constexpr uint32_t kMaxElements = 256;

// Walks the chain of one priority; false when a function left the interrupt
// with ReturnFromExecption.
bool walkChain(uint32_t head)
{
    uint32_t element = head;
    for (uint32_t n = 0; n < kMaxElements && element; n++) {
        const uint8_t* e = hleRecord(element, kElementSize);
        if (!e) return true;
        const uint32_t next = memLoad32(e), func2 = memLoad32(e + 4), func1 = memLoad32(e + 8);
        if (func1) {
            hleRunGuestRoutine(func1);
            if (abandoning) return false;
            const uint32_t answer = cpuState.gpr[V0];
            if (answer && func2) {
                cpuState.gpr[A0] = answer;
                hleRunGuestRoutine(func2);
                if (abandoning) return false;
            }
        }
        element = next;
    }
    return true;
}

void interruptException()
{
    uint32_t saved[35];
    saveRegisters(saved);
    std::copy(saved, saved + 35, hleKernel.savedRegisters);

    hleInterrupt();
    if (abandoning) return;

    for (uint32_t head : hleKernel.intHandlerSlots)
        if (!walkChain(head)) return;

    if (resumeAtEntryInt()) return;

    ioWrite16(0x1F801070, 0);
    // The interrupted program gets its registers back: the handlers above
    // ran on them.
    restoreRegisters(saved);
    finishException();
}

// The events of the exceptions that are not interrupts.
constexpr uint32_t kCpuEventClass = 0xF0000010;
constexpr uint32_t kBadSystemCall = 0x4000;

void systemCall()
{
    uint32_t& status = cpuState.cp0[CP0_STATUS];
    switch (cpuState.gpr[A0]) {
    case 0: break;
    case 1:
        // The caller learns whether interrupts were on, to put them back.
        cpuState.gpr[V0] = (status & 0x404) == 0x404 ? 1 : 0;
        status &= ~0x404u;
        break;
    case 2: status |= 0x404; break;
    case 3: break;   // the console's thread switch; threads change through ChangeTh here
    default: {
        // A handler of the event runs on the program's registers, which
        // the console's kernel keeps aside for the time of the call.
        uint32_t saved[35];
        saveRegisters(saved);
        hleDeliverEvent(kCpuEventClass, kBadSystemCall);
        if (abandoning) return;
        restoreRegisters(saved);
        break;
    }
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

// C0 0x02: the element goes in front of its chain, so the newest runs
// first. Priorities outside the eight chains are refused.
void sysEnqIntRP()
{
    const uint32_t priority = cpuState.gpr[A0], element = cpuState.gpr[A1];
    uint8_t* e = hleRecord(element, kElementSize);
    if (priority >= 8 || !e) {
        hleResult(0xFFFFFFFF);
        return;
    }
    memStore32(e, hleKernel.intHandlerSlots[priority]);
    hleKernel.intHandlerSlots[priority] = element;
    hleResult(0);
}

// C0 0x03: unlinks the element wherever it stands in its chain.
void sysDeqIntRP()
{
    const uint32_t priority = cpuState.gpr[A0], element = cpuState.gpr[A1];
    if (priority >= 8) {
        hleResult(0xFFFFFFFF);
        return;
    }
    uint32_t* link = &hleKernel.intHandlerSlots[priority];
    uint8_t* linkHost = nullptr;   // the element whose next word is the link, or the head
    for (uint32_t n = 0; n < kMaxElements; n++) {
        const uint32_t current = linkHost ? memLoad32(linkHost) : *link;
        if (!current) break;
        uint8_t* e = hleRecord(current, kElementSize);
        if (!e) break;
        if (current == element) {
            if (linkHost) memStore32(linkHost, memLoad32(e));
            else *link = memLoad32(e);
            break;
        }
        linkHost = e;
    }
    hleResult(0);
}

// The exception as the kernel's handler takes it.
void handleException()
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

// C0 0x06, reached when a program's vector goes on to the kernel's handler:
// t1 and v0 are the registers the handler's words changed.
void exceptionHandler()
{
    cpuState.gpr[T1] = memLoad32(ram + kThreadT1);
    cpuState.gpr[V0] = memLoad32(ram + kThreadV0);
    handleException();
}

constexpr HleCall kCoreCalls[] = {
    {HLE_C0, 0x06, exceptionHandler},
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

void hleCallA0() { dispatch(callTableA0, 0xA0); }
void hleCallB0() { dispatch(callTableB0, 0xB0); }
void hleCallC0() { dispatch(callTableC0, 0xC0); }

void hleCallAgain()
{
    hleChargeCycles(HLE_WAIT_CYCLES);
    cpuState.pc = callStub;
}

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
    install(hleHeapCalls());
    install(hleCdromCalls());

    std::memset(biosRom + HLE_EVENT_TABLE, 0, HLE_EVENT_TABLE_SIZE);
    for (const RamWord& w : kRamWords) memStore32(ram + w.offset, w.value);
    for (uint32_t i = 0; i < std::size(kVectorWords); i++) memStore32(ram + kVector + 4 * i, kVectorWords[i]);
    for (uint32_t i = 0; i < std::size(kHandlerWords); i++) memStore32(ram + kHandler + 4 * i, kHandlerWords[i]);
    for (uint32_t i = 0; i < std::size(kHandlerTail); i++) memStore32(ram + kHandlerEntry + 4 * i, kHandlerTail[i]);
    memStore16(ram + kDeviceNameOffset, 0x7562);
    ram[kDeviceNameOffset + 2] = 0;
    memStore32(biosRom, hleHookWord(4));
    std::memcpy(biosRom + HLE_KERNEL_NAME, kKernelName, sizeof kKernelName);

    // A reset forgets the last program's kernel as the console's does: its
    // pad buffers, heap, handlers and files point into memory that now
    // belongs to the next program.
    hleKernel = initialKernel();
    hleKernel.threads[0].status = 2;
    hleInitKernelHeap();
    runDepth = 0;
    exceptionDepth = -1;
    abandoning = false;
}

void hleShutdown() {}

int hleFreeze(StateStream stream, int mode)
{
    constexpr char kMark[4] = {'H', 'L', 'E', 'K'};
    uint8_t head[8];
    if (mode == STATE_WRITE) {
        std::memcpy(head, kMark, 4);
        memStore32(head + 4, sizeof(HleKernel));
        return stateWrite(stream, head, sizeof head) == 0 && stateWrite(stream, &hleKernel, sizeof hleKernel) == 0
                   ? 0
                   : -1;
    }
    const int got = gzread(stream, head, sizeof head);
    if (got == 0 && gzeof(stream)) return 0;
    if (got != int(sizeof head) || std::memcmp(head, kMark, 4) != 0 || memLoad32(head + 4) != sizeof(HleKernel))
        return -1;
    HleKernel loaded;
    if (stateRead(stream, &loaded, sizeof loaded) != 0) return -1;
    hleKernel = loaded;
    return 0;
}

void hleRunGuestRoutine(uint32_t address)
{
    if (runDepth >= kMaxRunDepth) return;
    cpuState.pc = address;
    cpuState.gpr[RA] = HLE_ROUTINE_RETURN;
    ++runDepth;
    while (cpuState.pc != HLE_ROUTINE_RETURN && !abandoning && !cpuShouldStop()) currentBackend->runBlock();
    --runDepth;
}

// A program that put its own code at the vector gets it run, as on the
// console; the kernel's own vector is taken in the host at once.
void hleException()
{
    const uint8_t* vector = ram + kVector;
    for (uint32_t i = 0; i < std::size(kVectorWords); i++) {
        if (memLoad32(vector + 4 * i) != kVectorWords[i]) {
            cpuState.pc = 0x80000000 | kVector;
            return;
        }
    }
    handleException();
}

