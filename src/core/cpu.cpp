#include "core/cpu.h"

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

namespace {

constexpr uint32_t kResetVector = 0xBFC00000;
constexpr uint32_t kShellEntry = 0x80030000;
// A BIOS image reaches its shell within a fraction of an emulated second;
// one that has not after this many cycles never will.
constexpr uint32_t kBiosStartBudget = 400'000'000;

bool eventDue(uint32_t word)
{
    return cpuState.cycle - cpuState.eventCycles[word] >= cpuState.eventCycles[word + 1];
}

}  // namespace

void cpuSelectBackend()
{
    currentBackend = emuConfig.Cpu == 0 ? &recompilerBackend : &interpreterBackend;
}

int cpuSwitchBackend()
{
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
    if (emuConfig.Hle) return;

    // The front end's cycle limit, if any, is armed after the reset.
    cpuStopAfter(kBiosStartBudget);
    while (cpuState.pc != kShellEntry && !cpuShouldStop()) currentBackend->runBlock();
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
    cp0[CP0_STATUS] = (cp0[CP0_STATUS] & ~0x3Fu) | ((cp0[CP0_STATUS] & 0x0F) << 2);

    if (emuConfig.Hle) {
        hleException();
        return;
    }
    // The BIOS image's handler must not take an interrupted GTE command for
    // one to repeat; the command words are dispatched by their low bits alone.
    const uint32_t at = cp0[CP0_EXCEPTPC];
    uint8_t* page = readPageTable[at >> 16];
    if (!page || (at & 0xFFFF) > 0xFFFC) return;
    uint8_t* word = page + (at & 0xFFFF);
    const uint32_t value = memLoad32(word);
    if ((value >> 25) == 0x25) memStore32(word, value & ~0x02000000u);
}

void cpuTestEvents()
{
    if (cpuState.cycle - timerNextStart >= uint32_t(timerNextDelta)) timerUpdate();

    if (cpuState.pending) {
        if ((cpuState.pending & EVENT_SERIAL) && !emuConfig.Sio && eventDue(EVENT_SERIAL_WORD)) {
            cpuState.pending &= ~EVENT_SERIAL;
            serialEvent();
        }
        if ((cpuState.pending & EVENT_CD_COMMAND) && eventDue(EVENT_CD_COMMAND_WORD)) {
            cpuState.pending &= ~EVENT_CD_COMMAND;
            cdCommandEvent();
        }
        if ((cpuState.pending & EVENT_CD_READ) && eventDue(EVENT_CD_READ_WORD)) {
            cpuState.pending &= ~EVENT_CD_READ;
            cdReadEvent();
        }
        if ((cpuState.pending & EVENT_GPU_DMA) && eventDue(EVENT_GPU_DMA_WORD)) {
            cpuState.pending &= ~EVENT_GPU_DMA;
            gpuDmaDone();
        }
        if ((cpuState.pending & EVENT_MDEC) && eventDue(EVENT_MDEC_WORD)) {
            cpuState.pending &= ~EVENT_MDEC;
            mdecOutDone();
        }
        if ((cpuState.pending & EVENT_DMA) && eventDue(EVENT_DMA_WORD)) {
            cpuState.pending &= ~EVENT_DMA;
            dmaEvent();
        }
    }

    if ((memLoad32(IoBlock + IO_ISTAT) & memLoad32(IoBlock + IO_IMASK)) &&
        (cpuState.cp0[CP0_STATUS] & 0x401) == 0x401) {
        cpuException(0x400, false);
    }

    if (!emuConfig.Hle && emuConfig.PsxOut) {
        const uint32_t n = cpuState.gpr[T1] & 0xFF;
        HleRoutine routine = nullptr;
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
    cpuState.eventCycles[word] = cpuState.cycle;
    cpuState.eventCycles[word + 1] = delay;
}

void cpuRequestStop() { cpuStopRequested = true; }

void cpuClearStop()
{
    cpuStopRequested = false;
    cpuStopArmed = false;
}

void cpuStopAfter(uint32_t cycles)
{
    cpuStopArmed = cycles != 0;
    cpuStopCycle = cpuState.cycle + cycles;
}
