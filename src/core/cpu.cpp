/*
 * Keeps the guest CPU's state and drives execution through the function table of the chosen
 * backend. cpuInit selects and starts that backend; cpuReset then brings memory, devices and
 * registers to power-on state and, with a BIOS image, runs blocks up to the shell entry. An event
 * is a pending bit plus a start cycle and a delay in cpuState: cpuScheduleEvent records it,
 * cpuTestEvents runs it once due and cpuQuietCycles tells how long nothing is due. Scheduling and
 * stop calls also pull cpuCheckCycle back, so that a backend skipping checks looks again.
 */
#include "core/cpu.h"

#include <algorithm>
#include <cstring>

#include "bus/dma.h"
#include "bus/io.h"
#include "bus/memory.h"
#include "bus/timers.h"
#include "core/emu_config.h"
#include "core/interpreter.h"
#include "devices/cdrom.h"
#include "devices/mdec.h"
#include "devices/serial.h"
#include "hlebios/hle.h"
#include "platform/messages.h"
#include "recompiler/recompiler.h"

CpuState cpuState;
const CpuBackend* currentBackend = &interpreterBackend;
int runState = 1;
volatile bool cpuStopRequested = false;
bool cpuStopArmed = false;
uint32_t cpuStopCycle = 0;
uint32_t cpuCheckCycle = 0;

namespace {

constexpr uint32_t kResetVector = 0xBFC00000;
constexpr uint32_t kShellEntry = 0x80030000;
// A BIOS image reaches its shell within a fraction of an emulated second;
// one that has not after this many cycles never will.
constexpr uint32_t kBiosStartBudget = 400'000'000;

// The event slots in the order cpuTestEvents runs them.
struct EventSlot {
    uint32_t bit;
    uint32_t word;
    void (*run)();
    bool serial;   // runs only while the Sio setting is 0
};
constexpr EventSlot kEventSlots[] = {
    {EVENT_SERIAL, EVENT_SERIAL_WORD, serialEvent, true},
    {EVENT_CD_COMMAND, EVENT_CD_COMMAND_WORD, cdCommandEvent, false},
    {EVENT_CD_READ, EVENT_CD_READ_WORD, cdReadEvent, false},
    {EVENT_GPU_DMA, EVENT_GPU_DMA_WORD, gpuDmaDone, false},
    {EVENT_MDEC, EVENT_MDEC_WORD, mdecOutDone, false},
    {EVENT_DMA, EVENT_DMA_WORD, dmaEvent, false},
};

// With Sio nonzero a serial event stays pending but neither runs nor shortens cpuQuietCycles.
bool slotLive(const EventSlot& s) { return (cpuState.pending & s.bit) && !(s.serial && emuConfig.Sio); }

// Cycles until a (start, delay) pair is due; 0 when it is.
uint32_t cyclesUntil(uint32_t start, uint32_t delay)
{
    // Unsigned subtraction survives a wrap of the cycle count: start 0xFFFFFFF0 and cycle 0x10
    // give 0x20 gone, so a delay of 0x30 leaves 0x10.
    const uint32_t gone = cpuState.cycle - start;
    return gone >= delay ? 0 : delay - gone;
}

}  // namespace

void cpuSelectBackend()
{
    currentBackend = emuConfig.Cpu == 0 ? &recompilerBackend : &interpreterBackend;
}

int cpuSwitchBackend()
{
    // This must precede the selection, which overwrites the only pointer to the running backend.
    currentBackend->shutdown();
    cpuSelectBackend();
    if (currentBackend->init() != 0) return -1;
    currentBackend->reset();
    return 0;
}

int cpuInit()
{
    cpuSelectBackend();
    if (memInit() != 0) return -1;
    return currentBackend->init();
}

void cpuReset()
{
    currentBackend->reset();
    memReset();
    std::memset(&cpuState, 0, sizeof cpuState);
    cpuState.pc = kResetVector;
    cpuState.cp0[CP0_STATUS] = 0x10900000;
    cpuState.cp0[CP0_PREVID] = 2;
    memIsolateCache(false);
    ioReset();
    hleInit();
    // The count has just gone back to 0, so a check cycle computed from the old count would no
    // longer fit.
    cpuCheckSoon();
    if (emuConfig.Hle) return;

    // The front end's cycle limit, if any, is armed after the reset.
    cpuStopAfter(kBiosStartBudget);
    while (cpuState.pc != kShellEntry && !cpuShouldStop()) currentBackend->runBlock();
    // A front-end stop also ends the loop. Only when the budget ran out is the request flag
    // cleared, so a front-end stop remains set for the caller.
    const bool timedOut = cpuState.pc != kShellEntry && int32_t(cpuState.cycle - cpuStopCycle) >= 0;
    cpuStopAfter(0);
    if (timedOut) {
        cpuStopRequested = false;
        showMessage("The BIOS image did not reach its shell at 0x%08X", kShellEntry);
    }
}

