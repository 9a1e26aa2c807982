// The GPU test programs run on the whole machine with the bundled
// libraries: each checks its own pixels; the display program leaves a
// 24-bit picture that the screenshot must decode.
#include <gtest/gtest.h>

#include "png_read.h"
#include "machine.h"
#include "plugins/plugins.h"

namespace {

class GpuGuest : public ::testing::TestWithParam<const char*> {};

TEST_P(GpuGuest, ProgramPasses)
{
    MachineConfig config;
    config.plugins = true;
    TestMachine machine(config);
    ASSERT_TRUE(machine.ok());
    ASSERT_TRUE(machine.loadExe(GetParam()));
    machine.runUntilDone();
    EXPECT_GUEST_PASSED(machine);
}

INSTANTIATE_TEST_SUITE_P(Programs, GpuGuest,
                         ::testing::Values("gpu_polygons", "gpu_pixels", "gpu_lines_rects", "gpu_transfers",
                                           "gpu_dma", "gpu_timing"));

TEST(GpuGuestDisplay, TwentyFourBitPictureDecodes)
{
    MachineConfig config;
    config.plugins = true;
    TestMachine machine(config);
    ASSERT_TRUE(machine.ok());
    ASSERT_TRUE(machine.loadExe("gpu_display"));
    machine.runUntilDone();
    EXPECT_GUEST_PASSED(machine);
    const std::string path = testTempDir("gpu-display") + "/shot.png";
    ASSERT_NE(gpuLib.GPUwriteScreenshot, nullptr);
    ASSERT_EQ(gpuLib.GPUwriteScreenshot(path.c_str()), 0);
    PngImage shot;
    ASSERT_TRUE(readPng(path, shot));
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 240);
    // Pixel (c, r) is (c & 0xFF, r, (255 - c) & 0xFF).
    for (int r = 0; r < 240; r += 7) {
        for (int c = 0; c < 320; c += 3) {
            const uint8_t* p = shot.pixel(c, r);
            ASSERT_EQ(p[0], c & 0xFF) << c << "," << r;
            ASSERT_EQ(p[1], r) << c << "," << r;
            ASSERT_EQ(p[2], (255 - c) & 0xFF) << c << "," << r;
        }
    }
}

}  // namespace
