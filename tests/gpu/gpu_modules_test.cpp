// The library's own modules, linked in: the command word table, settings,
// the font and overlay, picture scaling, PNG files, the frame limiter and
// the presenter's fit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "display.h"
#include "font.h"
#include "frame_limiter.h"
#include "gp0.h"
#include "machine.h"
#include "overlay.h"
#include "png_read.h"
#include "png_writer.h"
#include "presenter.h"
#include "settings.h"
#include "snapshot.h"

namespace {

using namespace kivo::gpu;

// Checks the length that gp0WordCount gives for each of the 256 command bytes. A wrong count would
// make the words after a command be taken for the next command.
TEST(GpuCommandWords, CountsMatchTheHardwareTable)
{
    // Rows 0x00-0x7F of the console's command table (0 stands for the variable
    // poly-lines); everything from 0x80 is 4, 3, 3 and 1 per class.
    const int table[8][16] = {
        {1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
        {4, 4, 4, 4, 7, 7, 7, 7, 5, 5, 5, 5, 9, 9, 9, 9},
        {6, 6, 6, 6, 9, 9, 9, 9, 8, 8, 8, 8, 12, 12, 12, 12},
        {3, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0},
        {4, 4, 4, 4, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0},
        {3, 3, 3, 3, 4, 4, 4, 4, 2, 2, 2, 2, 3, 3, 3, 3},
        {2, 2, 2, 2, 3, 3, 3, 3, 2, 2, 2, 2, 3, 3, 3, 3},
    };
    // The high digit picks the row and the low digit the column: 0x2C is row 2, column 12, so 9
    // words.
    for (uint32_t c = 0; c < 0x80; ++c) EXPECT_EQ(gp0WordCount(c), table[c >> 4][c & 15]) << std::hex << c;
    for (uint32_t c = 0x80; c < 0xA0; ++c) EXPECT_EQ(gp0WordCount(c), 4) << std::hex << c;
    for (uint32_t c = 0xA0; c < 0xE0; ++c) EXPECT_EQ(gp0WordCount(c), 3) << std::hex << c;
    for (uint32_t c = 0xE0; c < 0x100; ++c) EXPECT_EQ(gp0WordCount(c), 1) << std::hex << c;
}

TEST(GpuSettings, ParsesValuesAndReportsProblems)
{
    std::vector<SettingsProblem> problems;
    const Settings s = parseSettings("# comment\r\n"
                                     "scale = 3   # trailing comment\r\n"
                                     "  filtering=1\n"
                                     "\n"
                                     "framelimit = 9\n"
                                     "framelimit = 2x\n"
                                     "colour = 5\n"
                                     "just words\n"
                                     "scale = -1\n",
                                     &problems);
    // The refused "scale = -1" comes after the accepted 3 and must not replace it.
    EXPECT_EQ(s.scale, 3);
    EXPECT_EQ(s.filtering, 1);
    // 9 is out of range and "2x" has a tail after its digit. Both are refused whole, so the field
    // keeps its default.
    EXPECT_EQ(s.frameLimit, Settings{}.frameLimit);
    ASSERT_EQ(problems.size(), 5u);
    EXPECT_EQ(problems[0].line, 5);
    EXPECT_EQ(problems[1].line, 6);
    EXPECT_EQ(problems[2].line, 7);
    EXPECT_NE(problems[2].text.find("colour"), std::string::npos);
    EXPECT_EQ(problems[3].line, 8);
    EXPECT_EQ(problems[4].line, 9);
}

TEST(GpuSettings, FormattedSettingsReadBack)
{
    // What formatSettings writes must parse to equal settings without a problem, for the defaults
    // and for values at zero and well above it.
    for (const Settings s : {Settings{}, Settings{0, 1, 0}, Settings{8, 0, 6}}) {
        std::vector<SettingsProblem> problems;
        EXPECT_EQ(parseSettings(formatSettings(s), &problems), s);
        EXPECT_TRUE(problems.empty());
    }
}

TEST(GpuSettings, FilesAreReadSafelyAndWrittenWhole)
{
    const std::string dir = testTempDir("gpu-settings");
    const std::string path = dir + "/gpu.cfg";
    // Filled with other values first, so the comparison with Settings{} proves that loading a
    // missing file resets the target instead of leaving it alone.
    Settings s{5, 1, 3};
    EXPECT_EQ(loadSettings(path, s, nullptr), 0);   // missing: defaults
    EXPECT_EQ(s, Settings{});
    EXPECT_EQ(saveSettings(path, Settings{4, 1, 2}), 0);
    EXPECT_EQ(loadSettings(path, s, nullptr), 0);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(s, (Settings{4, 1, 2}));
    // Only the file itself is left behind, no temporary.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    // A huge file is not read at all.
    std::ofstream(path) << std::string(100000, '#');
    // The content alone would pass as one long comment line, so -1 can only come from the size.
    EXPECT_EQ(loadSettings(path, s, nullptr), -1);
    // Binary junk is survived.
    std::string junk(4096, '\0');
    // 131 is odd, so every run of 256 bytes holds each byte value once, zeros and line ends
    // included.
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 131 + 7);
    std::ofstream(path, std::ios::binary) << junk;
    std::vector<SettingsProblem> problems;
    // Loading still returns 0 here: content that makes no sense goes to the problem list and does
    // not fail the call.
    EXPECT_EQ(loadSettings(path, s, &problems), 0);
    // Writing into a directory that does not exist fails.
    EXPECT_EQ(saveSettings(dir + "/none/gpu.cfg", Settings{}), -1);
}

// At scale 1 a cell is 6 pixels wide, five glyph columns and a gap, so text starting at x 1 has
// its second cell at x 7.
TEST(GpuFont, GlyphsLandInTheirCells)
{
    Picture p(20, 10);
    const uint8_t white[3] = {255, 255, 255};
    drawText(p, 1, 1, "I!", 1, white);
    // 'I' is .###. on its first row: columns 1-3 of the cell starting at x 1.
    EXPECT_EQ(p.pixel(1, 1)[0], 0);
    EXPECT_EQ(p.pixel(2, 1)[0], 255);
    EXPECT_EQ(p.pixel(4, 1)[0], 255);
    EXPECT_EQ(p.pixel(5, 1)[0], 0);
    // '!' in the next cell (x 7): its column 2, rows 0-4 and 6.
    EXPECT_EQ(p.pixel(9, 1)[0], 255);
    EXPECT_EQ(p.pixel(9, 6)[0], 0);
    EXPECT_EQ(p.pixel(9, 7)[0], 255);
    // Characters outside printable ASCII look like '?'.
    EXPECT_EQ(glyph('\x01'), glyph('?'));
    // Where char is signed, 0xFF arrives as -1, so the lookup has to check the range before it
    // indexes.
    EXPECT_EQ(glyph('\xFF'), glyph('?'));
    // 3 characters * 6 columns * scale 2 = 36. The gap after the last character is counted too.
    EXPECT_EQ(textWidth("abc", 2), 36);
}

TEST(GpuFont, TextIsCutAtThePictureEdges)
{
    Picture p(8, 8);
    const uint8_t white[3] = {255, 255, 255};
    drawText(p, -3, -3, "WWWW", 3, white);
    // 100 cells of 6 columns at scale 4 run 2400 pixels to the right of an 8-pixel picture. The
    // text starts at (6, 6), so it cannot touch the pixels checked below.
    drawText(p, 6, 6, std::string(100, '#'), 4, white);
    // Scaled by 3 from (-3, -3), the picture shows rows 1-3 and columns 1-3
    // of the first 'W'; of those only row 3 (#.#.#) column 2 is lit.
    EXPECT_EQ(p.pixel(0, 0)[0], 0);
    // (3 + 3) / 3 is column 2 and (6 + 3) / 3 is row 3. The pixel to its left falls in column 1.
    EXPECT_EQ(p.pixel(3, 6)[0], 255);
    EXPECT_EQ(p.pixel(2, 6)[0], 0);
}

TEST(GpuOverlay, MessagesShowForAFewSeconds)
{
    TextOverlay overlay;
    // The overlay is handed the time with each call, so expiry is tested without sleeping.
    const Clock::time_point t0{};
    overlay.show("Hello", t0);
    EXPECT_EQ(overlay.message(t0 + std::chrono::seconds(1)), "Hello");
    // The end is exclusive: at exactly MESSAGE_TIME the message is already gone.
    EXPECT_EQ(overlay.message(t0 + TextOverlay::MESSAGE_TIME), "");
    overlay.show(std::string(1000, 'x'), t0);
    EXPECT_EQ(overlay.message(t0).size(), TextOverlay::MAX_MESSAGE);

    // Composed onto a picture: white pixels in the bottom band only while shown.
    auto whitePixels = [](const Picture& p) {
        int n = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) n += p.pixel(x, y)[0] == 255 && p.pixel(x, y)[1] == 255;
        return n;
    };
    Picture frame(320, 240);
    overlay.show("State 1", t0);
    overlay.compose(frame, t0);
    EXPECT_GT(whitePixels(frame), 20);
    Picture later(320, 240);
    overlay.compose(later, t0 + std::chrono::seconds(4));
    EXPECT_EQ(whitePixels(later), 0);
    // The text doubles on a 480-line picture.
    Picture tall(640, 480);
    // Goes back to t0 after the compose at four seconds, so composing an expired message must hide
    // it without discarding it.
    overlay.compose(tall, t0);
    // At double size each lit glyph pixel becomes a 2 x 2 block, hence four times the count.
    EXPECT_EQ(whitePixels(tall), 4 * whitePixels(frame));
}

