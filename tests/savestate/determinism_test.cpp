// A machine saved after N frames and loaded in a fresh process runs the next
// N frames exactly as one run of 2N frames does: every byte of the state
// (RAM, CPU, VRAM, SPU and every device block) agrees, with the GPU, DMA,
// the root counters, the pad, the SPU and a disc read all busy at the save.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "gzip_file.h"
#include "machine.h"
#include "run_program.h"

namespace {

// The first differing byte, for the failure message.
size_t firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
    return i;
}

TEST(Determinism, SavedAndLoadedRunMatchesOneRun)
{
    const std::string dir = testTempDir("determinism");
    // A disc that boots the program and has enough sectors to keep the
    // drive reading through the whole run.
    const std::string data = dir + "/data.bin";
    {
        std::ofstream out(data, std::ios::binary);
        for (uint32_t i = 0; i < 400 * 1024; i++) out.put(char(i * 13 + (i >> 9)));
    }
    const std::string disc = dir + "/disc.cue";
    ASSERT_EQ(runProgram({std::string(KIVO_BUILD_DIR) + "/tools/kivo-mkdisc", "--boot", guestProgram("determinism"),
                          "--file", "DATA.BIN=" + data, "-o", disc}),
              0);
    const std::string frames = "40", twice = "80";
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {std::string(KIVO_BUILD_DIR) + "/kivo-play", "--headless", "--data-dir", dir,
                                         "--cd", disc};
        args.insert(args.end(), extra.begin(), extra.end());
        return runProgram(args);
    };
    ASSERT_EQ(run({"--frames", twice, "--save-state", dir + "/whole.gz"}), 0);
    ASSERT_EQ(run({"--frames", frames, "--save-state", dir + "/half.gz"}), 0);
    ASSERT_EQ(run({"--load-state", dir + "/half.gz", "--frames", frames, "--save-state", dir + "/resumed.gz"}), 0);

    const auto whole = gzipContents(dir + "/whole.gz");
    const auto resumed = gzipContents(dir + "/resumed.gz");
    const auto half = gzipContents(dir + "/half.gz");
    ASSERT_GT(whole.size(), 3'000'000u);
    EXPECT_NE(half, whole) << "the second half of the run changed nothing";
    EXPECT_EQ(resumed.size(), whole.size());
    EXPECT_TRUE(resumed == whole) << "states differ first at byte " << firstDifference(resumed, whole);
}

}  // namespace
