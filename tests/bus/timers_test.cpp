// Root counters and video timing, measured in CPU cycles with the event
// check run at every cycle.
#include <zlib.h>

#include "bus/timers.h"
#include "bus_fixture.h"
#include "core/emu_config.h"
#include "platform/files.h"
#include "platform/messages.h"

namespace {

constexpr uint32_t count(int n) { return 0x1F801100 + 0x10 * n; }
constexpr uint32_t mode(int n) { return 0x1F801104 + 0x10 * n; }
constexpr uint32_t target(int n) { return 0x1F801108 + 0x10 * n; }

// What the end of each blank sees.
struct Pumps {
    uint32_t lastCycle = 0;
    int running = 0;
    int paused = 0;
    int runStateSeen = -1;
};
Pumps pumps;

void recordPump(bool paused)
{
    pumps.lastCycle = cpuState.cycle;
    pumps.runStateSeen = runState;
    (paused ? pumps.paused : pumps.running)++;
}

class TimerTest : public BusTest {
protected:
    explicit TimerTest(const DoubleLibraries& libraries = {}) : BusTest(libraries) {}

    void SetUp() override
    {
        BusTest::SetUp();
        pumps = {};
        messagesSetPump(recordPump);
        setWord(IO_ISTAT, 0);
    }
    void TearDown() override
    {
        messagesSetPump(nullptr);
        runState = 1;
        emuConfig.RCntFix = 0;
    }

    static bool raised(uint32_t bit) { return word(IO_ISTAT) & bit; }
    static void acknowledge() { setWord(IO_ISTAT, 0); }

    // Cycles from now until the interrupt bit is raised (at most limit).
    static uint32_t cyclesUntil(uint32_t bit, uint32_t limit)
    {
        for (uint32_t n = 1; n <= limit; n++) {
            advance(1);
            if (raised(bit)) return n;
        }
        return 0;
    }
};

struct VideoCase {
    int32_t psxType;
    int32_t vsyncWa;
    uint32_t visible;   // cycles from the end of a blank to the next one
    uint32_t blank;     // cycles from the vertical blank interrupt to the lace update
};

TEST_F(TimerTest, FrameTimingFromReset)
{
    const VideoCase cases[] = {
        {0, 0, 258546, 23694},
        {1, 0, 310253, 28435},
        {0, 1, 129273, 11847},
        {1, 1, 155126, 14217},
    };
    for (const VideoCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "PsxType " << c.psxType << " VSyncWA " << c.vsyncWa);
        emuConfig.PsxType = c.psxType;
        emuConfig.VSyncWA = c.vsyncWa;
        cpuReset();
        ASSERT_EQ(cpuState.cycle, 0u);
        pumps = {};
        gpu.clear();
        EXPECT_EQ(cyclesUntil(IRQ_VBLANK, 400000), c.visible);
        EXPECT_EQ(pumps.running, 0);
        acknowledge();
        advance(c.blank - 1);
        EXPECT_EQ(pumps.running, 0);
        EXPECT_EQ(gpu.count("GPUupdateLace"), 0);
        advance(1);
        EXPECT_EQ(pumps.running, 1);
        EXPECT_EQ(pumps.lastCycle, c.visible + c.blank);
        EXPECT_EQ(gpu.count("GPUupdateLace"), 1);
        EXPECT_FALSE(raised(IRQ_VBLANK));
        // The next frame has the same length.
        EXPECT_EQ(cyclesUntil(IRQ_VBLANK, 400000), c.visible);
    }
    emuConfig.PsxType = 0;
    emuConfig.VSyncWA = 0;
}

// Two counts a cycle on the system clock; reset at the target shows 0 for
// two counts, so target 100 gives a period of 102 counts, 51 cycles.
TEST_F(TimerTest, TargetEventsRepeat)
{
    ioWrite32(mode(0), 0x0058);
    ioWrite32(target(0), 100);
    EXPECT_EQ(cyclesUntil(IRQ_TIMER0, 1000), 51u);
    acknowledge();
    EXPECT_EQ(cyclesUntil(IRQ_TIMER0, 1000), 51u);
    EXPECT_EQ(word(IO_ISTAT), IRQ_TIMER0);
}

TEST_F(TimerTest, WithoutRepeatAnEventFiresOnce)
{
    ioWrite32(mode(1), 0x0018);
    ioWrite32(target(1), 40);
    EXPECT_EQ(cyclesUntil(IRQ_TIMER1, 1000), 21u);
    acknowledge();
    EXPECT_EQ(cyclesUntil(IRQ_TIMER1, 10000), 0u);
    // A new write arms it again.
    ioWrite32(mode(1), 0x0018);
    EXPECT_EQ(cyclesUntil(IRQ_TIMER1, 1000), 21u);
}

