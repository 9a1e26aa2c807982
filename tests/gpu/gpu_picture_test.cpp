// The pictures the library writes: the displayed picture with the mode
// applied (15-bit and 24-bit), the whole VRAM, numbered snapshots; and the
// exports around them (settings, frame limit, text).
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "gpu_harness.h"
#include "machine.h"

namespace {

class GpuPicture : public GpuTest {
protected:
    void SetUp() override
    {
        GpuTest::SetUp();
        dir = testTempDir("gpu-picture");
        // A fatal failure in SetUp skips the test body, so no test writes its files into some
        // other directory.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // With the display off, screenshots are black whatever VRAM holds.
        gp1(0x03000000);   // display on
    }
    PngImage screenshot()
    {
        const std::string path = dir + "/shot.png";
        // EXPECT rather than ASSERT, since fatal assertions can only be used in functions
        // returning void.
        EXPECT_EQ(lib().GPUwriteScreenshot(path.c_str()), 0);
        PngImage image;
        EXPECT_TRUE(readPng(path, image));
        return image;
    }
    static std::vector<uint8_t> rgb(const PngImage& image, int x, int y)
    {
        const uint8_t* p = image.pixel(x, y);
        return {p[0], p[1], p[2]};
    }
    std::string dir;
};

TEST_F(GpuPicture, FifteenBitDisplayExpandsChannels)
{
    gp1(0x08000001);
    // Red is in the lowest five bits and blue in the highest, so 0x7C1F is full red and blue
    // without green.
    writeVram(0, 0, 2, 1, {0x7C1F, rgb15(1, 16, 30)});
    const PngImage shot = screenshot();
    EXPECT_EQ(shot.width, 320);
    EXPECT_EQ(shot.height, 240);
    EXPECT_EQ(rgb(shot, 0, 0), (std::vector<uint8_t>{255, 0, 255}));
    // 5 to 8 bits: (c << 3) | (c >> 2).
    EXPECT_EQ(rgb(shot, 1, 0), (std::vector<uint8_t>{8, 132, 247}));
}

TEST_F(GpuPicture, TwentyFourBitDisplayPacksThreeBytesPerPixel)
{
    gp1(0x08000011);   // 320 wide, 24-bit
    gp1(0x05000000 | 10 << 10 | 101);   // start at (101, 10): an odd halfword
    // The low byte of each halfword comes first, giving 11 22 33 44 55 66. The second pixel thus
    // starts in the high byte of the middle halfword.
    writeVram(101, 10, 3, 1, {0x2211, 0x4433, 0x6655});
    const PngImage shot = screenshot();
    EXPECT_EQ(rgb(shot, 0, 0), (std::vector<uint8_t>{0x11, 0x22, 0x33}));
    EXPECT_EQ(rgb(shot, 1, 0), (std::vector<uint8_t>{0x44, 0x55, 0x66}));
}

TEST_F(GpuPicture, TwentyFourBitLinesWrapWithinTheirRow)
{
    // 320 pixels from x = 1020 need 480 halfwords: bytes wrap to the start
    // of the same line.
    gp1(0x08000011);
    gp1(0x05000000 | 3 << 10 | 1022);
    writeVram(1022, 3, 2, 1, {0x2211, 0x4433});
    writeVram(0, 3, 1, 1, {0x6655});
    // A decoy: if reading ran on into the next line, 0x77 would turn up in the second pixel.
    writeVram(0, 4, 1, 1, {0x7777});
    const PngImage shot = screenshot();
    EXPECT_EQ(rgb(shot, 0, 0), (std::vector<uint8_t>{0x11, 0x22, 0x33}));
    EXPECT_EQ(rgb(shot, 1, 0), (std::vector<uint8_t>{0x44, 0x55, 0x66}));
}

TEST_F(GpuPicture, SizeFollowsTheModeAndRanges)
{
    struct Case {
        uint32_t mode, verticalRange;
        int width, height;
    };
    // The vertical range holds the first line in bits 0-9 and the end line in bits 10-19. 0x04CC23
    // is 0x23 and 0x133, so 307 - 35 = 272 lines. 0x080010 would give 512 - 16 = 496 and is
    // clamped. In the 480-line mode the 240 lines of the range count double.
    const Case cases[] = {
        {0x00, 0x040010, 256, 240},
        {0x01, 0x040010, 320, 240},
        {0x02, 0x040010, 512, 240},
        {0x03, 0x040010, 640, 240},
        {0x43, 0x040010, 368, 240},    // bit 6 wins over bits 0-1
        {0x24, 0x040010, 256, 480},    // 480 lines needs bits 2 and 5
        {0x20, 0x040010, 256, 240},    // interlace alone
        {0x04, 0x040010, 256, 240},    // height bit alone
        {0x01, 0x03C010, 320, 224},    // Y 0x10..0xF0
        {0x09, 0x04CC23, 320, 272},    // PAL, Y 0x23..0x133
        {0x09, 0x080010, 320, 288},    // PAL clamped to 288
        {0x01, 0x0FFC10, 320, 240},    // NTSC clamped to 240
        {0x01, 0x004010, 320, 240},    // empty range: black 240 lines
    };
    for (const Case& c : cases) {
        // Both registers are written on every pass, because the values of the previous case would
        // otherwise remain.
        gp1(0x08000000 | c.mode);
        gp1(0x07000000 | c.verticalRange);
        const PngImage shot = screenshot();
        EXPECT_EQ(shot.width, c.width) << std::hex << c.mode << " " << c.verticalRange;
        EXPECT_EQ(shot.height, c.height) << std::hex << c.mode << " " << c.verticalRange;
    }
}

TEST_F(GpuPicture, DisplayStartAndDisableAndInterlacedRows)
{
    gp1(0x08000024);   // 256 x 480
    gp1(0x05000000 | 20 << 10 | 30);
    writeVram(30, 20, 1, 1, {0x001F});
    // Neighbouring lines get different colours, so a picture made by doubling 240 lines would
    // fail.
    writeVram(30, 21, 1, 1, {0x03E0});
    writeVram(30, 20 + 479, 1, 1, {0x7C00});
    PngImage shot = screenshot();
    EXPECT_EQ(rgb(shot, 0, 0), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(rgb(shot, 0, 1), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(rgb(shot, 0, 479), (std::vector<uint8_t>{0, 0, 255}));
    gp1(0x03000001);
    shot = screenshot();
    // Switching the display off blackens the picture but keeps its size.
    EXPECT_EQ(shot.height, 480);
    EXPECT_EQ(rgb(shot, 0, 0), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(pixel(30, 20), 0x001F);   // VRAM untouched
}

TEST_F(GpuPicture, VramPictureShowsEveryHalfword)
{
    // The last halfword of VRAM, so a picture cut short by a row or column would miss it.
    writeVram(1023, 511, 1, 1, {0x03E0});
    const std::string path = dir + "/vram.png";
    ASSERT_EQ(lib().GPUwriteVram(path.c_str()), 0);
    PngImage image;
    ASSERT_TRUE(readPng(path, image));
    EXPECT_EQ(image.width, 1024);
    EXPECT_EQ(image.height, 512);
    EXPECT_EQ(rgb(image, 1023, 511), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(rgb(image, 0, 0), (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(GpuPicture, WritingToABadPathFailsCleanly)
{
    EXPECT_EQ(lib().GPUwriteScreenshot((dir + "/missing/dir/shot.png").c_str()), -1);
    // Empty and null paths are reported as -1, like a directory that does not exist.
    EXPECT_EQ(lib().GPUwriteScreenshot(""), -1);
    EXPECT_EQ(lib().GPUwriteVram(nullptr), -1);
    EXPECT_FALSE(std::ifstream(dir + "/missing/dir/shot.png").good());
}

TEST_F(GpuPicture, SnapshotsAreNumberedInTheirDirectory)
{
    gp1(0x08000001);
    lib().GPUmakeSnapshot();
    lib().GPUmakeSnapshot();
    PngImage first, second;
    EXPECT_TRUE(readPng(dir + "/snap/kivo_0001.png", first));
    EXPECT_TRUE(readPng(dir + "/snap/kivo_0002.png", second));
    // 320 is the display width, which shows that a snapshot holds the displayed picture and not
    // the 1024-wide VRAM.
    EXPECT_EQ(first.width, 320);
    EXPECT_FALSE(std::ifstream(dir + "/snap/kivo_0003.png").good());
}

TEST_F(GpuPicture, ConfigureWritesTheSettingsFileWhenMissing)
{
    EXPECT_EQ(lib().GPUconfigure(), 0);
    std::ifstream file(dir + "/gpu.cfg");
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("scale = 2"), std::string::npos);
    EXPECT_NE(text.str().find("framelimit = 1"), std::string::npos);
    // The file just written has to pass the library's own check.
    EXPECT_EQ(lib().GPUtest(), 0);
    // A file with problems is reported by GPUtest, and left alone.
    std::ofstream(dir + "/gpu.cfg") << "scale = 99\n";
    // The temporary stream above closes at the end of its statement, so the text is on disk before
    // GPUtest reads it.
    EXPECT_EQ(lib().GPUtest(), -1);
    // Returns 0 although the file has a problem: configuring only creates a missing file and must
    // not overwrite the user's text.
    EXPECT_EQ(lib().GPUconfigure(), 0);
    std::stringstream again;
    again << std::ifstream(dir + "/gpu.cfg").rdbuf();
    EXPECT_EQ(again.str(), "scale = 99\n");
    lib().GPUabout();
}

TEST_F(GpuPicture, FrameLimitOptions)
{
    for (uint32_t option = 0; option < 8; ++option) EXPECT_EQ(lib().GPUsetframelimit(option), 0) << option;
    EXPECT_EQ(lib().GPUsetframelimit(8), -1);
    // Read as a signed number this would be -1 and slip under a check of the upper limit alone.
    EXPECT_EQ(lib().GPUsetframelimit(0xFFFFFFFF), -1);
    // Headless frames are never paced, whatever the option.
    lib().GPUsetframelimit(4);
    // Option 4 means 30 frames a second, so 100 paced calls would take more than three seconds.
    for (int i = 0; i < 100; ++i) lib().GPUupdateLace();
}

TEST_F(GpuPicture, TextAndKeysWithoutAWindow)
{
    lib().GPUdisplayText("*KIVO*: Saved State 1");
    lib().GPUdisplayText(nullptr);
    // The string is destroyed when this statement ends, so the library may not hold on to the
    // pointer.
    lib().GPUdisplayText(std::string(5000, 'x').c_str());
    lib().GPUkeypressed(0);
    lib().GPUclearDynarec(nullptr);
    // Opening succeeds with no window to draw in, and closing after it does too.
    EXPECT_EQ(lib().GPUopen(nullptr), 0);
    EXPECT_EQ(lib().GPUclose(), 0);
}

// A plain TEST without the fixture, so that the first calls are made with the library shut down.
TEST(GpuLifetime, ExportsOutsideInitAndShutdownDoNothing)
{
    const GpuExports& lib = gpuLibrary();
    lib.GPUshutdown();
    // The first word of a three-word fill. It has to be dropped here and not kept as the start of
    // a command.
    lib.GPUwriteData(0x02FFFFFF);
    lib.GPUwriteStatus(0);
    // Reads outside init and shutdown give 0, while writing a picture reports failure.
    EXPECT_EQ(lib.GPUreadStatus(), 0u);
    EXPECT_EQ(lib.GPUreadData(), 0u);
    lib.GPUupdateLace();
    EXPECT_EQ(lib.GPUwriteScreenshot("/tmp/never.png"), -1);
    EXPECT_EQ(lib.GPUinit(), 0);
    EXPECT_EQ(lib.GPUinit(), 0);   // a second init is a power-on again
    EXPECT_EQ(lib.GPUshutdown(), 0);
}

}  // namespace
