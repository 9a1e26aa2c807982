// A guest program reads a file off a disc built by kivo-mkdisc, once loaded
// as an executable with the disc in the drive and once booted from the disc
// itself by kivo-play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine.h"
#include "run_program.h"

namespace {

constexpr uint32_t FILE_SIZE = 10000;

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The disc the program expects: DATA/FILE.BIN with its pattern, and a CD
// audio track after the data track.
std::string buildDisc(const std::string& dir, const std::vector<std::string>& extra)
{
    std::filesystem::create_directories(dir + "/tree/DATA");
    std::ofstream file(dir + "/tree/DATA/FILE.BIN", std::ios::binary);
    for (uint32_t i = 0; i < FILE_SIZE; i++) file.put(char(uint8_t(i * 7u + (i >> 8))));
    file.close();
    std::ofstream tone(dir + "/tone.raw", std::ios::binary);
    for (int i = 0; i < 44100; i++) {
        const int16_t v = int16_t((i % 100) * 300 - 15000);
        tone.write(reinterpret_cast<const char*>(&v), 2);
        tone.write(reinterpret_cast<const char*>(&v), 2);
    }
    tone.close();
    std::vector<std::string> args{std::string(KIVO_BUILD_DIR) + "/tools/kivo-mkdisc", "--audio", dir + "/tone.raw",
                                  "-o", dir + "/disc/game.cue"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(dir + "/tree");
    EXPECT_EQ(runProgram(args, "/dev/null"), 0);
    return dir + "/disc/game.cue";
}

TEST(CdromGuest, AProgramReadsAFileThroughThePortsAndDma)
{
    const std::string dir = testTempDir("cdrom-guest");
    MachineConfig config;
    config.plugins = true;
    config.cdImage = buildDisc(dir, {});
    TestMachine machine(config);
    ASSERT_TRUE(machine.ok());
    ASSERT_TRUE(machine.loadExe("cdrom_read"));
    EXPECT_TRUE(machine.runUntilDone(200'000'000));
    EXPECT_GUEST_PASSED(machine);
}

TEST(CdromGuest, ADiscBootsWithKivoPlay)
{
    const std::string dir = testTempDir("cdrom-boot");
    const std::string cue = buildDisc(dir, {"--boot", std::string(KIVO_GUEST_DIR) + "/cdrom_read.exe"});
    const std::string output = dir + "/output.txt";
    const int status = runProgram({std::string(KIVO_BUILD_DIR) + "/kivo-play", "--headless", "--console", "--frames", "120",
                            "--data-dir", dir + "/data", "--cd", cue},
                           output);
    const std::string text = readText(output);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("cdrom_read PASSED"), std::string::npos) << text;
}

// The controller's answers, timings and CD audio as the console has them,
// checked by a guest program on a licensed European disc with two audio
// tracks, with the built-in BIOS and with the test BIOS image.
class CdromConsole : public ::testing::TestWithParam<const char*> {};

TEST_P(CdromConsole, AnswersAsTheConsoleDoes)
{
    const std::string dir = testTempDir("cdrom-console");
    MachineConfig config;
    config.plugins = true;
    config.bios = GetParam();
    config.cdImage = buildDisc(dir, {"--audio", dir + "/tone.raw", "--region", "eu"});
    TestMachine machine(config);
    ASSERT_TRUE(machine.ok());
    ASSERT_TRUE(machine.loadExe("cdrom_console"));
    EXPECT_TRUE(machine.runUntilDone(1'500'000'000));
    EXPECT_GUEST_PASSED(machine);
    RecordProperty("getstat_cycles", std::to_string(machine.value(0)));
}

INSTANTIATE_TEST_SUITE_P(Bios, CdromConsole, ::testing::Values("", KIVO_GUEST_DIR "/testrom.rom"),
                         [](const auto& info) { return std::string(*info.param ? "TestRom" : "BuiltIn"); });

// The samples of a 16-bit stereo WAV file.
std::vector<int16_t> wavSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::string(bytes.data() + at, 4) == "data") {
            const size_t n = std::min<size_t>(size, bytes.size() - at - 8) / 2;
            std::vector<int16_t> samples(n);
            std::memcpy(samples.data(), bytes.data() + at + 8, n * 2);
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

TEST(CdromGuest, ABootedDiscPlaysItsAudioTrack)
{
    const std::string dir = testTempDir("cdrom-play");
    const std::string cue = buildDisc(dir, {"--boot", std::string(KIVO_GUEST_DIR) + "/cdrom_play.exe"});
    const std::string output = dir + "/output.txt";
    const int status = runProgram({std::string(KIVO_BUILD_DIR) + "/kivo-play", "--headless", "--console", "--frames", "50",
                            "--data-dir", dir + "/data", "--wav", dir + "/out.wav", "--cd", cue},
                           output);
    const std::string text = readText(output);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("cdrom_play playing"), std::string::npos) << text;

    // The second half of the recording carries the track's saw tooth, 100 samples a period.
    const std::vector<int16_t> samples = wavSamples(dir + "/out.wav");
    ASSERT_GT(samples.size(), 20000u);
    const size_t from = samples.size() / 2 & ~size_t(1);
    int peak = 0, rising = 0;
    for (size_t i = from; i + 2 < samples.size(); i += 2) {
        peak = std::max(peak, std::abs(int(samples[i])));
        rising += samples[i] < 0 && samples[i + 2] >= 0;
    }
    const double periods = double(samples.size() - from) / 2 / 100;
    EXPECT_GT(peak, 4000);
    EXPECT_NEAR(rising, periods, periods * 0.1);
}

}  // namespace
