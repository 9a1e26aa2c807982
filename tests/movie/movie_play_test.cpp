// The playback build (kivo-play): reading movie.txt line by line, the copy
// of the played lines in tmp.tmp, and the slot copies of keyboard states.
#include <filesystem>
#include <vector>

#include "movie_fixture.h"

namespace {

using PlaybackTest = MovieTest;

struct Line {
    std::string text;   // as it stands in the file, line feed included
    int value;          // what movieReadButtons gives for it
};

TEST_F(PlaybackTest, EveryKindOfLineIsReadSafely)
{
    const Line lines[] = {
        {"1111111111111111\n", 0xFFFF},
        {"1\n", 1},
        {"\n", 0},
        {"1000000000000000\n", 0x8000},
        {"0101\n", -1},                                 // leading zero
        {"0\n", -1},
        {"2\n", -1},
        {"111111111111111111\n", 0xFFFF},               // only 16 digits count
        {std::string(25, '1') + "\n", 0xFFFF},          // over-long: consumed whole, one poll
        {"1111111111111111xyz junk after the digits\n", 0xFFFF},
        {"1\r\n", -1},                                  // a carriage return is not a digit
        {std::string("1\0\x01\xFF", 4) + "\n", -1},      // binary junk
        {std::string(100000, '7') + "\n", -1},
        {"110\n", 6},
    };
    std::string movie;
    for (const Line& l : lines) movie += l.text;
    writeFile("movie.txt", movie + "101");   // the last line has no line feed
    movieOpen();
    for (const Line& l : lines) {
        SCOPED_TRACE(l.text.substr(0, 40));
        EXPECT_EQ(movieReadButtons(), l.value);
    }
    // The unfinished line is dropped, and so is everything after the end.
    EXPECT_EQ(movieReadButtons(), 0);
    EXPECT_EQ(movieReadButtons(), 0);
    // tmp.tmp holds exactly the lines that were played.
    EXPECT_EQ(readFile("tmp.tmp"), movie);
}

TEST_F(PlaybackTest, WithoutAMovieTheControllerWorksNormally)
{
    movieOpen();
    for (int i = 0; i < 3; i++) EXPECT_EQ(movieReadButtons(), 0);
    EXPECT_TRUE(exists("tmp.tmp"));
    EXPECT_EQ(readFile("tmp.tmp"), "");
    // Writing does nothing in this build.
    movieWriteButtons(0x1234);
    EXPECT_FALSE(exists("movie.txt"));
}

TEST_F(PlaybackTest, OpenStartsAFreshCopyAndCloseDeletesIt)
{
    writeFile("tmp.tmp", "left over\n");
    writeFile("movie.txt", "1\n");
    movieOpen();
    EXPECT_EQ(readFile("tmp.tmp"), "");
    movieClose();
    EXPECT_FALSE(exists("tmp.tmp"));
    EXPECT_EQ(readFile("movie.txt"), "1\n");
}

class PlaybackSlotTest : public MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        for (int i = 1; i <= 200; i++) movie += line(uint16_t(i));
        writeFile("movie.txt", movie);
        movieOpen();
    }
    std::string firstLines(int n) const
    {
        std::string s;
        for (int i = 1; i <= n; i++) s += line(uint16_t(i));
        return s;
    }
    std::string movie;
    const std::string slot = "sstates/  GAME_005.2sm";
};

TEST_F(PlaybackSlotTest, LoadingASlotResumesWhereItWasSaved)
{
    for (int i = 1; i <= 100; i++) ASSERT_EQ(movieReadButtons(), i);
    movieStateCopy(0, slot.c_str());
    EXPECT_EQ(readFile(slot), firstLines(100));
    for (int i = 101; i <= 150; i++) ASSERT_EQ(movieReadButtons(), i);
    EXPECT_EQ(readFile("tmp.tmp"), firstLines(150));
    movieStateCopy(1, slot.c_str());
    EXPECT_EQ(readFile("tmp.tmp"), firstLines(100));
    EXPECT_EQ(movieReadButtons(), 101);
    EXPECT_EQ(readFile("tmp.tmp"), firstLines(101));
    EXPECT_EQ(console(), "");
}

TEST_F(PlaybackSlotTest, AMissingSlotChangesNothing)
{
    for (int i = 1; i <= 10; i++) ASSERT_EQ(movieReadButtons(), i);
    movieStateCopy(1, "sstates/missing.0sm");
    EXPECT_EQ(movieReadButtons(), 11);
    EXPECT_EQ(readFile("tmp.tmp"), firstLines(11));
}

TEST_F(PlaybackSlotTest, ASlotThatCannotBeWrittenIsReportedAndLosesNothing)
{
    for (int i = 1; i <= 5; i++) ASSERT_EQ(movieReadButtons(), i);
    writeFile("blocker", "a file where a folder would go\n");
    movieStateCopy(0, "blocker/slot.0sm");
    EXPECT_EQ(console(), "MOVIE: Error writing destination file.\n");
    EXPECT_EQ(readFile("blocker"), "a file where a folder would go\n");
    EXPECT_EQ(movieReadButtons(), 6);
    EXPECT_EQ(readFile("tmp.tmp"), firstLines(6));
}

TEST_F(PlaybackSlotTest, ASlotLongerThanTheMovieEndsIt)
{
    std::filesystem::create_directories("sstates");
    writeFile(slot, movie + movie);
    movieStateCopy(1, slot.c_str());
    EXPECT_EQ(movieReadButtons(), 0);
}

}  // namespace