// Reset at the target: 0, 0, 1, ..., TARGET, 0, 0, 1, ... on the system
// clock, a period of 12 counts for target 10; the count never passes its
// target. Sampled every cycle (two counts), each of six phases shows alike.
TEST_F(TimerTest, ResetAtTargetNeverPassesTheTarget)
{
    ioWrite32(mode(2), 0x0008);
    ioWrite32(target(2), 10);
    uint32_t seen[16] = {};
    for (int i = 0; i < 600; i++) {
        const uint32_t v = ioRead32(count(2));
        ASSERT_LE(v, 10u);
        seen[v]++;
        advance(1);
    }
    for (uint32_t v : {0u, 1u, 3u, 5u, 7u, 9u}) EXPECT_EQ(seen[v], 100u) << v;
    // The mode reports the target reached, even without an interrupt, and
    // reading it clears the flag.
    EXPECT_EQ(ioRead32(mode(2)) & 0x1C00, 0x0C00u);
    EXPECT_EQ(ioRead32(mode(2)) & 0x1C00, 0x0400u);
}

struct ModeCase {
    const char* what;
    uint32_t mode;
    uint32_t afterFirst;    // as read at the first target
    uint32_t afterRead;     // read again at once
    uint32_t afterSecond;   // at the next target
    uint32_t interrupts;    // times I_STAT's bit was raised by the two
};

// As measured with TARGET = 5: bit 10 is the interrupt line (1 idle), bit
// 11 the target reached, cleared by reading the mode.
TEST_F(TimerTest, ModeReportsTheLineAndTheReachedFlags)
{
    const ModeCase cases[] = {
        {"pulse, one-shot", 0x0018, 0x0C18, 0x0418, 0x0C18, 1},
        {"toggle, one-shot", 0x0098, 0x0898, 0x0098, 0x0898, 1},
        {"toggle, repeat", 0x00D8, 0x08D8, 0x00D8, 0x0CD8, 1},
        {"pulse, repeat", 0x0058, 0x0C58, 0x0458, 0x0C58, 2},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        acknowledge();
        ioWrite32(target(0), 5);
        ioWrite32(mode(0), c.mode);
        EXPECT_EQ(ioRead32(mode(0)), c.mode | 0x400) << "a mode write raises the line";
        // 0, 0, 1, .. 5: the target shows 6 counts (3 cycles) after the write.
        advance(3);
        EXPECT_EQ(ioRead32(mode(0)), c.afterFirst);
        EXPECT_EQ(ioRead32(mode(0)), c.afterRead);
        uint32_t interrupts = raised(IRQ_TIMER0) ? 1 : 0;
        acknowledge();
        advance(4);   // the next target, 7 counts on
        EXPECT_EQ(ioRead32(mode(0)), c.afterSecond);
        interrupts += raised(IRQ_TIMER0) ? 1 : 0;
        EXPECT_EQ(interrupts, c.interrupts);
    }
}

TEST_F(TimerTest, CountersWithoutEvents)
{
    ioWrite32(mode(0), 0x0000);
    ioWrite32(mode(2), 0x0059);   // stopped, whatever the target
    ioWrite32(target(2), 10);
    advance(140000);
    EXPECT_FALSE(raised(IRQ_TIMER0 | IRQ_TIMER2));
    // Event at 0xFFFF: with reset at a target of 10 it never comes; with a
    // target of 0 the count wraps.
    ioWrite32(mode(2), 0x0068);
    EXPECT_EQ(cyclesUntil(IRQ_TIMER2, 40000), 0u);
    ioWrite32(target(2), 0);
    ioWrite32(mode(2), 0x0068);
    EXPECT_EQ(cyclesUntil(IRQ_TIMER2, 40000), 0x10000u / 2);
    // 0xFFFF reached, and the target 0 with the wrap.
    EXPECT_EQ(ioRead32(mode(2)) & 0x1800, 0x1800u);
}

TEST_F(TimerTest, ReadingCounts)
{
    ioWrite32(mode(2), 0x0208);   // count since the restart, clock / 8
    advance(800);
    EXPECT_EQ(ioRead32(count(2)), 200u);
    emuConfig.RCntFix = 1;
    EXPECT_EQ(ioRead16(count(2)), 100u);
    emuConfig.RCntFix = 0;
    ioWrite32(count(2), 0x10050);
    advance(80);
    EXPECT_EQ(ioRead32(count(2)), 0x0050u + 20);

    // Without bit 3 the count also runs from the last write, and wraps.
    cpuState.cycle = 1000;
    ioWrite32(mode(0), 0x0000);
    EXPECT_EQ(ioRead32(count(0)), 0u);
    advance(10);
    EXPECT_EQ(ioRead32(count(0)), 20u);
    ioWrite32(count(0), 0xFFF0);
    advance(10);
    EXPECT_EQ(ioRead32(count(0)), 4u);
    // A target write leaves the count where it is.
    ioWrite32(target(0), 0x100);
    EXPECT_EQ(ioRead32(count(0)), 4u);
    advance(1);
    EXPECT_EQ(ioRead32(count(0)), 6u);
}

