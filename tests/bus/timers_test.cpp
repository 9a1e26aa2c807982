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

TEST_F(TimerTest, TargetEventsRepeat)
{
    ioWrite32(mode(0), 0x0058);
    ioWrite32(target(0), 100);
    EXPECT_EQ(cyclesUntil(IRQ_TIMER0, 1000), 50u);
    acknowledge();
    EXPECT_EQ(cyclesUntil(IRQ_TIMER0, 1000), 50u);
    EXPECT_EQ(word(IO_ISTAT), IRQ_TIMER0);
}

TEST_F(TimerTest, WithoutRepeatAnEventFiresOnce)
{
    ioWrite32(mode(1), 0x0018);
    ioWrite32(target(1), 40);
    EXPECT_EQ(cyclesUntil(IRQ_TIMER1, 1000), 20u);
    acknowledge();
    EXPECT_EQ(cyclesUntil(IRQ_TIMER1, 10000), 0u);
    // A new write arms it again.
    ioWrite32(mode(1), 0x0018);
    EXPECT_EQ(cyclesUntil(IRQ_TIMER1, 1000), 20u);
}

TEST_F(TimerTest, CountersWithoutEvents)
{
    ioWrite32(mode(0), 0x0000);
    ioWrite32(mode(2), 0x0059);   // stopped, whatever the target
    ioWrite32(target(2), 10);
    advance(140000);
    EXPECT_FALSE(raised(IRQ_TIMER0 | IRQ_TIMER2));
    // Event at 0xFFFF instead of the target.
    ioWrite32(mode(2), 0x0068);
    EXPECT_EQ(cyclesUntil(IRQ_TIMER2, 40000), 0xFFFFu / 2);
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

    // Without bit 3 the value follows the absolute cycle counter.
    cpuState.cycle = 1000;
    ioWrite32(mode(0), 0x0000);
    EXPECT_EQ(ioRead32(count(0)), 2000u);
    advance(10);
    EXPECT_EQ(ioRead32(count(0)), 2020u);
    ioWrite32(count(0), 5);
    EXPECT_EQ(ioRead32(count(0)), 5u + 2020);
    emuConfig.RCntFix = 1;
    EXPECT_EQ(ioRead32(count(0)), (5u + 2020) >> 4);
}

TEST_F(TimerTest, ClockSourcesFollowThePartOfTheFrame)
{
    ioWrite32(mode(1), 0x0100);
    EXPECT_EQ(rootCounters[1].rate, 1973u);
    ioWrite32(mode(0), 0x0100);
    EXPECT_EQ(rootCounters[0].rate, 5u);
    ioWrite32(mode(2), 0x0200);
    EXPECT_EQ(rootCounters[2].rate, 8u);
    ioWrite32(mode(2), 0x0300);
    EXPECT_EQ(rootCounters[2].rate, 1u);
    ASSERT_GT(cyclesUntil(IRQ_VBLANK, 300000), 0u);
    ioWrite32(mode(1), 0x0100);
    EXPECT_EQ(rootCounters[1].rate, 180u);
    // In the blank a dot-clock counter 0 gets rate 0: it counts as rate 1.
    ioWrite32(mode(0), 0x0158);
    ioWrite32(target(0), 10);
    EXPECT_EQ(rootCounters[0].rate, 0u);
    acknowledge();
    EXPECT_EQ(cyclesUntil(IRQ_TIMER0, 100), 5u);
    EXPECT_EQ(ioRead32(count(0)), 0u);
    advance(2);
    EXPECT_EQ(ioRead32(count(0)), 4u);
}

TEST_F(TimerTest, TargetBelowTheCountWaitsNearlyForever)
{
    ioWrite32(mode(0), 0x0058);
    ioWrite32(count(0), 0x2000);
    ioWrite32(target(0), 0x1000);
    EXPECT_EQ(rootCounters[0].interval, 0x7FFFF800u);
}

TEST_F(TimerTest, EventsFireAcrossTheCycleCounterWrap)
{
    cpuState.cycle = 0xFFFFFFE0;
    timerInit();
    ioWrite32(mode(0), 0x0058);
    ioWrite32(target(0), 100);
    EXPECT_EQ(cyclesUntil(IRQ_TIMER0, 1000), 50u);
    EXPECT_EQ(cpuState.cycle, 0x12u);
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
    ioWrite32(target(0), 2);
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
