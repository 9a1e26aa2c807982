// A program that lives on the built-in BIOS's events, pads, cards, heap and
// files runs the same when it is saved halfway and loaded in a new process:
// the kernel travels with the state. A state written before the kernel did
// still loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gzip_file.h"
#include "hlebios/hle.h"
#include "machine.h"
#include "run_program.h"
#include "test_disc.h"

namespace {

size_t firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
    return i;
}

// Where the state file keeps guest RAM, and the result block's values in it.
constexpr size_t kRamAt = 32 + 36864;
constexpr size_t kValuesAt = kRamAt + 0x1F0000 + 9 * 4 + 4060;
// The kernel's block closes the file: a mark, its size, the record.
constexpr size_t kKernelBlock = 8 + sizeof(HleKernel);

uint32_t wordAt(const std::vector<uint8_t>& state, size_t at)
{
    return uint32_t(state[at]) | uint32_t(state[at + 1]) << 8 | uint32_t(state[at + 2]) << 16 |
           uint32_t(state[at + 3]) << 24;
}

class Session : public ::testing::Test {
protected:
    int run(const std::string& data, std::vector<std::string> extra)
    {
        std::vector<std::string> args = {std::string(KIVO_BUILD_DIR) + "/kivo-play", "--headless", "--data-dir", data,
                                         "--exe", guestProgram("hle_session")};
        args.insert(args.end(), extra.begin(), extra.end());
        return runProgram(args);
    }
    const std::string dir_ = testTempDir("hle-session");
};

TEST_F(Session, SavedAndLoadedRunMatchesOneRun)
{
    // Each run keeps its own memory cards, as one console would.
    const std::string whole = dir_ + "/whole", split = dir_ + "/split";
    ASSERT_EQ(run(whole, {"--frames", "80", "--save-state", dir_ + "/whole.gz"}), 0);
    ASSERT_EQ(run(split, {"--frames", "40", "--save-state", dir_ + "/half.gz"}), 0);
    ASSERT_EQ(run(split, {"--load-state", dir_ + "/half.gz", "--frames", "40", "--save-state", dir_ + "/resumed.gz"}),
              0);

    const auto a = gzipContents(dir_ + "/whole.gz");
    const auto b = gzipContents(dir_ + "/resumed.gz");
    const auto half = gzipContents(dir_ + "/half.gz");
    ASSERT_GT(a.size(), kValuesAt + 16);
    EXPECT_GT(wordAt(half, kValuesAt), 30u) << "the program's frame count at the save";
    EXPECT_GT(wordAt(a, kValuesAt), wordAt(half, kValuesAt) + 30) << "it went on counting";
    EXPECT_GT(wordAt(a, kValuesAt + 4), 60u) << "its interrupt chain element ran";
    EXPECT_EQ(b.size(), a.size());
    EXPECT_TRUE(a == b) << "states differ first at byte " << firstDifference(a, b);
    EXPECT_EQ(readFile(whole + "/memcards/Mcd001.mcr"), readFile(split + "/memcards/Mcd001.mcr"));
}

// The same state without the kernel's block, as an older build wrote it,
// loads and runs.
TEST_F(Session, AStateWithoutTheKernelLoads)
{
    ASSERT_EQ(run(dir_, {"--frames", "20", "--save-state", dir_ + "/new.gz"}), 0);
    auto state = gzipContents(dir_ + "/new.gz");
    ASSERT_GT(state.size(), kKernelBlock);
    ASSERT_EQ(std::string(state.end() - long(kKernelBlock), state.end() - long(kKernelBlock) + 4), "HLEK");
    state.resize(state.size() - kKernelBlock);
    gzipWrite(dir_ + "/old.gz", state);
    EXPECT_EQ(run(dir_, {"--load-state", dir_ + "/old.gz", "--frames", "5"}), 0);

    // RAM from before the A table and GetConf's block were kept there gets
    // them back at the load.
    auto older = gzipContents(dir_ + "/new.gz");
    std::fill(older.begin() + long(kRamAt + 0x200), older.begin() + long(kRamAt + 0x500), 0);
    std::fill(older.begin() + long(kRamAt + 0x5620), older.begin() + long(kRamAt + 0x562C), 0);
    gzipWrite(dir_ + "/older.gz", older);
    ASSERT_EQ(run(dir_, {"--load-state", dir_ + "/older.gz", "--frames", "1", "--save-state", dir_ + "/again.gz"}), 0);
    const auto again = gzipContents(dir_ + "/again.gz");
    const auto fresh = gzipContents(dir_ + "/new.gz");
    for (size_t at : {kRamAt + 0x200, kRamAt + 0x474, kRamAt + 0x4FC, kRamAt + 0x5620, kRamAt + 0x5628})
        EXPECT_EQ(wordAt(again, at), wordAt(fresh, at)) << std::hex << at - kRamAt;

    // A damaged block is refused.
    auto damaged = gzipContents(dir_ + "/new.gz");
    damaged.resize(damaged.size() - 10);
    gzipWrite(dir_ + "/damaged.gz", damaged);
    EXPECT_NE(run(dir_, {"--load-state", dir_ + "/damaged.gz", "--frames", "5"}), 0);
}

}  // namespace
