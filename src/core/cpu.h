// CPU state and execution control: the register file, the backend table,
// reset, exceptions and the event check.
#pragma once

#include <cstddef>
#include <cstdint>

struct CpuState {
    uint32_t gpr[32];
    uint32_t lo;
    uint32_t hi;
    uint32_t cp0[32];
    uint32_t gteData[32];
    uint32_t gteControl[32];
    uint32_t pc;
    uint32_t code;
    uint32_t cycle;
    uint32_t pending;
    uint32_t eventCycles[32];
};

// Written raw into save states: the layout is a file format.
static_assert(sizeof(CpuState) == 664);
static_assert(offsetof(CpuState, lo) == 0x080);
static_assert(offsetof(CpuState, hi) == 0x084);
static_assert(offsetof(CpuState, cp0) == 0x088);
static_assert(offsetof(CpuState, cp0) + 12 * 4 == 0x0B8);
static_assert(offsetof(CpuState, gteData) == 0x108);
static_assert(offsetof(CpuState, gteControl) == 0x188);
static_assert(offsetof(CpuState, pc) == 0x208);
static_assert(offsetof(CpuState, code) == 0x20C);
static_assert(offsetof(CpuState, cycle) == 0x210);
static_assert(offsetof(CpuState, pending) == 0x214);
static_assert(offsetof(CpuState, eventCycles) == 0x218);

extern CpuState cpuState;

// General register numbers.
enum GprIndex : uint32_t {
    R0 = 0, AT, V0, V1, A0, A1, A2, A3, T0, T1, T2, T3, T4, T5, T6, T7,
    S0, S1, S2, S3, S4, S5, S6, S7, T8, T9, K0, K1, GP, SP, FP, RA
};

// Coprocessor 0 registers in use.
enum Cp0Index : uint32_t { CP0_STATUS = 12, CP0_CAUSE = 13, CP0_EXCEPTPC = 14, CP0_PREVID = 15 };

// Event slots: pending bit and the first of the (start, delay) words.
constexpr uint32_t EVENT_SERIAL = 0x00000080, EVENT_SERIAL_WORD = 7;
constexpr uint32_t EVENT_CD_COMMAND = 0x00000004, EVENT_CD_COMMAND_WORD = 2;
constexpr uint32_t EVENT_CD_READ = 0x00040000, EVENT_CD_READ_WORD = 18;
constexpr uint32_t EVENT_GPU_DMA = 0x01000000, EVENT_GPU_DMA_WORD = 27;
constexpr uint32_t EVENT_MDEC = 0x02000000, EVENT_MDEC_WORD = 29;
// DMA channels whose words are still on the bus (words 12-13 were free, so
// states saved before the slot existed load with it idle).
constexpr uint32_t EVENT_DMA = 0x00001000, EVENT_DMA_WORD = 12;

struct CpuBackend {
    int (*init)();
    void (*reset)();
    void (*run)();
    void (*runBlock)();
    void (*invalidate)(uint32_t address, uint32_t words);
    void (*shutdown)();
};

extern const CpuBackend* currentBackend;

// 0 paused, 1 running, 2 run to the next vertical blank, then pause.
extern int runState;

int cpuInit();
void cpuReset();
void cpuShutdown();
void cpuException(uint32_t code, bool inDelaySlot);
void cpuTestEvents();
void cpuScheduleEvent(uint32_t bit, uint32_t word, uint32_t delay);

// Selects the backend named by the Cpu setting (used by cpuInit and when the
// setting changes while the program runs).
void cpuSelectBackend();
// Changes backends while the program runs: the current one shuts down, the
// Cpu setting's one starts and is reset. 0, or -1 when it cannot start
// (then there is no backend to run, and the caller ends the program).
int cpuSwitchBackend();

// Stop request of the front end: once set, the backends' run and runBlock,
// nested guest runs and the BIOS run of cpuReset return promptly. The front
// end clears it before it starts the guest again.
extern volatile bool cpuStopRequested;
void cpuRequestStop();
void cpuClearStop();

// Arms a stop once `cycles` more cycles have run; 0 disarms.
void cpuStopAfter(uint32_t cycles);

extern bool cpuStopArmed;
extern uint32_t cpuStopCycle;

// Whether the backends must return now: the stop request is set or the armed
// cycle limit is reached (which sets the request). Backends test it after
// each taken branch or block, and every exception (a fetch from where no
// code can be among them) ends a block, so that every run ends.
inline bool cpuShouldStop()
{
    if (cpuStopArmed && int32_t(cpuState.cycle - cpuStopCycle) >= 0) cpuStopRequested = true;
    return cpuStopRequested;
}

// The cycle from which a backend that skips cpuTestEvents while it has
// nothing to do (the recompiler's linked blocks) must look again:
// int32_t(cycle - cpuCheckCycle) >= 0 means look now. Whatever may make an
// event, an interrupt or a stop due sooner than planned calls cpuCheckSoon.
extern uint32_t cpuCheckCycle;
// Far enough behind the cycle count that a count stepped back a little
// (cycles handed to a bus routine ahead of time) still looks.
inline void cpuCheckSoon() { cpuCheckCycle = cpuState.cycle - 0x40000000u; }

// Cycles from now until cpuTestEvents would update the root counters or run
// a scheduled event, or the armed stop is reached; at most `limit`.
uint32_t cpuQuietCycles(uint32_t limit);