TEST(GpuOverlay, RateAndScreenPicture)
{
    TextOverlay overlay;
    overlay.setShowRate(true);
    Clock::time_point t{};
    // 1000 / 60 is 16 in whole numbers, so the 61 calls span 60 intervals of 16 ms, or 960 ms.
    for (int i = 0; i < 61; ++i) overlay.countFrame(t += std::chrono::milliseconds(1000 / 60));
    Picture frame(320, 240);
    overlay.compose(frame, t);
    EXPECT_EQ(frame.pixel(2, 2)[0], 0);   // dark band behind "60 fps"
    Picture thumb(128, 96);
    thumb.pixel(0, 0)[1] = 200;
    overlay.setScreenPicture(thumb);
    overlay.compose(frame, t);
    // The screen picture sits against the top right corner: its pixel (0, 0) lands at x 320 - 128
    // = 192.
    EXPECT_EQ(frame.pixel(320 - 128, 0)[1], 200);
    overlay.setScreenPicture(std::nullopt);
    Picture small(100, 50);   // narrower than the thumbnail: cut, not overrun
    overlay.setScreenPicture(thumb);
    // Right-aligned, the thumbnail would start at x 100 - 128 = -28, and its 96 rows go past the
    // bottom at 50.
    overlay.compose(small, t);
}