void cpuShutdown()
{
    memShutdown();
    hleShutdown();
    currentBackend->shutdown();
}

void cpuException(uint32_t code, bool inDelaySlot)
{
    uint32_t* cp0 = cpuState.cp0;
    cp0[CP0_CAUSE] = code;
    if (inDelaySlot) {
        consolePrintf("bd set!!!\n");
        cp0[CP0_CAUSE] |= 0x80000000;
        cp0[CP0_EXCEPTPC] = cpuState.pc - 4;
    } else {
        cp0[CP0_EXCEPTPC] = cpuState.pc;
    }
    cpuState.pc = (cp0[CP0_STATUS] & 0x400000) ? 0xBFC00180 : 0x80000080;
    // Pushes the mode and interrupt-enable pairs: the low bits 0x01 become 0x04, which leaves bit
    // 0 clear and holds off further interrupts.
    cp0[CP0_STATUS] = (cp0[CP0_STATUS] & ~0x3Fu) | ((cp0[CP0_STATUS] & 0x0F) << 2);

    if (emuConfig.Hle) {
        hleException();
        return;
    }
    // The BIOS image's handler must not take an interrupted GTE command for
    // one to repeat; the command words are dispatched by their low bits alone.
    const uint32_t at = cp0[CP0_EXCEPTPC];
    uint8_t* page = readPageTable[at >> 16];
    // Skips an unmapped page and a word that would run past the end of its 64 KB page.
    if (!page || (at & 0xFFFF) > 0xFFFC) return;
    uint8_t* word = page + (at & 0xFFFF);
    const uint32_t value = memLoad32(word);
    if ((value >> 25) == 0x25) memStore32(word, value & ~0x02000000u);
}

void cpuTestEvents()
{
    if (cpuState.cycle - timerNextStart >= uint32_t(timerNextDelta)) timerUpdate();

    if (cpuState.pending) {
        for (const EventSlot& s : kEventSlots) {
            if (slotLive(s) && cyclesUntil(cpuState.eventCycles[s.word], cpuState.eventCycles[s.word + 1]) == 0) {
                // Cleared before the call, so that a handler can schedule its own slot again
                // without losing the new bit.
                cpuState.pending &= ~s.bit;
                s.run();
            }
        }
    }

    // Needs a source both raised and unmasked, plus Status bits 0 and 10. The exception is taken
    // as outside a delay slot, so callers must not stop between a branch and its slot.
    if ((memLoad32(IoBlock + IO_ISTAT) & memLoad32(IoBlock + IO_IMASK)) &&
        (cpuState.cp0[CP0_STATUS] & 0x401) == 0x401) {
        cpuException(0x400, false);
    }

    if (!emuConfig.Hle && emuConfig.PsxOut) {
        const uint32_t n = cpuState.gpr[T1] & 0xFF;
        HleRoutine routine = nullptr;
        // The mask drops the segment bits, so 0x800000A0 and 0xA00000A0 both match the A0 call; T1
        // holds the function number.
        switch (cpuState.pc & 0x1FFFFF) {
        case 0xA0: routine = callTableA0[n]; break;
        case 0xB0: routine = callTableB0[n]; break;
        case 0xC0: routine = callTableC0[n]; break;
        default: break;
        }
        if (routine) routine();
    }
}

void cpuScheduleEvent(uint32_t bit, uint32_t word, uint32_t delay)
{
    cpuState.pending |= bit;
    // There is one pair per slot, so scheduling again before the event has run replaces its
    // earlier time.
    cpuState.eventCycles[word] = cpuState.cycle;
    cpuState.eventCycles[word + 1] = delay;
    cpuCheckSoon();
}

uint32_t cpuQuietCycles(uint32_t limit)
{
    uint32_t quiet = std::min(limit, cyclesUntil(timerNextStart, uint32_t(timerNextDelta)));
    for (const EventSlot& s : kEventSlots) {
        if (slotLive(s)) quiet = std::min(quiet, cyclesUntil(cpuState.eventCycles[s.word], cpuState.eventCycles[s.word + 1]));
    }
    // The signed difference clamped at 0 keeps an overdue stop from turning into a huge unsigned
    // wait.
    if (cpuStopArmed) quiet = std::min(quiet, uint32_t(std::max(int32_t(cpuStopCycle - cpuState.cycle), 0)));
    return quiet;
}

void cpuRequestStop()
{
    cpuStopRequested = true;
    cpuCheckSoon();
}

void cpuClearStop()
{
    cpuStopRequested = false;
    cpuStopArmed = false;
}

void cpuStopAfter(uint32_t cycles)
{
    cpuStopArmed = cycles != 0;
    cpuStopCycle = cpuState.cycle + cycles;
    cpuCheckSoon();
}