struct SourceCase {
    const char* what;
    int counter;
    uint32_t mode;
    uint32_t gpuStatus;
    uint32_t cycles;
    uint32_t counts;
};

// Counts after a number of cycles: the system clock two a cycle, clock / 8
// a quarter, one per scanline (263 a frame on NTSC, blank included), the
// dot clock the video clock (53.693175 MHz) over the display width's
// divider (10, 8, 7, 5, 4 for 256, 320, 368, 512, 640).
TEST_F(TimerTest, EveryClockSourceCountsAtItsRate)
{
    const SourceCase cases[] = {
        {"counter 0, system clock", 0, 0x0000, 0, 1000, 2000},
        {"counter 0, source 2: system clock", 0, 0x0200, 0, 1000, 2000},
        {"counter 0, dot clock at 320", 0, 0x0100, 0x00020000, 10000, 3962},
        {"counter 0, source 3: dot clock at 256", 0, 0x0300, 0x00000000, 10000, 3170},
        {"counter 0, dot clock at 368", 0, 0x0100, 0x00010000, 10000, 4529},
        {"counter 0, dot clock at 640", 0, 0x0100, 0x00060000, 10000, 7926},
        {"counter 1, hblank, a frame", 1, 0x0100, 0, 282240, 263},
        {"counter 1, source 3: hblank", 1, 0x0300, 0, 282240, 263},
        {"counter 2, clock / 8", 2, 0x0200, 0, 800, 200},
        {"counter 2, source 3: clock / 8", 2, 0x0300, 0, 800, 200},
        {"counter 2, source 1: system clock", 2, 0x0100, 0, 1000, 2000},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.what);
        gpu.set("status", c.gpuStatus);
        ioWrite32(mode(c.counter), c.mode);
        advance(c.cycles);
        const uint32_t n = ioRead32(count(c.counter));
        EXPECT_GE(n + 1, c.counts);
        EXPECT_LE(n, c.counts + 1);
    }
}

struct SyncCase {
    const char* what;
    uint32_t mode;
    uint32_t atBlankStart;   // counts from the frame's start to the blank
    uint32_t atBlankEnd;     // and at the blank's end
};

// Counter 1 synchronised to the vertical blank, on the system clock, from
// the end of a blank: the visible part is 258546 cycles, the blank 23694.
TEST_F(TimerTest, CounterOneFollowsTheVerticalBlank)
{
    const SyncCase cases[] = {
        {"0: pauses in the blank", 0x0001, (2 * 258546) & 0xFFFF, (2 * 258546) & 0xFFFF},
        {"1: resets as the blank begins", 0x0003, (2 * 258546) & 0xFFFF, (2 * 23694) & 0xFFFF},
        {"2: resets as it begins, counts only in it", 0x0005, 0, (2 * 23694) & 0xFFFF},
        {"3: waits for a blank, then runs", 0x0007, 0, (2 * 23694) & 0xFFFF},
    };
    for (const SyncCase& c : cases) {
        SCOPED_TRACE(c.what);
        // To the end of a blank, where the visible part begins.
        while (!(rootCounters[3].mode & 0x10000)) advance(1);
        while (rootCounters[3].mode & 0x10000) advance(1);
        ioWrite32(mode(1), c.mode);
        advance(258546 - 1);
        const uint32_t before = ioRead32(count(1));
        EXPECT_GE(before + 2, c.atBlankStart);
        EXPECT_LE(before, c.atBlankStart + 2);
        advance(1 + 23694);
        const uint32_t after = ioRead32(count(1));
        EXPECT_GE(after + 4, c.atBlankEnd);
        EXPECT_LE(after, c.atBlankEnd + 4);
    }
}

// A count written above the target runs up to 0xFFFF, wraps once and
// then resets at the target.
TEST_F(TimerTest, ACountAboveTheTargetWrapsFirst)
{
    ioWrite32(mode(0), 0x0058);
    ioWrite32(target(0), 0x1000);
    ioWrite32(count(0), 0x2000);
    EXPECT_EQ(cyclesUntil(IRQ_TIMER0, 40000), (0xE000u + 0x1001 + 1) / 2);
    acknowledge();
    EXPECT_EQ(cyclesUntil(IRQ_TIMER0, 40000), 0x1002u / 2);
}

