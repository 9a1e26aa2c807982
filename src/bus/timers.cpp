#include "bus/timers.h"

#include "bus/io.h"
#include "core/cpu.h"
#include "core/emu_config.h"
#include "platform/messages.h"
#include "plugins/plugins.h"

RootCounter rootCounters[5];
uint32_t timerNextStart = 0;
int32_t timerNextDelta = 0x7FFFFFFF;

namespace {

constexpr uint32_t kNoEvent = 0xFFFFFFFF;
constexpr uint32_t kInBlank = 0x10000;
constexpr uint32_t kVideo = 3;
constexpr uint32_t kSpu = 4;
constexpr uint32_t kSpuRate = 0xC000;

// How many counters take part in scheduling: the SPU update only when the
// library asks for one.
uint32_t counterCount = 4;

struct VideoTiming {
    uint32_t visible;
    uint32_t blank;
};

// The frame is 33868800 Hz / 60 (NTSC) or / 50 (PAL) cycles, 22 of its 262
// lines in the blank.
VideoTiming videoTiming()
{
    const uint32_t frame = emuConfig.PsxType == 0 ? 564480 : 677376;
    const uint32_t blank = 22 * (frame / 262);
    VideoTiming t = {frame - blank, blank};
    if (emuConfig.VSyncWA) {
        t.visible >>= 1;
        t.blank >>= 1;
    }
    return t;
}

// A rate of 0 (a dot-clock counter 0 set up in the blank) counts as 1, so
// that nothing divides by it.
uint32_t rateOf(const RootCounter& c) { return c.rate ? c.rate : 1; }

uint32_t intervalOf(uint32_t index)
{
    const RootCounter& c = rootCounters[index];
    if (index == 2 && (c.mode & 0x01)) return kNoEvent;
    if ((c.mode & 0x30) == 0) return kNoEvent;
    const uint32_t end = (c.mode & 0x10) ? c.target : 0xFFFF;
    return ((end - c.count) * rateOf(c)) >> 1;
}

void restart(uint32_t index)
{
    rootCounters[index].startCycle = cpuState.cycle;
    rootCounters[index].interval = intervalOf(index);
}

bool due(const RootCounter& c) { return cpuState.cycle - c.startCycle >= c.interval; }

void setNext()
{
    timerNextStart = cpuState.cycle;
    timerNextDelta = 0x7FFFFFFF;
    for (uint32_t i = 0; i < counterCount; i++) {
        const RootCounter& c = rootCounters[i];
        if (c.interval == kNoEvent) continue;
        const int32_t d = int32_t(c.interval - (cpuState.cycle - c.startCycle));
        if (d < 0) {
            timerNextDelta = 0;
            return;
        }
        if (d < timerNextDelta) timerNextDelta = d;
    }
}

// Counter 3 alternates between the visible part and the blank of a frame.
void videoEvent()
{
    RootCounter& c = rootCounters[kVideo];
    const VideoTiming t = videoTiming();
    if (c.mode & kInBlank) {
        c.mode &= ~kInBlank;
        c.rate = t.visible;
        restart(kVideo);
        gpuLib.GPUupdateLace();
        pumpWindowMessages();
        if (runState == 2) runState = 0;
    } else {
        c.mode |= kInBlank;
        c.rate = t.blank;
        restart(kVideo);
        irqRaise(IRQ_VBLANK);
    }
}

void counterEvent(uint32_t index)
{
    RootCounter& c = rootCounters[index];
    c.count = 0;
    restart(index);
    irqRaise(c.irqBit);
    if (!(c.mode & 0x40)) c.interval = kNoEvent;
}

void spuEvent()
{
    RootCounter& c = rootCounters[kSpu];
    if (spuLib.SPUasync) spuLib.SPUasync(2 * (cpuState.cycle - c.startCycle));
    c.count = 0;
    restart(kSpu);
    if (!(c.mode & 0x40)) c.interval = kNoEvent;
}

bool validIndex(int index) { return index >= 0 && index <= 2; }

}  // namespace

void timerInit()
{
    rootCounters[0] = {0, 0, 0, 0, 0, 1, IRQ_TIMER0};
    rootCounters[1] = {0, 0, 0, 0, 0, 1, IRQ_TIMER1};
    rootCounters[2] = {0, 0, 0, 0, 0, 1, IRQ_TIMER2};
    rootCounters[kVideo] = {0, 0x58, 1, 0, 0, videoTiming().visible, IRQ_VBLANK};
    rootCounters[kSpu] = {};
    counterCount = 4;
    if (spuLib.SPUasync) {
        counterCount = 5;
        rootCounters[kSpu] = {0, 0x58, 1, 0, 0, kSpuRate, 0};
    }
    for (uint32_t i = 0; i <= kVideo; i++) restart(i);
    setNext();
}

void timerUpdate()
{
    if (runState == 0) {
        gpuLib.GPUupdateLace();
        pumpWindowMessagesPaused();
        return;
    }
    if (due(rootCounters[kVideo])) videoEvent();
    for (uint32_t i = 0; i < 3; i++)
        if (due(rootCounters[i])) counterEvent(i);
    if (counterCount > kSpu && due(rootCounters[kSpu])) spuEvent();
    setNext();
}

void timerWriteCount(int index, uint32_t value)
{
    if (!validIndex(index)) return;
    rootCounters[index].count = value;
    restart(uint32_t(index));
    setNext();
}

void timerWriteMode(int index, uint32_t value)
{
    if (!validIndex(index)) return;
    RootCounter& c = rootCounters[index];
    c.mode = value;
    c.count = 0;
    const uint32_t source = value & 0x300;
    const uint32_t videoRate = rootCounters[kVideo].rate;
    switch (index) {
    case 0: c.rate = source == 0x100 ? videoRate / 101132 : 1; break;
    case 1: c.rate = source == 0x100 ? videoRate / 262 : 1; break;
    default: c.rate = source == 0x200 ? 8 : 1; break;
    }
    restart(uint32_t(index));
    setNext();
}

void timerWriteTarget(int index, uint32_t value)
{
    if (!validIndex(index)) return;
    rootCounters[index].target = value;
    restart(uint32_t(index));
    setNext();
}

uint32_t timerReadCount(int index)
{
    if (!validIndex(index)) return 0;
    const RootCounter& c = rootCounters[index];
    const uint32_t rate = rateOf(c);
    if (c.mode & 0x08) {
        const uint32_t elapsed = (cpuState.cycle - c.startCycle) / rate;
        return (c.count + (emuConfig.RCntFix ? elapsed : 2 * elapsed)) & 0xFFFF;
    }
    const uint32_t v = (c.count + 2 * (cpuState.cycle / rate)) & 0xFFFF;
    return emuConfig.RCntFix ? v >> 4 : v;
}

uint32_t timerReadMode(int index)
{
    if (!validIndex(index)) return 0;
    return rootCounters[index].mode & 0xFFFF;
}

void timerSetVideoRate() { rootCounters[kVideo].rate = videoTiming().visible; }

int timerFreeze(StateStream stream, int mode)
{
    if (stateTransfer(stream, mode, rootCounters, sizeof rootCounters) != 0) return -1;
    return stateReserved(stream, mode, 4068);
}
