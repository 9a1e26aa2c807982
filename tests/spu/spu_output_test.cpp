// The output settings: spu.cfg read, written and checked, and what each
// setting does to the sound the card gets.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "mixer.h"
#include "output_settings.h"
#include "output_tuning.h"
#include "registers.h"
#include "reverb.h"
#include "spu_state.h"

using namespace spu;

namespace {

// Takes the output settings through text and a file and back, then checks what each one does to
// the sound. The first three tests parse, format, save and load OutputSettings, where a refused
// value keeps its default and is reported by line. The others turn a latency into buffer sizes, a
// volume into scaled frames, and the reverb switch into two SPU states that run side by side and
// must end byte for byte the same.
TEST(SpuOutputSettings, WrittenTextReadsBack)
{
    // After the defaults come both ends of volume, 0 and 100, and of latency, 20 and 500, all of
    // which must be accepted.
    const OutputSettings cases[] = {{}, {0, 20, 0}, {55, 500, 1}, {100, 250, 0}};
    for (const OutputSettings& s : cases) {
        std::vector<SettingsProblem> problems;
        EXPECT_EQ(parseOutputSettings(formatOutputSettings(s), &problems), s) << formatOutputSettings(s);
        EXPECT_TRUE(problems.empty());
    }
}

TEST(SpuOutputSettings, ValuesOutOfRangeAndStrayLinesAreReportedAndKeepTheirDefaults)
{
    struct Case {
        const char* text;
        OutputSettings expected;
        int problemLine;   // 0: none
    };
    // A value out of range is dropped, not pulled to the nearest limit: latency 501 gives the
    // default 100, not 500. Lines count from 1, so 0 is free to mean no problem.
    const Case cases[] = {
        {"volume = 40\nlatency = 60\nreverb = 0\n", {40, 60, 0}, 0},
        {"# comment\n\n  volume=7 # quiet\n", {7, 100, 1}, 0},
        {"volume = 101\n", {}, 1},
        {"volume = -1\n", {}, 1},
        {"latency = 19\n", {}, 1},
        {"latency = 501\n", {}, 1},
        {"reverb = 2\n", {}, 1},
        {"reverb = on\n", {}, 1},
        {"volume = 50\necho = 1\n", {50, 100, 1}, 2},
        {"volume 50\n", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<SettingsProblem> problems;
        EXPECT_EQ(parseOutputSettings(c.text, &problems), c.expected);
        // A mismatch ends the test here, because problems[0] below needs an entry.
        ASSERT_EQ(problems.size(), c.problemLine ? 1u : 0u);
        if (c.problemLine) {
            EXPECT_EQ(problems[0].line, c.problemLine);
        }
    }
}

TEST(SpuOutputSettings, FileSavedAndLoaded)
{
    const std::string path = testing::TempDir() + "spu_output_test.cfg";
    std::remove(path.c_str());
    // Latency 2 is below the accepted range, so it can only survive if the load left s untouched.
    // A missing file counts as success and gives the defaults.
    OutputSettings s{1, 2, 0};
    EXPECT_EQ(loadOutputSettings(path, s, nullptr), 0);
    EXPECT_EQ(s, OutputSettings{});
    const OutputSettings written{30, 200, 0};
    ASSERT_EQ(saveOutputSettings(path, written), 0);
    EXPECT_EQ(loadOutputSettings(path, s, nullptr), 0);
    EXPECT_EQ(s, written);
    std::remove(path.c_str());
    // A folder under the name cannot be read: the defaults, and -1.
    EXPECT_EQ(loadOutputSettings(testing::TempDir(), s, nullptr), -1);
    EXPECT_EQ(s, OutputSettings{});
}

TEST(SpuOutputTuning, LatencySizesTheCardsBufferAndQueue)
{
    struct Case {
        int latency;
        uint32_t device, queued;
    };
    // The queue is the latency at 44100 Hz: 20 ms gives 20 * 44100 / 1000 = 882 frames. That is
    // also the tightest case for the check below, 882 against 2 * 256.
    const Case cases[] = {
        {20, 256, 882}, {40, 256, 1764}, {100, 512, 4410}, {200, 1024, 8820}, {500, 2048, 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latency);
        EXPECT_EQ(deviceFrames(c.latency), c.device);
        EXPECT_EQ(queuedFrames(c.latency), c.queued);
        EXPECT_GE(queuedFrames(c.latency), 2 * deviceFrames(c.latency));
    }
}

TEST(SpuOutputTuning, VolumeScalesTheFrames)
{
    struct Case {
        int volume;
        StereoFrame expected;
    };
    // Scaling rounds toward zero on both sides: at volume 1, 327.67 becomes 327 and -327.68
    // becomes -327, where a plain shift or floor would give -328.
    const Case cases[] = {{100, {32767, -32768}}, {50, {16383, -16384}}, {1, {327, -327}}, {0, {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        StereoFrame frames[2] = {{32767, -32768}, {0, 0}};
        scaleVolume(frames, 2, c.volume);
        EXPECT_EQ(frames[0].left, c.expected.left);
        EXPECT_EQ(frames[0].right, c.expected.right);
        EXPECT_EQ(frames[1].left, 0);
    }
}

void write(SpuState& s, uint32_t r, uint16_t v) { registerWrite(s, 0x1F801000 | r, v); }

// No voices and no CD: everything heard comes out of the reverb unit,
// whose area holds noise.
void reverbOnly(SpuState& s)
{
    write(s, REG_SPUCNT, 0xC080);
    write(s, REG_MVOLL, 0x3FFF);
    write(s, REG_MVOLR, 0x3FFF);
    write(s, REG_EVOLL, 0x7FFF);
    write(s, REG_EVOLR, 0x5000);
    // ESA counts in 8-byte units. The area runs from here to the end of sound RAM, the range the
    // last loop fills.
    write(s, REG_ESA, 0x60000 >> 3);
    for (uint32_t i = 0; i < 32; ++i) write(s, REG_REVERB + 2 * i, static_cast<uint16_t>(0x0123 * (i + 1) + 0x40));
    for (uint32_t a = 0x60000; a < 0x80000; a += 2) ramWrite(s.ram, a, static_cast<uint16_t>(a * 2654435761u >> 7));
}

TEST(SpuOutputTuning, ReverbOffSilencesTheReverbButTheUnitRunsOn)
{
    auto on = std::make_unique<SpuState>();
    auto off = std::make_unique<SpuState>();
    // The states are compared with memcmp at the end, so padding bytes must match too: hence
    // memset here and memcpy for the copy.
    std::memset(on.get(), 0, sizeof(SpuState));
    reverbOnly(*on);
    std::memcpy(off.get(), on.get(), sizeof(SpuState));
    constexpr uint32_t TICKS = 2000;
    std::vector<StereoFrame> cdda(TICKS), heardOn(TICKS), heardOff(TICKS);
    OutputSettings with, without;
    without.reverb = 0;
    // A run may stop before the count it was given, so the loop goes on from the ticks it returns.
    for (uint32_t done = 0; done < TICKS;) done += spuRunWith(with, *on, cdda.data() + done, heardOn.data() + done, TICKS - done);
    for (uint32_t done = 0; done < TICKS;)
        done += spuRunWith(without, *off, cdda.data() + done, heardOff.data() + done, TICKS - done);
    size_t loud = 0;
    for (uint32_t i = 0; i < TICKS; ++i) {
        loud += heardOn[i].left != 0 || heardOn[i].right != 0;
        EXPECT_EQ(heardOff[i].left, 0) << i;
        EXPECT_EQ(heardOff[i].right, 0) << i;
    }
    // Without this, the silence checked above could come from a setup that makes no sound at all.
    EXPECT_GT(loud, TICKS / 2);
    // The same sound RAM, registers and reverb position either way.
    EXPECT_EQ(std::memcmp(on.get(), off.get(), sizeof(SpuState)), 0);
}

}  // namespace