TEST(GpuPictures, ScalingAveragesWhatEachPixelCovers)
{
    Picture p(4, 2);
    for (int x = 0; x < 4; ++x) {
        p.pixel(x, 0)[0] = static_cast<uint8_t>(x * 10);
        p.pixel(x, 1)[0] = static_cast<uint8_t>(x * 10 + 100);
    }
    const Picture half = scalePicture(p, 2, 1);
    // Halving both sides makes each result pixel the mean of a 2 x 2 block: 220 / 4 = 55 here, 300
    // / 4 = 75 for the next.
    EXPECT_EQ(half.pixel(0, 0)[0], (0 + 10 + 100 + 110) / 4);
    EXPECT_EQ(half.pixel(1, 0)[0], (20 + 30 + 120 + 130) / 4);
    const Picture up = scalePicture(p, 8, 4);
    // Enlarged twice, (7, 3) lies wholly inside source pixel (3, 1), which holds 30 + 100.
    EXPECT_EQ(up.pixel(7, 3)[0], 130);
    // An empty source has nothing to average, yet the result has its full 3 * 3 * 3 bytes.
    EXPECT_EQ(scalePicture(Picture(), 3, 3).rgb.size(), 27u);
}

TEST(GpuPictures, PngFilesDecodeToThePicture)
{
    // A row is 37 * 3 = 111 bytes, an odd length, so padded or misaligned rows would show up in
    // the comparison.
    Picture p(37, 5);
    for (size_t i = 0; i < p.rgb.size(); ++i) p.rgb[i] = static_cast<uint8_t>(i * 7);
    const std::string path = testTempDir("gpu-png") + "/p.png";
    ASSERT_EQ(writePng(path, p), 0);
    PngImage image;
    ASSERT_TRUE(readPng(path, image));
    EXPECT_EQ(image.width, 37);
    EXPECT_EQ(image.height, 5);
    EXPECT_EQ(image.rgb, p.rgb);
    // A PNG cannot have a zero width or height, so an empty result stands for failure.
    EXPECT_TRUE(encodePng(Picture()).empty());
}

