#include "bus/timers.h"

#include <algorithm>
#include <utility>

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

// Counters 0-2 count as the console's do, computed from the cycle at which
// they were last (re)based: `count` is the value there, `rate` the Kivo
// cycles per two counts in 1/256 (two counts per cycle on the system
// clock), and mode bits 10-12 hold the interrupt line (set while it is low,
// the request active: bit 10 reads the inverse) and the reached-target and
// reached-0xFFFF flags; bit 16 records a one-shot that has fired. Counters
// 3 and 4 keep the frame's own rules.
constexpr uint32_t kRateOne = 256;
constexpr uint32_t kLineLow = 0x400;
constexpr uint32_t kReachedTarget = 0x800;
constexpr uint32_t kReachedWrap = 0x1000;
constexpr uint32_t kFired = 0x10000;
// No counter goes longer than this without being rebased, so that its
// cycle distances stay far inside 32 bits.
constexpr uint32_t kRebaseCycles = 1u << 28;

bool systemClock(uint32_t index, uint32_t mode)
{
    return index == 2 ? !(mode & 0x200) : !(mode & 0x100);
}

constexpr uint32_t kSynced = 0x20000;

bool inVerticalBlank();

// Whether the count stands still now. Counter 2 in synchronisation modes 0
// and 3 always; counter 1 by the vertical blank: mode 0 pauses in it, mode
// 2 outside it, mode 3 until the first blank has begun. (Counter 0's
// horizontal blank synchronisation is not followed: it runs free.)
bool stopped(uint32_t index, uint32_t mode)
{
    if (!(mode & 1)) return false;
    const uint32_t sync = (mode >> 1) & 3;
    if (index == 2) return sync % 3 == 0;
    if (index != 1) return false;
    switch (sync) {
    case 0: return inVerticalBlank();
    case 2: return !inVerticalBlank();
    case 3: return !(mode & kSynced);
    default: return false;
    }
}

// Counts since the base, RCntFix halving them.
uint64_t countsAt(const RootCounter& c, uint32_t index)
{
    if (stopped(index, c.mode)) return 0;
    const uint64_t k = uint64_t(cpuState.cycle - c.startCycle) * 512 / (c.rate ? c.rate : kRateOne);
    return emuConfig.RCntFix ? k / 2 : k;
}

// Cycles from the base until count k shows.
uint64_t cyclesTo(const RootCounter& c, uint64_t k)
{
    if (emuConfig.RCntFix) k *= 2;
    const uint64_t rate = c.rate ? c.rate : kRateOne;
    return (k * rate + 511) / 512;
}

// The shape of the count from the base: with reset at target it runs
// 0 (shown `zeros` counts: two on the system clock) .. TARGET; a count
// written above the target first runs up to 0xFFFF and wraps. A target of
// 0 resets nothing: the count wraps at 0xFFFF as without the reset.
struct Shape {
    uint64_t c0, target, zeros, period;
    bool reset;
};

Shape shapeOf(const RootCounter& c, uint32_t index)
{
    Shape s = {c.count & 0xFFFF, c.target & 0xFFFF, systemClock(index, c.mode) ? 2u : 1u, 0,
               (c.mode & 0x08) && (c.target & 0xFFFF)};
    s.period = s.target + s.zeros;
    return s;
}

// Phase within a period of the reset-at-target count for a value.
uint64_t phaseOf(const Shape& s, uint64_t value) { return value == 0 ? 0 : value + s.zeros - 1; }

uint64_t valueOf(const Shape& s, uint64_t phase) { return phase < s.zeros ? 0 : phase - s.zeros + 1; }

uint32_t valueAt(const Shape& s, uint64_t k)
{
    if (!s.reset) return uint32_t((s.c0 + k) & 0xFFFF);
    if (s.c0 <= s.target) return uint32_t(valueOf(s, (phaseOf(s, s.c0) + k) % s.period));
    const uint64_t toZero = 0x10000 - s.c0;
    return uint32_t(k < toZero ? s.c0 + k : valueOf(s, (k - toZero) % s.period));
}

