// The asynchronous CD calls and the "cdrom:" listing of the built-in BIOS
// without a disc: what they refuse at once and what they report through the
// kernel's CD events.
#include "hle_fixture.h"

namespace {

// Guest addresses in main RAM, spaced so that the test's inputs and outputs do not overlap.
constexpr uint32_t kMsf = 0x80100000, kBuffer = 0x80101000, kOut = 0x80104000, kPattern = 0x80105000;
constexpr uint32_t kUnmapped = 0x60000000;
constexpr uint32_t kCdClass = 0xF0000003;

class CdAsyncTest : public HleTest {
protected:
    // Opens an event of the CD class that is only marked when delivered, then enables it. Both
    // steps must come before the CD call under test, because a delivery does not reach an event
    // that is not enabled yet.
    uint32_t event(uint32_t specifier)
    {
        const uint32_t h = biosCall('B', 0x08, {kCdClass, specifier, 0x2000, 0});
        biosCall('B', 0x0C, {h});
        return h;
    }
    // TestEvent answers 1 for a delivered event and arms it again, so a second call asks about a
    // new delivery.
    bool fired(uint32_t h) { return biosCall('B', 0x0B, {h}) == 1; }
};

// Arguments a row does not give are 0.
struct Refusal {
    const char* what;
    uint32_t call;
    std::array<uint32_t, 4> args;
};

class CdAsyncRefusalTest : public CdAsyncTest, public ::testing::WithParamInterface<Refusal> {};

// Arguments the call cannot take answer 0 and deliver nothing.
TEST_P(CdAsyncRefusalTest, AnswersZeroWithoutAnEvent)
{
    const uint32_t done = event(0x20), error = event(0x8000);
    EXPECT_EQ(biosCall('A', GetParam().call, GetParam().args), 0u) << GetParam().what;
    EXPECT_FALSE(fired(done));
    EXPECT_FALSE(fired(error));
}

// The last row asks for 0x10000 sectors. At 2048 bytes each that is 128 MB, far beyond main RAM,
// although the buffer address itself is valid.
INSTANTIATE_TEST_SUITE_P(Calls, CdAsyncRefusalTest,
                         ::testing::Values(Refusal{"seek from nowhere", 0x78, {kUnmapped}},
                                           Refusal{"status to nowhere", 0x7C, {kUnmapped}},
                                           Refusal{"read to nowhere", 0x7E, {1, kUnmapped, 0x80}},
                                           Refusal{"more sectors than RAM", 0x7E, {0x10000, kBuffer, 0x80}}));

// The three bytes are minute, second and frame in BCD.
struct Seek {
    std::array<uint8_t, 3> msf;
    bool accepted;
};

class CdAsyncSeekTest : public CdAsyncTest, public ::testing::WithParamInterface<Seek> {};

// A place in BCD completes; anything else is the drive's
// error, with its status and code kept for CdromGetInt5errCode.
TEST_P(CdAsyncSeekTest, CompletesOrFails)
{
    const uint32_t done = event(0x20), error = event(0x8000);
    putBytes(kMsf, GetParam().msf.data(), 3);
    // The call itself is accepted with 1 even for a bad place. The failure arrives later, through
    // the error event.
    EXPECT_EQ(biosCall('A', 0x78, {kMsf}), 1u);
    EXPECT_EQ(fired(done), GetParam().accepted);
    EXPECT_EQ(fired(error), !GetParam().accepted);
    if (GetParam().accepted) return;
    biosCall('A', 0x94, {kOut, kOut + 1});
    // The low byte is the status 0x03 and the next one the error code 0x10, because the second
    // pointer is one byte further.
    EXPECT_EQ(word(kOut) & 0xFFFF, 0x1003u);
}

// 74:59:74 is the highest place tried. Second 60 and frame 75 are valid BCD but out of range,
// while 0x0A and 0xA0 contain a digit that is not decimal.
INSTANTIATE_TEST_SUITE_P(Places, CdAsyncSeekTest,
                         ::testing::Values(Seek{{0x00, 0x02, 0x00}, true}, Seek{{0x74, 0x59, 0x74}, true},
                                           Seek{{0x00, 0x60, 0x00}, false}, Seek{{0x00, 0x02, 0x75}, false},
                                           Seek{{0x00, 0x0A, 0x00}, false}, Seek{{0xA0, 0x00, 0x00}, false}));

TEST_F(CdAsyncTest, AReadWithoutADiscIsAnError)
{
    const uint32_t done = event(0x20), data = event(0x10), error = event(0x8000);
    EXPECT_EQ(biosCall('A', 0x7E, {1, kBuffer, 0x80}), 1u);
    EXPECT_TRUE(fired(error));
    EXPECT_FALSE(fired(done));
    EXPECT_FALSE(fired(data));
    biosCall('A', 0x94, {kOut, kOut + 1});
    // Status 0x03 again, but with code 0x04 instead of the 0x10 of a bad place.
    EXPECT_EQ(word(kOut) & 0xFFFF, 0x0403u);
}

TEST_F(CdAsyncTest, StatusAndModeComplete)
{
    const uint32_t done = event(0x20);
    // The filler shows how much is written: only the low byte turns into the status 0x02.
    putWord(kOut, 0xEEEEEEEE);
    EXPECT_EQ(biosCall('A', 0x7C, {kOut}), 1u);
    EXPECT_EQ(word(kOut), 0xEEEEEE02u) << "one status byte";
    EXPECT_TRUE(fired(done));
    EXPECT_EQ(biosCall('A', 0x81, {0x80}), 1u);
    // The first check took the earlier delivery, so this one has to come from the mode call.
    EXPECT_TRUE(fired(done));
}

TEST_F(CdAsyncTest, NoListingWithoutADisc)
{
    putString(kPattern, "cdrom:\\*");
    EXPECT_EQ(biosCall('B', 0x42, {kPattern, kBuffer}), 0u);
    // Asking for the next entry after a failed first one answers 0 as well.
    EXPECT_EQ(biosCall('B', 0x43, {kBuffer}), 0u);
}

}  // namespace