TEST_F(TimerTest, EventsFireAcrossTheCycleCounterWrap)
{
    cpuState.cycle = 0xFFFFFFE0;
    timerInit();
    ioWrite32(mode(0), 0x0058);
    ioWrite32(target(0), 100);
    EXPECT_EQ(cyclesUntil(IRQ_TIMER0, 1000), 51u);
    EXPECT_EQ(cpuState.cycle, 0x13u);
}

TEST_F(TimerTest, FrameAdvancePausesAfterTheLaceUpdate)
{
    runState = 2;
    ASSERT_GT(cyclesUntil(IRQ_VBLANK, 300000), 0u);
    EXPECT_EQ(runState, 2);
    advance(23694);
    EXPECT_EQ(pumps.running, 1);
    EXPECT_EQ(pumps.runStateSeen, 2);
    EXPECT_EQ(runState, 0);

    // Paused: every check refreshes the picture and serves the window, and
    // no counter moves on.
    acknowledge();
    ioWrite32(mode(0), 0x0058);
    ioWrite32(target(0), 1);
    gpu.clear();
    advance(10);
    EXPECT_EQ(pumps.paused, 10);
    EXPECT_EQ(gpu.count("GPUupdateLace"), 10);
    EXPECT_EQ(word(IO_ISTAT), 0u);
    runState = 1;
    advance(1);
    EXPECT_EQ(word(IO_ISTAT), IRQ_TIMER0);
}

TEST_F(TimerTest, SpuUpdateGetsTwiceTheElapsedCycles)
{
    cpuReset();
    advance(1);
    EXPECT_EQ(spu.get("SPUasync.last"), 2);
    advance(0x6000);
    EXPECT_EQ(spu.get("SPUasync.last"), 0xC000);
    const int64_t calls = spu.count("SPUasync");
    advance(10 * 0x6000);
    EXPECT_EQ(spu.count("SPUasync"), calls + 10);
}

TEST_F(TimerTest, VideoRateFollowsTheStandard)
{
    const uint32_t interval = rootCounters[3].interval;
    emuConfig.PsxType = 1;
    timerSetVideoRate();
    EXPECT_EQ(rootCounters[3].rate, 620506u);
    EXPECT_EQ(rootCounters[3].interval, interval);
    emuConfig.PsxType = 0;
}

TEST_F(TimerTest, FreezeRoundTrip)
{
    ioWrite32(mode(1), 0x0158);
    ioWrite32(target(1), 0x1234);
    RootCounter saved[5];
    std::memcpy(saved, rootCounters, sizeof saved);
    const std::string path = testTempDir("timer-freeze") + "/state.gz";
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_EQ(timerFreeze(out, 1), 0);
    gzclose(out);
    EXPECT_EQ(fileSize(path.c_str()) > 0, true);

    timerInit();
    gzFile in = gzopen(path.c_str(), "rb");
    ASSERT_EQ(timerFreeze(in, 0), 0);
    EXPECT_EQ(std::memcmp(saved, rootCounters, sizeof saved), 0);
    EXPECT_EQ(timerFreeze(in, 0), -1);
    gzclose(in);

    // A state saved before the counters kept fractions of a cycle: its
    // rates are whole cycles per two counts.
    RootCounter old[5];
    std::memcpy(old, rootCounters, sizeof old);
    old[2].rate = 8;
    old[0].rate = 0;
    out = gzopen(path.c_str(), "wb");
    gzwrite(out, old, sizeof old);
    const std::string zeros(4068, '\0');
    gzwrite(out, zeros.data(), unsigned(zeros.size()));
    gzclose(out);
    in = gzopen(path.c_str(), "rb");
    ASSERT_EQ(timerFreeze(in, 0), 0);
    gzclose(in);
    EXPECT_EQ(rootCounters[2].rate, 8u * 256);
    EXPECT_EQ(rootCounters[0].rate, 256u);
    EXPECT_EQ(rootCounters[1].rate, saved[1].rate * 256);
}

class TimerWithoutSpuUpdateTest : public TimerTest {
protected:
    TimerWithoutSpuUpdateTest() : TimerTest(DoubleLibraries{.spu = "libkivo_double_spu_old.so"}) {}
};

TEST_F(TimerWithoutSpuUpdateTest, OnlyTheFrameIsScheduled)
{
    cpuReset();
    EXPECT_EQ(timerNextDelta, 258546);
    EXPECT_EQ(cyclesUntil(IRQ_VBLANK, 300000), 258546u);
}

}  // namespace