TEST(GpuSnapshots, NamesCountUpAndStop)
{
    const std::string dir = testTempDir("gpu-snap") + "/snap";
    // This call also has to create the directory, since the streams below can only open files in
    // one that exists.
    EXPECT_EQ(nextSnapshotPath(dir), dir + "/kivo_0001.png");
    std::ofstream(dir + "/kivo_0001.png") << "x";
    std::ofstream(dir + "/kivo_0003.png") << "x";
    // The lowest free number is used, so the gap at 2 is filled although 3 is taken.
    EXPECT_EQ(nextSnapshotPath(dir), dir + "/kivo_0002.png");
    // A file where the directory should be.
    const std::string blocked = testTempDir("gpu-snap-file") + "/snap";
    std::ofstream(blocked) << "x";
    EXPECT_EQ(nextSnapshotPath(blocked), "");
}

TEST(GpuFrameLimit, OptionsAndPacing)
{
    EXPECT_EQ(frameLimitRate(0, 60), 0);
    // Option 1 follows the rate passed in as the second argument; the other options checked here
    // give the same rate whatever it is.
    EXPECT_EQ(frameLimitRate(1, 50), 50);
    EXPECT_EQ(frameLimitRate(2, 50), 60);
    EXPECT_EQ(frameLimitRate(3, 60), 50);
    EXPECT_EQ(frameLimitRate(4, 60), 30);
    EXPECT_EQ(frameLimitRate(5, 60), 120);
    EXPECT_EQ(frameLimitRate(6, 50), 200);
    EXPECT_EQ(frameLimitDescription(2, 50), "Frame limit: 60 fps");
    EXPECT_EQ(frameLimitDescription(0, 50), "Frame limit: off");

    FrameLimiter limiter;
    limiter.setOption(2);
    const Clock::time_point t0{std::chrono::seconds(100)};
    // Cut to whole clock ticks first, because the checks below compare exactly and expect steps of
    // this same period.
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60));
    EXPECT_EQ(limiter.nextFrame(t0, 60), t0 + period);
    // The next time is counted from the previous one, not from now, which would give 1.5 periods.
    // Small timing errors therefore do not add up.
    EXPECT_EQ(limiter.nextFrame(t0 + period / 2, 60), t0 + 2 * period);   // early frames wait
    // More than a frame behind: start again from now.
    EXPECT_EQ(limiter.nextFrame(t0 + 10 * period, 60), t0 + 11 * period);
    limiter.setOption(0);
    // With the limit off the answer is now itself, even though earlier calls had already scheduled
    // a later time.
    EXPECT_EQ(limiter.nextFrame(t0, 60), t0);
}

TEST(GpuPresenter, PictureFitsAt4To3)
{
    auto eq = [](Presenter::Viewport v, int x, int y, int w, int h) {
        return v.x == x && v.y == y && v.width == w && v.height == h;
    };
    EXPECT_TRUE(eq(Presenter::fit(640, 480), 0, 0, 640, 480));
    // The height limits the picture to 480 * 4 / 3 = 640, and the spare 160 columns are split into
    // 80 on each side.
    EXPECT_TRUE(eq(Presenter::fit(800, 480), 80, 0, 640, 480));
    EXPECT_TRUE(eq(Presenter::fit(640, 600), 0, 60, 640, 480));
    // Whole-number division gives 1 * 3 / 4 = 0, so a tiny window yields a height of zero that
    // callers have to accept.
    EXPECT_TRUE(eq(Presenter::fit(1, 1), 0, 0, 1, 0));
}

}  // namespace