// Where the count shows a value: first at count `first` (from 1), then
// every `period` counts (0: only once; first 0: never).
struct Hits {
    uint64_t first, period;
};

Hits hitsOf(const Shape& s, uint64_t value)
{
    if (!s.reset) return {((value - s.c0 - 1) & 0xFFFF) + 1, 0x10000};
    if (s.c0 <= s.target) {
        if (value != s.target) return {0, 0};
        const uint64_t first = s.period - 1 - phaseOf(s, s.c0);
        return {first ? first : s.period, s.period};
    }
    const uint64_t toZero = 0x10000 - s.c0;
    if (value == s.target) return {toZero + s.period - 1, s.period};
    if (value == 0xFFFF) return {0xFFFF - s.c0, 0};
    return {0, 0};
}

// How often the value showed in counts 1..k, and the next count after k.
uint64_t timesIn(const Hits& h, uint64_t k)
{
    if (!h.first || k < h.first) return 0;
    return h.period ? (k - h.first) / h.period + 1 : 1;
}

uint64_t nextAfter(const Hits& h, uint64_t k)
{
    if (!h.first) return 0;
    if (k < h.first) return h.first;
    return h.period ? h.first + ((k - h.first) / h.period + 1) * h.period : 0;
}

// The next count at which the counter raises its interrupt, or 0.
uint64_t nextEvent(const RootCounter& c, uint32_t index, uint64_t k)
{
    if ((c.mode & kFired) || stopped(index, c.mode)) return 0;
    const Shape s = shapeOf(c, index);
    uint64_t next = 0;
    for (const auto& [bit, value] : {std::pair{0x10u, s.target}, std::pair{0x20u, uint64_t(0xFFFF)}}) {
        if (!(c.mode & bit)) continue;
        const uint64_t n = nextAfter(hitsOf(s, value), k);
        if (n && (!next || n < next)) next = n;
    }
    return next;
}

void schedule(uint32_t index)
{
    RootCounter& c = rootCounters[index];
    const uint64_t k = countsAt(c, index);
    const uint64_t next = nextEvent(c, index, k);
    const uint64_t at = next ? cyclesTo(c, next) : kRebaseCycles;
    c.interval = uint32_t(std::min<uint64_t>(at, kRebaseCycles));
}

// The counts up to now: their interrupts, their flags, and a new base at a
// count whose cycle is whole (an even count at two counts per cycle) and
// that is not the second of two zeros.
void advance(uint32_t index)
{
    RootCounter& c = rootCounters[index];
    if (stopped(index, c.mode)) {
        c.startCycle = cpuState.cycle;
        return;
    }
    const Shape s = shapeOf(c, index);
    uint64_t k = countsAt(c, index);
    const uint64_t step = c.rate == kRateOne && !emuConfig.RCntFix ? 2 : 1;
    k -= k % step;
    if (s.reset && s.period > 2)
        while (k >= step && valueAt(s, k) == 0 && valueAt(s, k - 1) == 0) k -= step;
    if (k == 0) return;

    const uint64_t targets = timesIn(hitsOf(s, s.target), k);
    const uint64_t wraps = timesIn(hitsOf(s, 0xFFFF), k);
    if (targets) c.mode |= kReachedTarget;
    if (wraps) c.mode |= kReachedWrap;
    uint64_t events = ((c.mode & 0x10) ? targets : 0) + ((c.mode & 0x20) ? wraps : 0);
    if (c.mode & kFired) events = 0;
    if (events && !(c.mode & 0x40)) {
        events = 1;
        c.mode |= kFired;
    }
    if (events) {
        if (c.mode & 0x80) {
            // Toggle: the line inverts at every event; it falls every second.
            const bool wasHigh = !(c.mode & kLineLow);
            if (events & 1) c.mode ^= kLineLow;
            if (events >= 2 || wasHigh) irqRaise(c.irqBit);
        } else {
            irqRaise(c.irqBit);
        }
    }
    c.startCycle += uint32_t(cyclesTo(c, k));
    c.count = valueAt(s, k);
}

