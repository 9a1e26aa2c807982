// A program for the console plays a tone through the SPU; the recorded
// output must have the tone's frequency and the length the program gave it.
#include <gtest/gtest.h>

#include "machine.h"
#include "plugins/plugins.h"
#include "wav_reader.h"

using namespace spu_test;

namespace {

TEST(SpuGuest, ToneUploadedByDmaPlaysForItsLength)
{
    MachineConfig config;
    config.plugins = true;
    TestMachine machine(config);
    ASSERT_TRUE(machine.ok());
    ASSERT_NE(spuLib.SPUsetWavOutput, nullptr);
    const std::string wav = testTempDir("spu_guest") + "/tone.wav";
    ASSERT_EQ(spuLib.SPUsetWavOutput(wav.c_str()), 0);
    ASSERT_TRUE(machine.loadExe("spu_tone"));
    machine.runUntilDone();
    EXPECT_GUEST_PASSED(machine);
    EXPECT_EQ(machine.value(0), 1u);
    ASSERT_EQ(spuLib.SPUsetWavOutput(nullptr), 0);

    const Wav w = readWav(wav);
    ASSERT_TRUE(w.valid) << w.error;
    const auto [first, last] = audibleSpan(w.left, 64);
    ASSERT_GE(first, 0) << "the tone is heard";
    // Key on to key off: 86 capture half changes of 256 ticks, give or take the
    // half in which the program started waiting and the SPU's 32-tick steps.
    EXPECT_NEAR(last - first, 86 * 256, 300);
    EXPECT_NEAR(frequency(w.left, first + 100, last - 100), 787.5, 787.5 * 0.002);
    EXPECT_NEAR(frequency(w.right, first + 100, last - 100), 787.5, 787.5 * 0.002);
}

TEST(SpuGuest, ManualTransfersKeepTheSpuBusy)
{
    MachineConfig config;
    config.plugins = true;
    TestMachine machine(config);
    ASSERT_TRUE(machine.ok());
    ASSERT_TRUE(machine.loadExe("spu_transfer"));
    machine.runUntilDone();
    EXPECT_GUEST_PASSED(machine);
}

}  // namespace
