// Guest programs on a machine with the test BIOS image, so that their
// interrupts reach their own exception vector, and the test doubles as
// libraries.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "double_machine.h"
#include "system/movie.h"
#include "test_double.h"

namespace {

MachineConfig guestMachine(const std::string& dataDir = {})
{
    MachineConfig c = doubleMachine();
    c.bios = KIVO_GUEST_DIR "/testrom.rom";
    c.dataDir = dataDir;
    return c;
}

TEST(BusGuest, CounterInterruptsAndTheFrame)
{
    TestMachine m(guestMachine());
    ASSERT_TRUE(m.ok());
    ASSERT_TRUE(m.loadExe("bus_timers"));
    m.runUntilDone();
    EXPECT_GUEST_PASSED(m);
}

TEST(BusGuest, DmaChannelsAndTheirInterrupts)
{
    TestDouble gpu("libkivo_double_gpu.so");
    TestDouble spu("libkivo_double_spu_new.so");
    TestMachine m(guestMachine());
    ASSERT_TRUE(m.ok());
    ASSERT_TRUE(m.loadExe("bus_dma"));
    gpu.clear();
    spu.clear();
    m.runUntilDone();
    EXPECT_GUEST_PASSED(m);
    char chain[64];
    std::snprintf(chain, sizeof chain, "GPUdmaChain %06X\n", m.value(0) & 0x1FFFFF);
    EXPECT_NE(gpu.calls().find("GPUwriteDataMem 800 11110000 1111031F\n"), std::string::npos) << gpu.calls();
    EXPECT_NE(gpu.calls().find(std::string(chain) + "chain E1000400\nchain E3000000\nchain E5000000\n"),
              std::string::npos)
        << gpu.calls();
    EXPECT_EQ(gpu.count("GPUreadDataMem"), 2);
    EXPECT_NE(spu.calls().find("SPUwriteDMAMem 16 5000 500F\nSPUreadDMAMem 16\n"), std::string::npos) << spu.calls();
}

// The bus seen through the real libraries, on the built-in BIOS and on the
// test BIOS image alike.
class BusSegments : public ::testing::TestWithParam<bool> {};

MachineConfig withLibraries(bool builtInBios)
{
    MachineConfig config;
    config.plugins = true;
    if (!builtInBios) config.bios = KIVO_GUEST_DIR "/testrom.rom";
    return config;
}

TEST_P(BusSegments, WindowsWidthsAndIsolation)
{
    TestMachine m(withLibraries(GetParam()));
    ASSERT_TRUE(m.ok());
    ASSERT_TRUE(m.loadExe("bus_segments"));
    m.runUntilDone();
    EXPECT_GUEST_PASSED(m);
}

TEST_P(BusSegments, CountersPolled)
{
    TestMachine m(withLibraries(GetParam()));
    ASSERT_TRUE(m.ok());
    ASSERT_TRUE(m.loadExe("bus_counters"));
    m.runUntilDone();
    EXPECT_GUEST_PASSED(m);
}

INSTANTIATE_TEST_SUITE_P(Bios, BusSegments, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "hle" : "image"; });

// The playback build: the guest reads the movie's buttons, or the pad
// library's where the movie has no usable line.
TEST(BusGuest, TheGuestSeesTheMoviesButtons)
{
    const std::string dir = testTempDir("pad-movie");
    std::ofstream(dir + "/movie.txt") << "1010101010101010\n\n1\n";
    TestDouble pad("libkivo_double_pad_read.so");
    TestMachine m(guestMachine(dir));
    ASSERT_TRUE(m.ok());
    pad.set("port1.buttons", 0x1234);
    movieOpen();
    ASSERT_TRUE(m.loadExe("bus_pad_movie"));
    m.runUntilDone();
    movieClose();
    EXPECT_GUEST_PASSED(m);
    EXPECT_EQ(m.value(0), 0xAAAAu);
    EXPECT_EQ(m.value(1), 0x1234u);
    EXPECT_EQ(m.value(2), 0x0001u);
    EXPECT_EQ(m.value(3), 0x1234u);
}

}  // namespace