// The rate of a counter's clock source, in 1/256 cycles per two counts.
uint32_t rateOf(uint32_t index, uint32_t mode)
{
    const VideoTiming t = videoTiming();
    const uint64_t frame = (t.visible >> 1) + (t.blank >> 1);
    if (index == 2) return (mode & 0x200) ? 8 * kRateOne : kRateOne;
    if (!(mode & 0x100)) return kRateOne;
    if (index == 1) {
        // One count per scanline, the blank's lines included.
        const uint64_t lines = emuConfig.PsxType == 0 ? 263 : 314;
        return uint32_t((512 * frame + lines / 2) / lines);
    }
    // The dot clock: the video clock over the divider of the display width.
    const uint32_t status = gpuLib.GPUreadStatus ? gpuLib.GPUreadStatus() : 0;
    static constexpr uint32_t kDividers[4] = {10, 8, 5, 4};
    const uint64_t divider = (status & 0x10000) ? 7 : kDividers[(status >> 17) & 3];
    const uint64_t videoClock = emuConfig.PsxType == 0 ? 53693175 : 53203425;
    return uint32_t((uint64_t(kRateOne) * 33868800 * divider + videoClock / 2) / videoClock);
}

// Counters 3 and 4: the frame and the SPU update.
uint32_t intervalOf(uint32_t index)
{
    const RootCounter& c = rootCounters[index];
    if ((c.mode & 0x30) == 0) return kNoEvent;
    const uint32_t end = (c.mode & 0x10) ? c.target : 0xFFFF;
    return ((end - c.count) * c.rate) >> 1;
}

void restart(uint32_t index)
{
    rootCounters[index].startCycle = cpuState.cycle;
    rootCounters[index].interval = intervalOf(index);
}

// A counter 0-2 counting afresh from `value` now.
void rebase(uint32_t index, uint32_t value)
{
    rootCounters[index].count = value & 0xFFFF;
    rootCounters[index].startCycle = cpuState.cycle;
    schedule(index);
}

bool due(const RootCounter& c) { return cpuState.cycle - c.startCycle >= c.interval; }

