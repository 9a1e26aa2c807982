// The record build (kivo-rec): each poll of the first controller appends a
// line to movie.txt, and keyboard slots keep copies to record again from.
#include "double_setup.h"
#include "movie_fixture.h"
#include "plugins/plugins.h"
#include "test_double.h"

namespace {

using RecordTest = MovieTest;

TEST_F(RecordTest, WordsBecomeBinaryLines)
{
    writeFile("movie.txt", "an old movie\n");
    movieOpen();
    EXPECT_EQ(readFile("movie.txt"), "");
    for (uint16_t w : {0x8000, 0x0001, 0x0000, 0xFFFF, 0x0006}) movieWriteButtons(w);
    EXPECT_EQ(readFile("movie.txt"), "1000000000000000\n1\n\n1111111111111111\n110\n");
    // Nothing is played back in this build.
    EXPECT_EQ(movieReadButtons(), 0);
    EXPECT_FALSE(exists("tmp.tmp"));
    movieClose();
    EXPECT_EQ(readFile("movie.txt"), "1000000000000000\n1\n\n1111111111111111\n110\n");
}

class RecordSlotTest : public MovieTest {
protected:
    void SetUp() override
    {
        MovieTest::SetUp();
        movieOpen();
    }
    static std::string lines(int from, int to)
    {
        std::string s;
        for (int i = from; i <= to; i++) s += line(uint16_t(i));
        return s;
    }
    const std::string slot = "sstates/  GAME_005.2sm";
};

TEST_F(RecordSlotTest, RecordSaveRecordLoadRecordsFromTheSavedPoint)
{
    for (int i = 1; i <= 100; i++) movieWriteButtons(uint16_t(i));
    movieStateCopy(0, slot.c_str());
    EXPECT_EQ(readFile(slot), lines(1, 100));
    for (int i = 101; i <= 150; i++) movieWriteButtons(uint16_t(i));
    EXPECT_EQ(readFile("movie.txt"), lines(1, 150));
    movieStateCopy(1, slot.c_str());
    EXPECT_EQ(readFile("movie.txt"), lines(1, 100));
    movieWriteButtons(0x7777);
    EXPECT_EQ(readFile("movie.txt"), lines(1, 100) + line(0x7777));
    // The slot copy itself is untouched by recording on.
    EXPECT_EQ(readFile(slot), lines(1, 100));
    EXPECT_EQ(console(), "");
}

TEST_F(RecordSlotTest, AMissingSlotLeavesTheMovieAsItWas)
{
    for (int i = 1; i <= 20; i++) movieWriteButtons(uint16_t(i));
    movieStateCopy(1, "sstates/missing.4sm");
    movieWriteButtons(21);
    EXPECT_EQ(readFile("movie.txt"), lines(1, 21));
}

// Through the pad library: only the first port is recorded, and only by
// the host's own start-poll.
TEST_F(RecordSlotTest, TheFirstPortsPollsAreRecorded)
{
    TestDouble pad("libkivo_double_pad_read.so");
    configureDoubles();
    ASSERT_EQ(bindPad1(KIVO_DOUBLES_DIR "/libkivo_double_pad_read.so"), 0);
    ASSERT_EQ(bindPad2(KIVO_DOUBLES_DIR "/libkivo_double_pad_read.so"), 0);
    pad.set("port1.buttons", 0xFFFE);
    pad.set("port2.buttons", 0x0F0F);
    pad1Lib.PADstartPoll(1);
    pad2Lib.PADstartPoll(2);
    pad.set("port1.buttons", 0xBFFF);
    EXPECT_EQ(pad1Lib.PADstartPoll(1), 0x00);
    EXPECT_EQ(pad1Lib.PADpoll(0x42), 0x41);
    EXPECT_EQ(pad1Lib.PADpoll(0), 0x5A);
    EXPECT_EQ(pad1Lib.PADpoll(0), 0xFF);
    EXPECT_EQ(pad1Lib.PADpoll(0), 0xBF);
    EXPECT_EQ(readFile("movie.txt"), line(0xFFFE) + line(0xBFFF));
}

}  // namespace