void setNext()
{
    cpuCheckSoon();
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

bool inVerticalBlank() { return rootCounters[kVideo].mode & kInBlank; }

// Counter 1 synchronised to the vertical blank, as a blank begins or ends:
// its counts up to the edge, then what its mode does there.
void blankEdge(bool begins)
{
    RootCounter& c = rootCounters[1];
    if (!(c.mode & 1)) return;
    const uint32_t sync = (c.mode >> 1) & 3;
    if (begins && sync == 3) c.mode |= kSynced;
    if (begins && (sync == 1 || sync == 2)) rebase(1, 0);
    else rebase(1, c.count);
}

// Counter 3 alternates between the visible part and the blank of a frame.
void videoEvent()
{
    RootCounter& c = rootCounters[kVideo];
    const VideoTiming t = videoTiming();
    if (rootCounters[1].mode & 1) advance(1);
    if (c.mode & kInBlank) {
        c.mode &= ~kInBlank;
        c.rate = t.visible;
        restart(kVideo);
        blankEdge(false);
        gpuLib.GPUupdateLace();
        pumpWindowMessages();
        if (runState == 2) runState = 0;
    } else {
        c.mode |= kInBlank;
        c.rate = t.blank;
        restart(kVideo);
        blankEdge(true);
        irqRaise(IRQ_VBLANK);
    }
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

// Marks states whose counters 0-2 keep their rates in 1/256 cycles; older
// states' rates are whole cycles.
constexpr uint32_t kFreezeMagic = 0x31524D54;   // "TMR1"

}  // namespace

void timerInit()
{
    // Counting on the system clock, the interrupt line idle.
    rootCounters[0] = {0, 0, 0, 0, 0, kRateOne, IRQ_TIMER0};
    rootCounters[1] = {0, 0, 0, 0, 0, kRateOne, IRQ_TIMER1};
    rootCounters[2] = {0, 0, 0, 0, 0, kRateOne, IRQ_TIMER2};
    rootCounters[kVideo] = {0, 0x58, 1, 0, 0, videoTiming().visible, IRQ_VBLANK};
    rootCounters[kSpu] = {};
    counterCount = 4;
    if (spuLib.SPUasync) {
        counterCount = 5;
        rootCounters[kSpu] = {0, 0x58, 1, 0, 0, kSpuRate, 0};
    }
    for (uint32_t i = 0; i < 3; i++) rebase(i, 0);
    restart(kVideo);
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
    for (uint32_t i = 0; i < 3; i++) {
        if (!due(rootCounters[i])) continue;
        advance(i);
        schedule(i);
    }
    if (counterCount > kSpu && due(rootCounters[kSpu])) spuEvent();
    setNext();
}

void timerWriteCount(int index, uint32_t value)
{
    if (!validIndex(index)) return;
    advance(uint32_t(index));
    rebase(uint32_t(index), value);
    setNext();
}

// A mode write restarts the count at 0, raises the interrupt line and sets
// the clock source's rate; the reached flags start afresh.
void timerWriteMode(int index, uint32_t value)
{
    if (!validIndex(index)) return;
    RootCounter& c = rootCounters[index];
    c.mode = value & 0x3FF;
    c.rate = rateOf(uint32_t(index), value);
    rebase(uint32_t(index), 0);
    setNext();
}

// The count goes on from where it is.
void timerWriteTarget(int index, uint32_t value)
{
    if (!validIndex(index)) return;
    advance(uint32_t(index));
    const RootCounter& c = rootCounters[index];
    const uint32_t now = valueAt(shapeOf(c, uint32_t(index)), countsAt(c, uint32_t(index)));
    rootCounters[index].target = value & 0xFFFF;
    rebase(uint32_t(index), now);
    setNext();
}

uint32_t timerReadCount(int index)
{
    if (!validIndex(index)) return 0;
    const RootCounter& c = rootCounters[index];
    return valueAt(shapeOf(c, uint32_t(index)), countsAt(c, uint32_t(index)));
}

// Reading the mode clears the reached flags it returns.
uint32_t timerReadMode(int index)
{
    if (!validIndex(index)) return 0;
    advance(uint32_t(index));
    schedule(uint32_t(index));
    setNext();
    RootCounter& c = rootCounters[index];
    const uint32_t v = (c.mode & (0x3FF | kReachedTarget | kReachedWrap)) | ((c.mode & kLineLow) ? 0 : 0x400);
    c.mode &= ~(kReachedTarget | kReachedWrap);
    return v;
}

void timerSetVideoRate() { rootCounters[kVideo].rate = videoTiming().visible; }

int timerFreeze(StateStream stream, int mode)
{
    if (stateTransfer(stream, mode, rootCounters, sizeof rootCounters) != 0) return -1;
    uint32_t magic = kFreezeMagic;
    if (stateTransfer(stream, mode, &magic, sizeof magic) != 0) return -1;
    if (mode == STATE_READ) {
        for (uint32_t i = 0; i < 3; i++) {
            RootCounter& c = rootCounters[i];
            if (magic != kFreezeMagic) c.rate = (c.rate ? c.rate : 1) * kRateOne;
            if (c.rate == 0) c.rate = kRateOne;
            schedule(i);
        }
        setNext();
    }
    return stateReserved(stream, mode, 4068 - sizeof magic);
}
