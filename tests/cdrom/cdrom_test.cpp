// The CD-ROM controller seen through its ports: answers, timing, sector
// delivery, data transfers, CD audio, XA streaming and the save-state block.
#include <cstring>
#include <string>
#include <vector>

#include "backend_spy.h"
#include "cdrom_fixture.h"
#include "machine.h"
#include "system/state_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The console's timings: a first answer about 46 000 cycles after the
// command, a sector every 1/75 s (1/150 s at double speed).
constexpr uint32_t ACK = 46000;
// A second is 33 868 800 CPU cycles: divided by 75 it gives 451 584 for a sector, divided by 150
// it gives 225 792 at double speed.
constexpr uint32_t SECTOR = 451584;
constexpr uint32_t SECTOR_DOUBLE = 225792;

// Codes without a name here, such as 0x0B and 0x1E, are sent as plain numbers in the tests below.
constexpr uint8_t CdlNop = 0x01, CdlSetloc = 0x02, CdlPlay = 0x03, CdlForward = 0x04, CdlBackward = 0x05, CdlReadN = 0x06,
                  CdlStop = 0x08, CdlPause = 0x09, CdlInit = 0x0A, CdlDemute = 0x0C, CdlSetfilter = 0x0D, CdlSetmode = 0x0E,
                  CdlGetmode = 0x0F, CdlGetlocL = 0x10, CdlGetlocP = 0x11, CdlGetTN = 0x13, CdlGetTD = 0x14, CdlSeekL = 0x15,
                  CdlSeekP = 0x16, CdlTest = 0x19, CdlID = 0x1A, CdlReadS = 0x1B, CdlReset = 0x1C;

TEST_F(CdromTest, Port0ShowsTheIndexAndTheFifoBits)
{
    // 0x18 is bits 3 and 4, parameter FIFO empty and not full. The low two bits carry the index,
    // so selecting index 1 makes it 0x19.
    EXPECT_EQ(read(0), 0x18);
    write(0, 0x01);
    EXPECT_EQ(read(0), 0x19);
    EXPECT_EQ(IoBlock[0x1800], 0x19) << "the byte read stays in the register page";
    // Only the index can be written: a stray high bit must not claim busy.
    write(0, 0x82);
    // 0x82 keeps its low two bits, index 2, which gives 0x18 | 2 = 0x1A with the busy bit 7 still
    // clear.
    EXPECT_EQ(read(0), 0x1A);
    EXPECT_EQ(read(3), 0x00) << "no interrupt pending";
}

TEST_F(CdromTest, SetlocAndReadNFollowTheirDelays)
{
    command(CdlSetloc, {0x00, 0x02, 0x16});
    EXPECT_EQ(read(0) & 0x80, 0x80) << "busy until the command event";
    // waitIrq counts from its own call, and writing the command takes no cycles, so the result is
    // the full delay since the command.
    EXPECT_EQ(waitIrq(), ACK);
    EXPECT_EQ(read(0) & 0x80, 0x00);
    EXPECT_EQ(cause(), 0xE3);
    EXPECT_EQ(response(), Bytes{0x02});
    acknowledge();

    command(CdlReadN);
    EXPECT_EQ(waitIrq(), ACK);
    EXPECT_EQ(response(), Bytes{0x02});
    // The library is asked for the sector at the first answer, long before the seek is over, so
    // that the data can be ready when the head arrives.
    EXPECT_TRUE(fakeCdr.called("CDRreadTrack 00:02:16"));
    acknowledge();
    EXPECT_EQ(answered(CdlNop), Bytes{0x42}) << "seeking, not reading yet";
    // The seek's 262 144 cycles run from ReadN's answer. The Nop just answered used 46 000 of
    // them, so 216 144 are left.
    EXPECT_EQ(waitIrq(), 262144u - ACK) << "the first sector";
    EXPECT_EQ(cause(), 0xE1);
    EXPECT_EQ(response(), Bytes{0x22});
    EXPECT_EQ(read(0) & 0x40, 0x40) << "data ready";
    EXPECT_TRUE(fakeCdr.called("CDRreadTrack 00:02:17")) << "the next sector is asked for at once";

    // Read the response, wait a little, acknowledge: the period counts from the acknowledge.
    advance(1000);
    acknowledge();
    EXPECT_EQ(waitIrq(), SECTOR);
    // Acknowledging with the response unread keeps the period from the delivery.
    advance(1000);
    acknowledge();
    // acknowledge leaves index 1 selected, so the response is still there to be read. Being read
    // after the acknowledge, it no longer moves the next sector: 451 584 - 1000 = 450 584 cycles
    // remain.
    response();
    EXPECT_EQ(waitIrq(), SECTOR - 1000u);
}

TEST_F(CdromTest, DoubleSpeedHalvesTheSectorPeriod)
{
    // Bit 7 of the mode is double speed. It is set before the read starts, and the response is
    // read before the acknowledge so that the period counts from the acknowledge.
    answered(CdlSetmode, {0x80});
    readUntilFirstSector();
    response();
    acknowledge();
    EXPECT_EQ(waitIrq(), SECTOR_DOUBLE);
}

TEST_F(CdromTest, NoSectorIsDeliveredWhileInterrupt1IsPending)
{
    readUntilFirstSector();
    const size_t reads = fakeCdr.count("CDRreadTrack");
    // Three whole sector periods pass with the first INT1 unacknowledged, and waitIrq returns 0
    // because nothing new is raised.
    EXPECT_EQ(waitIrq(3 * SECTOR), 0u);
    EXPECT_EQ(cause(), 0xE1);
    EXPECT_EQ(fakeCdr.count("CDRreadTrack"), reads);
    // The read event keeps retrying every 2048 cycles.
    EXPECT_TRUE(cpuState.pending & EVENT_CD_READ);
    // The second word of the event's pair holds its interval, here the short retry delay in place
    // of a sector period.
    EXPECT_EQ(cpuState.eventCycles[EVENT_CD_READ_WORD + 1], 2048u);
    response();
    acknowledge(0x1F);   // all cause bits at once
    // The sectors missed meanwhile do not arrive in a burst: a full period starts at the
    // acknowledge.
    EXPECT_EQ(waitIrq(), SECTOR);
    EXPECT_EQ(cause(), 0xE1);
}

TEST_F(CdromTest, TestAnswersTheDriveVersion)
{
    const struct {
        uint8_t function;
        uint8_t cause;
        Bytes expected;
    } cases[] = {{0x20, 0xE3, {0x98, 0x06, 0x10, 0xC3}},
                 {0x22, 0xE3, Bytes{'f', 'o', 'r', ' ', 'E', 'u', 'r', 'o'}},
                 {0x23, 0xE3, Bytes{'C', 'X', 'D', '2', '9', '4', '0', 'Q'}},
                 {0x24, 0xE3, Bytes{'C', 'X', 'D', '2', '9', '4', '0', 'Q'}},
                 {0x04, 0xE5, {0x01, 0x10}}};   // an unknown sub-function is a bad parameter
    // The first response byte of the refused case is the bare error bit 0x01, because the status
    // is still 0 after the reset. The others answer data with no status byte in front.
    for (const auto& c : cases) {
        command(CdlTest, {c.function});
        ASSERT_EQ(waitIrq(), ACK);
        EXPECT_EQ(cause(), c.cause);
        EXPECT_EQ(response(), c.expected) << "sub-function " << int(c.function);
        acknowledge();
    }
}

TEST_F(CdromTest, DataRequestsStartPastTheSubHeaderOrAtTheHeader)
{
    readUntilFirstSector();
    dataRequest();
    // Braced initialisers are evaluated left to right, so the three port reads happen in the order
    // written. The fake sector holds 0x16 + offset, and the data starts at offset 12, after 4
    // header and 8 sub-header bytes, so the first byte is 0x22.
    EXPECT_EQ((Bytes{read(2), read(2), read(2)}), (Bytes{0x16 + 12, 0x16 + 13, 0x16 + 14}));
    // A second request without a new sector changes nothing.
    dataRequest();
    EXPECT_EQ(read(2), 0x16 + 15);
    response();
    acknowledge();

    answered(CdlSetmode, {0x20});
    // A new sector has to arrive before the new mode shows at port 2, since a repeated request for
    // the old one leaves the position where it was.
    ASSERT_NE(waitIrq(), 0u);
    dataRequest();
    // With mode bit 0x20 the data starts at the header: 00:02:17 in BCD, then the mode byte 2.
    EXPECT_EQ((Bytes{read(2), read(2), read(2), read(2)}), (Bytes{0x00, 0x02, 0x17, 0x02}));
    // Past the sector buffer every read is zero.
    for (int i = 4; i < 2340; i++) read(2);
    // Four header bytes and the 2336 reads of the loop above have used up the 2340 bytes of the
    // sector.
    for (int i = 0; i < 100; i++) ASSERT_EQ(read(2), 0) << i;
}

TEST_F(CdromTest, Port2ReadsNothingBeforeADataRequest)
{
    // The sector is delivered and its interrupt is pending, yet port 2 gives zeros until port 3
    // has been written with 0x80.
    readUntilFirstSector();
    EXPECT_EQ(read(2), 0);
    EXPECT_EQ(read(2), 0);
}

class CdromDma : public CdromTest {
protected:
    // Runs one transfer on DMA channel 3. CHCR is written last because it starts the transfer, and
    // the tests look at memory straight afterwards, without advancing any cycles.
    static void startDma(uint32_t madr, uint32_t bcr, uint32_t chcr)
    {
        // Each channel has four bits in this register, and bit 15 enables channel 3.
        ioWrite32(0x1F8010F0, 0x8000);
        // Bit 19, 16 + 3, enables the completion interrupt of channel 3.
        ioWrite32(0x1F8010F4, 0x00080000);
        ioWrite32(0x1F8010B0, madr);
        ioWrite32(0x1F8010B4, bcr);
        ioWrite32(0x1F8010B8, chcr);
    }
    BackendSpy spy;
};

TEST_F(CdromDma, ChannelThreeCopiesFromTheDataPosition)
{
    readUntilFirstSector();
    dataRequest();
    // The filler covers both destinations, 0x100000 and 0x101000, so bytes that were left alone
    // differ from zeros that were copied.
    std::memset(ram + 0x100000, 0xAA, 0x2000);
    // The block word 0x00010200 is one block of 0x200 words, 2048 bytes.
    startDma(0x80100000, 0x00010200, 0x11000000);
    for (int i = 0; i < 2048; i++) ASSERT_EQ(ram[0x100000 + i], uint8_t(0x16 + 12 + i)) << i;
    // The byte just past the 2048 must keep its filler, which shows that the copy stops at the
    // requested length.
    EXPECT_EQ(ram[0x100000 + 2048], 0xAA);
    ASSERT_EQ(BackendSpy::invalidated().size(), 1u);
    // MADR keeps the 24 bits of the physical address.
    EXPECT_EQ(BackendSpy::invalidated()[0], (std::pair<uint32_t, uint32_t>{0x00100000, 0x200}));
    EXPECT_EQ(memLoad32(IoBlock + 0x10B8) & 0x01000000, 0u) << "the channel completed";
    EXPECT_TRUE(memLoad32(IoBlock + IO_ISTAT) & IRQ_DMA);
    // Bit 27, 24 + 3, is the interrupt flag of channel 3.
    EXPECT_TRUE(memLoad32(IoBlock + IO_DICR) & (1u << 27));

    // The next transfer continues there; past the buffer it brings zeros.
    startDma(0x80101000, 0x00010200, 0x11400100);
    // The first transfer ended at 12 + 2048 = 2060, so 2340 - 2060 = 280 bytes of the sector are
    // left and the other 1768 arrive as zeros.
    for (int i = 0; i < 2048; i++) {
        const uint32_t at = 2060 + uint32_t(i);
        const uint8_t expected = at < 2340 ? uint8_t(0x16 + at) : 0;
        ASSERT_EQ(ram[0x101000 + i], expected) << i;
    }
}

TEST_F(CdromDma, OtherTransfersCopyNothingButComplete)
{
    readUntilFirstSector();
    std::memset(ram + 0x100000, 0xAA, 0x1000);
    startDma(0x80100000, 0x00010100, 0x11000000);   // no data request yet
    dataRequest();
    startDma(0x80100000, 0x00010100, 0x01000200);   // not a CD-ROM transfer
    for (int i = 0; i < 0x1000; i++) ASSERT_EQ(ram[0x100000 + i], 0xAA) << i;
    // A transfer that copies nothing must not report a changed range either.
    EXPECT_TRUE(BackendSpy::invalidated().empty());
    // The start bit has to clear even so, or a guest waiting for the end of the transfer would
    // hang.
    EXPECT_EQ(memLoad32(IoBlock + 0x10B8) & 0x01000000, 0u);
    // A transfer into unmapped memory is dropped.
    startDma(0x60000000, 0x00010100, 0x11000000);
    // The unmapped destination also ends with the start bit clear. This time the data request has
    // been made and the mode is the CD-ROM one, so the address alone decides.
    EXPECT_EQ(memLoad32(IoBlock + 0x10B8) & 0x01000000, 0u);
}

// Play seeks, then plays: a track parameter of the disc starts that track,
// one past the last restarts the current track, none starts at the Setloc
// target. Stop answers twice and stops the motor.
TEST_F(CdromTest, PlayStartsTheTrackItIsGiven)
{
    // Track 2 begins at sector 1000, and 1000 = 13 x 75 + 25, which the fake library logs as
    // 0:13:25.
    command(CdlPlay, {0x02});
    ASSERT_EQ(waitIrq(), ACK);
    EXPECT_EQ(response(), Bytes{0x02});
    acknowledge();
    // 0x42 is the motor bit 0x02 with the seek bit 0x40; once playing, the status becomes 0x82
    // with bit 7.
    EXPECT_EQ(answered(CdlNop), Bytes{0x42}) << "seeking";
    EXPECT_FALSE(fakeCdr.called("CDRplay 0:13:25"));
    advance(262144);
    EXPECT_TRUE(fakeCdr.called("CDRplay 0:13:25")) << "track 2 starts at sector 1000";
    EXPECT_EQ(answered(CdlNop), Bytes{0x82}) << "playing";
    EXPECT_EQ(cdState.currentTrack, 2);

    // Ten sectors of music move the head off the track's start, so a restart can be told from
    // simply playing on.
    advance(10 * SECTOR);
    // The log still holds the first CDRplay of the same position, which would satisfy the check
    // below.
    fakeCdr.calls.clear();
    answered(CdlPlay, {0x09});
    advance(262144);
    EXPECT_TRUE(fakeCdr.called("CDRplay 0:13:25")) << "a track past the last restarts the current one";

    command(CdlStop);
    ASSERT_EQ(waitIrq(), ACK);
    EXPECT_EQ(cause(), 0xE3);
    EXPECT_EQ(response(), Bytes{0x02}) << "not playing any more";
    EXPECT_TRUE(fakeCdr.called("CDRstop"));
    acknowledge();
    // The motor takes a while to stop, so the limit is raised to five times waitIrq's default of 4
    // 000 000 cycles.
    EXPECT_NE(waitIrq(20'000'000), 0u);
    EXPECT_EQ(cause(), 0xE2);
    EXPECT_EQ(response(), Bytes{0x00}) << "the motor stops";
    acknowledge();

    // The parameters are BCD while the fake library logs decimal numbers, so 0x05, 0x10 appears as
    // 0:5:10.
    answered(CdlSetloc, {0x00, 0x05, 0x10});
    answered(CdlPlay);
    advance(262144);
    EXPECT_TRUE(fakeCdr.called("CDRplay 0:5:10"));
}

// While playing, Getloc and the reports follow the music; with auto-pause
// the end of the track pauses with INT4, without it the end of the disc
// stops the drive.
TEST_F(CdromTest, PlayReportsItsPositionAndPausesAtTheEndOfTheTrack)
{
    // Track 2 is sectors 1000-1999; start 25 sectors before its end.
    answered(CdlSetmode, {0x06});   // reports, auto-pause
    answered(CdlSetloc, {0x00, 0x26, 0x25});   // sector 1975
    answered(CdlPlay);
    advance(262144);
    std::vector<Bytes> reports;
    Bytes end;
    // The limit of 40 turns ends the test if INT4 does not come.
    for (int i = 0; i < 40 && end.empty(); i++) {
        // Reports come at absolute frames that are multiples of ten, ten sectors apart, so eleven
        // periods leave a margin of one.
        ASSERT_NE(waitIrq(11 * SECTOR), 0u);
        // cause leaves index 1 selected, so the response can still be read in either branch.
        if (cause() == 0xE4) {
            end = response();
        } else {
            EXPECT_EQ(cause(), 0xE1);
            reports.push_back(response());
        }
        acknowledge();
    }
    // Reports at absolute frames 30 and 40 of 0:26: the time in the track
    // (seconds with bit 7) and the absolute time in turn.
    ASSERT_EQ(reports.size(), 2u);
    // The bytes are status, track, index, three of time and two zeros. 0:26:30 is sector 1980, and
    // 1980 - 1000 = 980 = 13 x 75 + 5. Frame 50 would be sector 2000, already in track 3, so there
    // are only two reports.
    EXPECT_EQ(reports[0], (Bytes{0x82, 0x02, 0x01, 0x00, 0x80 | 0x13, 0x05, 0, 0})) << "relative 0:13:05 at 0:26:30";
    EXPECT_EQ(reports[1], (Bytes{0x82, 0x02, 0x01, 0x00, 0x26, 0x40, 0, 0}));
    EXPECT_EQ(end, Bytes{0x02}) << "paused at the end of track 2";
    EXPECT_TRUE(fakeCdr.called("CDRstop"));
    // The last sector is 1999: 999 = 13 x 75 + 24 within the track and 26 x 75 + 49 on the disc.
    // The pause leaves the head there and not on the first sector of track 3.
    EXPECT_EQ(answered(CdlGetlocP), (Bytes{0x02, 0x01, 0x00, 0x13, 0x24, 0x00, 0x26, 0x49})) << "its last sector";
    EXPECT_EQ(answered(CdlNop), Bytes{0x02});

    // Without auto-pause the music goes on into track 3 and stops at the lead-out.
    answered(CdlSetmode, {0x00});
    answered(CdlSetloc, {0x00, 0x39, 0x70});   // sector 2995
    answered(CdlPlay);
    // After the seek and two periods, sector 2995 has become 2997. Track 3 starts at 2000, and 997
    // = 13 x 75 + 22. The 46 000 cycles GetlocP needs are well under one sector.
    advance(262144 + 2 * SECTOR);
    EXPECT_EQ(answered(CdlGetlocP), (Bytes{0x03, 0x01, 0x00, 0x13, 0x22, 0x00, 0x39, 0x72}));
    // Mode 0 gives no reports, so the next interrupt is the end of the disc at sector 3000.
    EXPECT_NE(waitIrq(10 * SECTOR), 0u);
    EXPECT_EQ(cause(), 0xE4);
    EXPECT_EQ(response(), Bytes{0x00}) << "the motor stops at the end of the disc";
}

TEST_F(CdromTest, PlayAndStopLeaveTheLibraryAloneWhenCdAudioIsOff)
{
    // A Cdda setting of 1 turns CD audio off. TearDown sets it back to 0 for the tests that
    // follow.
    emuConfig.Cdda = 1;
    answered(CdlSetloc, {0x00, 0x00, 0x00});
    answered(CdlPlay);
    answered(CdlStop);
    EXPECT_EQ(fakeCdr.count("CDRplay"), 0u);
    EXPECT_EQ(fakeCdr.count("CDRstop"), 0u);
    EXPECT_EQ(cdState.playing, 0u);
}

// Forward steps from tracks up to 169, backward from tracks above 1.
TEST_F(CdromTest, TracksStepWithinTheirBounds)
{
    struct Case {
        uint8_t command;
        int32_t from, to;
    };
    static constexpr Case CASES[] = {
        {CdlBackward, 1, 1}, {CdlBackward, 2, 1},     {CdlBackward, 170, 169},
        {CdlForward, 1, 2},  {CdlForward, 168, 169}, {CdlForward, 169, 170}, {CdlForward, 170, 170},
    };
    for (const Case& c : CASES) {
        // The track is put straight into the state, since the fake disc has only three and a Play
        // could not reach 168.
        cdState.currentTrack = c.from;
        answered(c.command);
        EXPECT_EQ(cdState.currentTrack, c.to) << "command " << int(c.command) << " from track " << c.from;
    }
}

TEST_F(CdromTest, InterruptEnable0x18SilencesCommandsButNotSectors)
{
    write(0, 1);
    write(2, 0x18);
    command(CdlNop);
    // 100 000 cycles are more than twice the 46 000 of an answer, so the answer has arrived and
    // only interrupt bit 2 is missing.
    EXPECT_EQ(waitIrq(100000), 0u);
    EXPECT_EQ(cause(), 0xE3) << "the answer is there to poll";
    EXPECT_EQ(response(), Bytes{0x00});
    acknowledge();
    command(CdlSetloc, {0x00, 0x02, 0x16});
    EXPECT_EQ(waitIrq(100000), 0u);
    acknowledge();
    command(CdlReadN);
    EXPECT_EQ(waitIrq(100000), 0u);
    acknowledge();
    // ReadN answered 46 000 cycles after it was sent and the seek takes 262 144 more. The wait
    // above used 100 000 of these 308 144, which leaves 208 144.
    EXPECT_EQ(waitIrq(), ACK + 262144u - 100000u) << "a delivered sector still raises interrupt bit 2";
}

TEST_F(CdromTest, TheNinthParameterIsDropped)
{
    write(0, 0);
    // Eight bytes fill the FIFO. The ninth is ignored and does not push out the first.
    for (uint8_t i = 1; i <= 9; i++) write(2, i);
    EXPECT_EQ(cdState.parameterCount, 8);
    EXPECT_EQ(Bytes(cdState.parameters, cdState.parameters + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    // Only a port 0 write of 0 or a port 2 write of 7 with an odd index empties the FIFO.
    write(0, 1);
    write(0, 2);
    // With index 2 selected, a write to port 2 neither adds a parameter nor empties the FIFO.
    write(2, 9);
    EXPECT_EQ(cdState.parameterCount, 8);
    write(0, 3);
    write(2, 7);
    EXPECT_EQ(cdState.parameterCount, 0);
    EXPECT_EQ(read(0) & 0x03, 0) << "the index goes back to 0";
    write(2, 0x55);
    // Writing 0 empties the FIFO even when the index is 0 already. The fixture's command function
    // relies on this to drop leftovers before it sends its own parameters.
    write(0, 0);
    EXPECT_EQ(cdState.parameterCount, 0);
}

TEST_F(CdromTest, GetTNAndGetTDAnswerTheTableOfContents)
{
    // The answer is the status, the first track and the last track.
    EXPECT_EQ(answered(CdlGetTN), (Bytes{0x02, 0x01, 0x03}));
    fakeCdr.tnResult = -1;
    command(CdlGetTN);
    ASSERT_EQ(waitIrq(), ACK);
    // Track 2 starts at 0:13:25 and the lead-out at 0:40:00, so the GetTD answers further down
    // carry 00, 13 and 00, 40 without frames.
    EXPECT_EQ(cause(), 0xE5);
    EXPECT_EQ(response(), (Bytes{0x03, 0x01, 0x03})) << "the error bit, then the bytes of the earlier answer";
    acknowledge();

    // Minute and second of the track's start; the drive drops the frames.
    EXPECT_EQ(answered(CdlGetTD, {0x02}), (Bytes{0x02, 0x00, 0x13}));
    EXPECT_TRUE(fakeCdr.called("CDRgetTD 2"));
    EXPECT_EQ(answered(CdlGetTD, {0x00}), (Bytes{0x02, 0x00, 0x40})) << "track 0 is the lead-out";
    command(CdlGetTD, {0x10});
    ASSERT_EQ(waitIrq(), ACK);
    EXPECT_TRUE(fakeCdr.called("CDRgetTD 10")) << "the track is BCD";
    EXPECT_EQ(cause(), 0xE5);
    EXPECT_EQ(response(), (Bytes{0x03, 0x10})) << "a track past the last is a bad parameter";
}

TEST_F(CdromTest, NopReportsTheLidAndReidentifiesAClosedDisc)
{
    // The target differs from 00:02:16, so the read looked for later cannot be one that Setloc
    // caused.
    answered(CdlSetloc, {0x00, 0x02, 0x00});
    fakeCdr.lidOpen = true;
    command(CdlNop);
    ASSERT_EQ(waitIrq(), ACK);
    EXPECT_EQ(cause(), 0xE5);
    // 0x11 is the open lid, bit 4, with the error bit 0.
    EXPECT_EQ(response(), Bytes{0x11});
    acknowledge();

    fakeCdr.lidOpen = false;
    // The log is emptied so that the read found below belongs to the new identification. 00:02:16
    // is sector 16 after the two-second pause, where an ISO 9660 disc keeps its volume descriptor.
    fakeCdr.calls.clear();
    command(CdlNop);
    ASSERT_EQ(waitIrq(), ACK);
    EXPECT_EQ(cause(), 0xE3);
    EXPECT_EQ(response(), Bytes{0x02});
    EXPECT_TRUE(fakeCdr.called("CDRreadTrack 00:02:16")) << "the disc is identified again";
    acknowledge();

    fakeCdr.discType = CDR_TYPE_NONE;
    command(CdlNop);
    ASSERT_EQ(waitIrq(), ACK);
    EXPECT_EQ(cause(), 0xE5);
    acknowledge();
    fakeCdr.statusResult = -1;
    command(CdlNop);
    ASSERT_EQ(waitIrq(), ACK);
    EXPECT_EQ(cause(), 0xE3) << "a failing status keeps the normal answer";
}

TEST_F(CdromTest, GetlocPUsesTheSubChannelOrTheTableOfContents)
{
    // The position lies inside the 150 sectors of pause before track 1, where the index is 0 and
    // the relative time runs down.
    readUntilFirstSector({0x00, 0x00, 0x05});
    response();
    acknowledge();
    answered(CdlPause);
    ASSERT_NE(waitIrq(), 0u);
    acknowledge();
    // The head stays on the last sector delivered. Without sub-channel
    // data: its position in the table of contents, here in the pause before
    // track 1 (150 sectors), counting down.
    EXPECT_EQ(answered(CdlGetlocP), (Bytes{0x01, 0x00, 0x00, 0x01, 0x69, 0x00, 0x00, 0x05}));
    fakeCdr.withSubQ = true;
    EXPECT_EQ(answered(CdlGetlocP), (Bytes{0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05}));
    // This answer is the header, 00:00:05 and mode 2, followed by the four sub-header bytes; 0x08
    // marks a data sector.
    EXPECT_EQ(answered(CdlGetlocL), (Bytes{0x00, 0x00, 0x05, 0x02, 0x00, 0x00, 0x08, 0x00}));
}

// A data disc answers as a licensed Mode 2 disc with the region of its
// licence text (or of the video standard); an audio disc or none is refused.
TEST_F(CdromTest, IdAnswersTwiceWithTheDiscKind)
{
    // Makes a sector source that writes the region's four letters into sector 00:02:04. The 12
    // skips the header and sub-header, so the text lands at 0x3C of the user data.
    const auto licence = [](const char* region) {
        return [region](const uint8_t* t, uint8_t* v) {
            defaultSector(t, v);
            if (t[0] == 0x00 && t[1] == 0x02 && t[2] == 0x04) std::memcpy(v + 12 + 0x3C, region, 4);
        };
    };
    // The licensed cases set a video standard that points elsewhere, such as "Amer" with 1 and
    // "Euro" with 0, so a correct answer must come from the text. Without a text, 0 gives SCEA and
    // 1 gives SCEE.
    const struct {
        uint32_t type;
        const char* region;
        uint32_t psxType;
        uint8_t cause;
        Bytes expected;
    } cases[] = {{CDR_TYPE_AUDIO, nullptr, 0, 0xE5, {0x0A, 0x90, 0, 0, 0, 0, 0, 0}},
                 {CDR_TYPE_NONE, nullptr, 0, 0xE5, {0x08, 0x40, 0, 0, 0, 0, 0, 0}},
                 {CDR_TYPE_DATA, "Amer", 1, 0xE2, {0x02, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'A'}},
                 {CDR_TYPE_DATA, "Euro", 0, 0xE2, {0x02, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'E'}},
                 {CDR_TYPE_DATA, "Inc.", 0, 0xE2, {0x02, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'I'}},
                 {CDR_TYPE_DATA, nullptr, 0, 0xE2, {0x02, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'A'}},
                 {CDR_TYPE_DATA, nullptr, 1, 0xE2, {0x02, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'E'}}};
    for (const auto& c : cases) {
        fakeCdr.discType = c.type;
        // The lambda is wrapped explicitly because the two branches of the conditional need a
        // common type, to which defaultSector then converts.
        fakeCdr.makeSector = c.region ? std::function<void(const uint8_t*, uint8_t*)>(licence(c.region)) : defaultSector;
        emuConfig.PsxType = c.psxType;
        EXPECT_EQ(answered(CdlID), Bytes{0x02});
        EXPECT_EQ(waitIrq(), 18944u) << "about 19 000 cycles after the acknowledge";
        EXPECT_EQ(cause(), c.cause);
        EXPECT_EQ(response(), c.expected);
        acknowledge();
    }
    // TearDown resets Xa and Cdda but not this setting, so the test has to put it back itself.
    emuConfig.PsxType = 0;
}

TEST_F(CdromTest, PauseStopsReadingAndAnswersTwice)
{
    readUntilFirstSector();
    response();
    acknowledge();
    command(CdlPause);
    EXPECT_EQ(waitIrq(), ACK);
    EXPECT_EQ(read(0) & 0x80, 0x80) << "busy until the second answer";
    EXPECT_EQ(response(), Bytes{0x22}) << "still reading in the first answer";
    acknowledge();
    // The time runs from the first answer, since reading and acknowledging it took no cycles.
    EXPECT_EQ(waitIrq(), 2168860u) << "a pause from reading at single speed";
    EXPECT_EQ(cause(), 0xE2);
    EXPECT_EQ(response(), Bytes{0x02});
    acknowledge();
    // Three periods without an interrupt show that the sector asked for in advance is not
    // delivered after the pause.
    EXPECT_EQ(waitIrq(3 * SECTOR), 0u) << "no more sectors";
    answered(CdlPause);
    EXPECT_EQ(waitIrq(), 7666u) << "a pause when paused";
    acknowledge();
    // Reading again goes on with the sector delivered last.
    answered(CdlReadN);
    ASSERT_NE(waitIrq(), 0u);
    EXPECT_EQ(cause(), 0xE1);
    // Byte 2 of the sector is the BCD frame of its header. It is 0x16 again, although 0x17 had
    // been asked for before the pause.
    EXPECT_EQ(cdState.sector[2], 0x16);
}

TEST_F(CdromTest, InitResetAndSeekAnswerWithTheirStatus)
{
    answered(CdlSetloc, {0x00, 0x02, 0x16});
    EXPECT_EQ(answered(CdlSeekL), Bytes{0x02});
    EXPECT_EQ(answered(CdlNop), Bytes{0x42}) << "seeking";
    EXPECT_NE(waitIrq(), 0u);
    EXPECT_EQ(cause(), 0xE2);
    EXPECT_EQ(response(), Bytes{0x02});
    acknowledge();
    EXPECT_EQ(cdState.seeked, 1u);
    // The mode is cleared first, so the 0x20 that Getmode reports later can only come from Init.
    answered(CdlSetmode, {0x00});
    command(CdlInit);
    EXPECT_EQ(waitIrq(), 81102u) << "Init answers late";
    EXPECT_EQ(response(), Bytes{0x02});
    acknowledge();
    EXPECT_NE(waitIrq(), 0u);
    EXPECT_EQ(cause(), 0xE2);
    acknowledge();
    EXPECT_EQ(answered(CdlGetmode), (Bytes{0x02, 0x20, 0x00, 0x01, 0x01})) << "Init sets whole sectors";
    EXPECT_EQ(answered(CdlReset), Bytes{0x02});
    // 0x48 is XA audio, 0x40, with the file and channel filter, 0x08.
    answered(CdlSetmode, {0x48});
    answered(CdlSetfilter, {0x02, 0x05});
    EXPECT_EQ(answered(CdlGetmode), (Bytes{0x02, 0x48, 0x00, 0x02, 0x05})) << "stat, mode, 0, file, channel";
}

// ReadTOC reads the table of contents again: its second answer comes about
// a second after the first.
TEST_F(CdromTest, ReadTocAnswersAfterAboutASecond)
{
    EXPECT_EQ(answered(0x1E), Bytes{0x02});
    // 33 868 800 cycles are one second, or 75 sector periods. The limit is raised because waitIrq
    // would give up after 4 000 000 by default.
    EXPECT_EQ(waitIrq(40'000'000), 33868800u);
    EXPECT_EQ(cause(), 0xE2);
    EXPECT_EQ(response(), Bytes{0x02});
}

// Commands the drive does not have, wrong parameter counts and bad
// positions are answered with INT5 and their error code, and change
// nothing; GetlocL has nothing to give before a data header was read.
TEST_F(CdromTest, RefusedCommandsAnswerWithTheirErrorCode)
{
    // The second byte names the error: 0x40 for an unknown command, 0x20 for a wrong number of
    // parameters, 0x10 for a bad value and 0x80 for a missing header. The bad positions have
    // second 60, frame 75 and the non-BCD digit 0x0A.
    const struct {
        uint8_t code;
        std::vector<uint8_t> parameters;
        Bytes expected;
    } cases[] = {
        {0x00, {}, {0x01, 0x40}},
        {0x17, {}, {0x01, 0x40}},
        {0x18, {}, {0x01, 0x40}},
        {0x1D, {}, {0x01, 0x40}},
        {0x1F, {}, {0x01, 0x40}},
        {0x20, {}, {0x01, 0x40}},
        {0x4F, {}, {0x01, 0x40}},
        {0x50, {}, {0x11, 0x40}},
        {0x60, {}, {0x01, 0x40}},
        {0xFF, {}, {0x01, 0x40}},
        {CdlNop, {0x01}, {0x01, 0x20}},
        {CdlSetloc, {0x00, 0x02}, {0x01, 0x20}},
        {CdlSetmode, {}, {0x01, 0x20}},
        {CdlPlay, {0x01, 0x02}, {0x01, 0x20}},
        {CdlSetloc, {0x00, 0x60, 0x00}, {0x01, 0x10}},
        {CdlSetloc, {0x00, 0x02, 0x75}, {0x01, 0x10}},
        {CdlSetloc, {0x00, 0x0A, 0x00}, {0x01, 0x10}},
        {CdlGetlocL, {}, {0x01, 0x80}},
    };
    // The ports are written by hand because command takes an initializer list and the table holds
    // vectors.
    for (const auto& c : cases) {
        write(0, 0);
        for (uint8_t p : c.parameters) write(2, p);
        write(1, c.code);
        ASSERT_EQ(waitIrq(), ACK) << int(c.code);
        EXPECT_EQ(cause(), 0xE5) << int(c.code);
        EXPECT_EQ(response(), c.expected) << int(c.code);
        acknowledge();
        // The Setloc rows all carry a nonzero second, so a value stored from one of them would
        // show here.
        EXPECT_EQ(cdState.setPosition[1], 0) << "a refused Setloc sets nothing";
        EXPECT_EQ(waitIrq(100000), 0u) << "no second answer";
    }
    write(0, 1);
    write(1, CdlNop);
    EXPECT_FALSE(cpuState.pending & EVENT_CD_COMMAND) << "commands need index 0 or 2";
}

// GetlocL gives the header of the sector read last, which a SeekL reads
// too; it has none after reset.
TEST_F(CdromTest, GetlocLFollowsSeeksAndReads)
{
    command(CdlGetlocL);
    ASSERT_EQ(waitIrq(), ACK);
    EXPECT_EQ(cause(), 0xE5);
    EXPECT_EQ(response(), (Bytes{0x01, 0x80})) << "no header read since reset";
    acknowledge();
    answered(CdlSetloc, {0x00, 0x02, 0x16});
    answered(CdlSeekL);
    ASSERT_NE(waitIrq(), 0u);
    acknowledge();
    EXPECT_EQ(answered(CdlGetlocL), (Bytes{0x00, 0x02, 0x16, 0x02, 0x00, 0x00, 0x08, 0x00}));
    fakeCdr.withSubQ = true;
    // The second seek goes elsewhere, so a header read by SeekP would change the GetlocL answer at
    // the end.
    answered(CdlSetloc, {0x00, 0x03, 0x20});
    answered(CdlSeekP);
    ASSERT_NE(waitIrq(), 0u);
    acknowledge();
    EXPECT_EQ(answered(CdlGetlocP), (Bytes{0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x03, 0x20})) << "the seek's target";
    fakeCdr.withSubQ = false;
    // 0:03:20 is sector 245 and track 1 starts at 150, which makes 95 = 75 + 20, or 0:01:20 within
    // the track.
    EXPECT_EQ(answered(CdlGetlocP), (Bytes{0x01, 0x01, 0x00, 0x01, 0x20, 0x00, 0x03, 0x20})) << "from the table of contents";
    EXPECT_EQ(answered(CdlGetlocL), (Bytes{0x00, 0x02, 0x16, 0x02, 0x00, 0x00, 0x08, 0x00})) << "SeekP reads no header";
}

// A seek past the lead-out (00:40:00 on this disc) fails in its second
// answer with the seek error; the motor stops and Getloc fails after it.
TEST_F(CdromTest, SeeksPastTheEndOfTheDiscFail)
{
    // The failed seek leaves 0x04 in the status, but the first answer of the second round is 0x02
    // again: a new Setloc and seek start clean.
    for (uint8_t seek : {CdlSeekL, CdlSeekP}) {
        answered(CdlSetloc, {0x00, 0x40, 0x00});
        EXPECT_EQ(answered(seek), Bytes{0x02});
        ASSERT_NE(waitIrq(), 0u);
        EXPECT_EQ(cause(), 0xE5);
        // The status holds the seek error bit 0x04 without the motor bit, and the error code that
        // follows is 0x04 as well.
        EXPECT_EQ(response(), (Bytes{0x04, 0x04}));
        acknowledge();
        command(CdlGetlocP);
        ASSERT_NE(waitIrq(), 0u);
        EXPECT_EQ(cause(), 0xE5) << "GetlocP after the failed seek";
        acknowledge();
        EXPECT_EQ(answered(CdlNop), Bytes{0x04});
    }
    // A read there fails the same way.
    answered(CdlSetloc, {0x00, 0x39, 0x74});
    // 00:39:74 is sector 2999, one before the lead-out at 3000, so one delivery succeeds and the
    // next fails.
    answered(CdlReadN);
    ASSERT_NE(waitIrq(), 0u);
    EXPECT_EQ(cause(), 0xE1) << "the last sector of the disc";
    response();
    acknowledge();
    ASSERT_NE(waitIrq(), 0u);
    EXPECT_EQ(cause(), 0xE5);
    EXPECT_EQ(response(), (Bytes{0x04, 0x04}));
    EXPECT_EQ(cdState.reading, 0u);
}

TEST_F(CdromTest, ALaterCommandReplacesAWaitingOne)
{
    command(CdlGetTN);
    command(CdlTest, {0x20});
    // No cycles pass between the two commands, but one answer comes, and it is Test's. The dropped
    // GetTN does not reach the library.
    EXPECT_EQ(waitIrq(), ACK);
    EXPECT_EQ(response(), (Bytes{0x98, 0x06, 0x10, 0xC3}));
    acknowledge();
    EXPECT_EQ(waitIrq(100000), 0u);
    EXPECT_EQ(fakeCdr.count("CDRgetTN"), 0u);
}

// Answers queue behind a pending interrupt: a command sent before the last
// sector's INT1 was acknowledged answers after the acknowledge.
TEST_F(CdromTest, ACommandAnswersAfterThePendingInterrupt)
{
    readUntilFirstSector();
    command(CdlPause);
    // Twice the normal answer time passes in silence, because the sector's INT1 is still
    // unacknowledged.
    EXPECT_EQ(waitIrq(2 * ACK), 0u);
    EXPECT_EQ(cause(), 0xE1) << "the sector's interrupt is still there";
    acknowledge();
    // The waiting answer is tried again at short intervals, so it appears within 2048 cycles of
    // the acknowledge.
    EXPECT_NE(waitIrq(2048), 0u);
    EXPECT_EQ(cause(), 0xE3);
    EXPECT_EQ(response(), Bytes{0x22});
    acknowledge();
    EXPECT_EQ(waitIrq(), 2168860u) << "the pause's second answer keeps its own time";
    EXPECT_EQ(cause(), 0xE2);
}

TEST_F(CdromTest, Port3ShowsThePendingInterrupt)
{
    command(CdlNop);
    ASSERT_EQ(waitIrq(), ACK);
    write(0, 1);
    EXPECT_EQ(read(3), 0xE3);
    write(0, 0);
    // The cause is visible at index 1. At index 0 the same port reads 0xFF, and that value is
    // stored in the register page too.
    EXPECT_EQ(read(3), 0xFF);
    EXPECT_EQ(IoBlock[0x1803], 0xFF);
    // acknowledge selects index 1, so the next read shows the cause again and not 0xFF.
    acknowledge(0x05);
    EXPECT_EQ(read(3), 0xE3) << "other values do not acknowledge";
    acknowledge();
    EXPECT_EQ(read(3), 0x00);
}

TEST_F(CdromTest, FailedReadsAnswerWithAnError)
{
    fakeCdr.readResult = -1;
    answered(CdlSetloc, {0x00, 0x02, 0x16});
    answered(CdlReadN);
    EXPECT_EQ(waitIrq(), 262144u) << "the error is raised at once";
    EXPECT_EQ(cause(), 0xE5);
    // 0x23 is the reading status 0x22 with the error bit.
    EXPECT_EQ(response(), Bytes{0x23});
    // The first request was made at ReadN's answer and the second right after the failure, with no
    // cycles in between.
    EXPECT_EQ(fakeCdr.count("CDRreadTrack 00:02:16"), 2u) << "the same sector is asked for again";
    for (size_t i = 0; i < 2340; i++) ASSERT_EQ(cdState.sector[i], 0) << i;
    acknowledge();
    // The result of a request is fixed when it is made, while the buffer is fetched at delivery.
    // So the next sector still fails although readResult is good now, the one after fails for its
    // missing buffer, and the third succeeds as soon as the buffer is back.
    fakeCdr.readResult = 0;
    fakeCdr.nullBuffer = true;
    EXPECT_NE(waitIrq(), 0u);
    EXPECT_EQ(cause(), 0xE5) << "the request made before still failed";
    response();
    acknowledge();
    EXPECT_NE(waitIrq(), 0u);
    EXPECT_EQ(cause(), 0xE5) << "a missing buffer is a failed read too";
    response();
    acknowledge();
    fakeCdr.nullBuffer = false;
    EXPECT_NE(waitIrq(), 0u);
    EXPECT_EQ(cause(), 0xE1);
    // The failures did not move the head: the sector delivered in the end is the one first asked
    // for.
    EXPECT_EQ(cdState.sector[2], 0x16);
}

// An XA audio sector: file 1, channel 1, the given coding, zero sound data.
void xaSector(uint8_t channel, uint8_t coding, uint8_t submode, const uint8_t* time, uint8_t* view)
{
    // The default sector supplies the header time; the sub-header and the sound data are then
    // written over it.
    defaultSector(time, view);
    const uint8_t sub[4] = {0x01, channel, submode, coding};
    // A Mode 2 sector carries its sub-header twice, at offsets 4 and 8, so both copies are set
    // alike.
    std::memcpy(view + 4, sub, 4);
    std::memcpy(view + 8, sub, 4);
    // 2304 bytes are 18 sound groups of 128 bytes.
    std::memset(view + 12, 0, 2304);
}

class CdromXa : public CdromTest {
protected:
    // Reads n sectors, acknowledging each.
    static void readSectors(int n)
    {
        // A failed ASSERT leaves this helper but not the test that called it. Reading the response
        // before the acknowledge makes the next period count from the acknowledge.
        for (int i = 0; i < n; i++) {
            ASSERT_NE(waitIrq(), 0u);
            response();
            acknowledge();
        }
    }
    // Sets sound, filter and mode before ReadN, because they decide what happens to the first
    // sector. It returns at ReadN's answer, with no sector delivered yet.
    static void start(uint8_t mode)
    {
        answered(CdlDemute);
        answered(CdlSetfilter, {0x01, 0x01});
        answered(CdlSetmode, {mode});
        answered(CdlSetloc, {0x00, 0x02, 0x16});
        answered(CdlReadN);
    }
};

TEST_F(CdromXa, AudioSectorsThatPassTheFiltersGoToTheSpu)
{
    // Submode 0x64 is real time 0x40, Form 2 0x20 and audio 0x04. Coding 0x01 is stereo at 37 800
    // Hz with 4-bit samples.
    fakeCdr.makeSector = [](const uint8_t* t, uint8_t* v) { xaSector(1, 0x01, 0x64, t, v); };
    start(0x48);
    readSectors(3);
    ASSERT_EQ(fakeCdr.xaSectors.size(), 3u);
    EXPECT_EQ(fakeCdr.xaSectors[0].frequency, 37800);
    EXPECT_EQ(fakeCdr.xaSectors[0].stereo, 1);
    // 18 groups of 8 units with 28 samples make 4032, which is 2016 for each of the two channels.
    EXPECT_EQ(fakeCdr.xaSectors[0].samples, 2016);
}

TEST_F(CdromXa, FiltersMuteAndTheSettingKeepSectorsFromTheSpu)
{
    const struct {
        uint8_t channel;
        uint8_t mode;
        bool demute;
        int xaSetting;
        size_t expected;
    } cases[] = {
        {2, 0x48, true, 0, 0},   // another channel with the channel filter on
        {2, 0x40, true, 0, 2},   // the channel filter off
        {1, 0x08, true, 0, 0},   // XA audio off in the mode
        {1, 0x48, false, 0, 0},  // muted
        {1, 0x48, true, 1, 0},   // the Xa setting turns decoding off
    };
    for (const auto& c : cases) {
        // Each case starts with the fake library installed again and the controller reset, so no
        // filter, mute or count carries over. The Xa setting is applied afterwards and TearDown
        // clears it.
        SetUp();
        emuConfig.Xa = c.xaSetting;
        const uint8_t channel = c.channel;
        fakeCdr.makeSector = [channel](const uint8_t* t, uint8_t* v) { xaSector(channel, 0x00, 0x64, t, v); };
        if (!c.demute) answered(0x0B);
        else answered(CdlDemute);
        answered(CdlSetfilter, {0x01, 0x01});
        answered(CdlSetmode, {c.mode});
        answered(CdlSetloc, {0x00, 0x02, 0x16});
        answered(CdlReadN);
        readSectors(2);
        EXPECT_EQ(fakeCdr.xaSectors.size(), c.expected) << "channel " << int(c.channel) << " mode " << int(c.mode);
        TearDown();
    }
}

TEST_F(CdromXa, AnInvalidFirstSectorStopsXaUntilTheNextRead)
{
    int n = 0;
    // The first sector made has coding 0x08, a reserved sample rate, and the later ones a valid
    // 0x00. These are not played either, because xaState stays at -1 until another ReadN.
    fakeCdr.makeSector = [&n](const uint8_t* t, uint8_t* v) { xaSector(1, n++ == 0 ? 0x08 : 0x00, 0x64, t, v); };
    start(0x48);
    readSectors(3);
    EXPECT_TRUE(fakeCdr.xaSectors.empty());
    EXPECT_EQ(cdState.xaState, -1);
    answered(CdlReadN);
    readSectors(2);
    EXPECT_EQ(fakeCdr.xaSectors.size(), 2u);
}

TEST_F(CdromXa, TheEndOfAFileQueuesAPause)
{
    // 0xE5 is the audio submode 0x64 with the end-of-file bit 0x80 and the end-of-record bit 0x01.
    // Together with mode bit 0x02, auto-pause, it ends the read.
    fakeCdr.makeSector = [](const uint8_t* t, uint8_t* v) { xaSector(1, 0x00, 0xE5, t, v); };
    answered(CdlSetmode, {0x02});
    readUntilFirstSector();
    EXPECT_FALSE(fakeCdr.called("CDRreadTrack 00:02:17")) << "no next sector is asked for";
    // The pause waits behind the sector's own INT1, so the drive still counts as reading here.
    // Once that is acknowledged it answers twice, like a Pause command.
    EXPECT_EQ(cdState.queuedStage, CdlPause);
    EXPECT_EQ(cdState.reading, 1u);
    response();
    acknowledge();
    EXPECT_EQ(waitIrq(), 2048u);
    EXPECT_EQ(cause(), 0xE3);
    EXPECT_EQ(response(), Bytes{0x22});
    acknowledge();
    EXPECT_EQ(waitIrq(), 2168860u);
    EXPECT_EQ(cause(), 0xE2);
}

class CdromFreeze : public CdromTest {
protected:
    std::string path = testTempDir("cdfreeze") + "/state.gz";

    // Writes the controller's block to the test's own file and returns cdFreeze's result. The
    // stream is closed first, so the data is complete when load or a raw read opens it.
    int save()
    {
        StateStream out = gzopen(path.c_str(), "wb");
        const int r = cdFreeze(out, STATE_WRITE);
        gzclose(out);
        return r;
    }
    int load()
    {
        StateStream in = gzopen(path.c_str(), "rb");
        const int r = cdFreeze(in, STATE_READ);
        gzclose(in);
        return r;
    }
    // Stores arbitrary bytes as if they were a saved block, which lets a test load short or
    // altered records.
    void writeRaw(const Bytes& bytes)
    {
        StateStream out = gzopen(path.c_str(), "wb");
        gzwrite(out, bytes.data(), unsigned(bytes.size()));
        gzclose(out);
    }
};

TEST_F(CdromFreeze, TheRecordAndTheDataPositionRoundTrip)
{
    readUntilFirstSector();
    dataRequest();
    read(2);
    read(2);
    ASSERT_EQ(save(), 0);
    StateStream in = gzopen(path.c_str(), "rb");
    // The buffer is larger than the expected 39 356 bytes, so a block that grew would show in the
    // size.
    Bytes stored(40000);
    const int size = gzread(in, stored.data(), unsigned(stored.size()));
    gzclose(in);
    ASSERT_EQ(size, 39352 + 4);
    // The block begins with the state's bytes exactly as in memory, so moving or resizing a field
    // of CdromState changes the saved format.
    EXPECT_EQ(std::memcmp(stored.data(), &cdState, sizeof cdState), 0);
    // The data request set the position to 12 and the two reads moved it to 14.
    EXPECT_EQ(memLoad32(stored.data() + 39352), 14u) << "the position is an offset into the sector buffer";

    const CdromState saved = cdState;
    // The reset wipes the controller, so what is compared afterwards must have come from the file.
    cdReset();
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(std::memcmp(&saved, &cdState, sizeof cdState), 0);
    EXPECT_EQ(read(2), 0x16 + 14);
}

TEST_F(CdromFreeze, AFreshStateKeepsItsPositionUnusedUntilADataRequest)
{
    ASSERT_EQ(save(), 0);
    ASSERT_EQ(load(), 0);
    // The restored position is not used before a data request, just as after a plain reset.
    EXPECT_EQ(read(2), 0);
    readUntilFirstSector();
    dataRequest();
    EXPECT_EQ(read(2), 0x16 + 12);
}

// A record saved before the header flag existed holds 0 there: a header
// counts as read, so GetlocL answers as it did.
TEST_F(CdromFreeze, ARecordFromBeforeTheHeaderFlagKeepsGetlocL)
{
    ASSERT_EQ(save(), 0);
    StateStream in = gzopen(path.c_str(), "rb");
    Bytes stored(39352 + 4);
    ASSERT_EQ(gzread(in, stored.data(), unsigned(stored.size())), int(stored.size()));
    gzclose(in);
    // Byte 1 of the record is the flag: 1 means that no header was read, so 0 in an older record
    // counts as a header present.
    EXPECT_EQ(stored[1], 1) << "no header since reset";
    stored[1] = 0;
    writeRaw(stored);
    ASSERT_EQ(load(), 0);
    // The sector buffer is still empty, so the header and sub-header come back as eight zeros
    // where the flag would have given INT5.
    EXPECT_EQ(answered(CdlGetlocL), Bytes(8, 0x00));
    EXPECT_EQ(cause(), 0x00);
}

TEST_F(CdromFreeze, HostileAndShortBlocksAreSafe)
{
    Bytes hostile(39352 + 4, 0xFF);
    writeRaw(hostile);
    ASSERT_EQ(load(), 0);
    // The loaded position is limited to 2352, so later port reads and transfers start no further
    // than that.
    EXPECT_EQ(cdState.dataPosition, 2352u);
    EXPECT_LE(cdState.xa.samples, 4032);
    // Nothing the record holds may take the controller outside it.
    for (int i = 0; i < 3000; i++) read(2);
    for (int i = 0; i < 20; i++) read(1);
    write(0, 0);
    for (int i = 0; i < 20; i++) write(2, uint8_t(i));
    // The handlers are called directly, so they run whatever the loaded record says about pending
    // events.
    cdReadEvent();
    cdCommandEvent();
    acknowledge();
    cdCommandEvent();
    // With an interrupt pending the read event merely tries again later, so it is cleared here to
    // take the event on to a delivery.
    cdState.interrupt = 0;
    cdReadEvent();
    // 0xFFFF words are 262 140 bytes, far more than a sector holds.
    cdDma(0x80100000, 0xFFFF, 0x11000000);

    writeRaw(Bytes(100, 0));
    EXPECT_EQ(load(), -1);
    // The record itself is complete here, but the four bytes of the position are missing, and that
    // alone makes the load fail.
    writeRaw(Bytes(39352, 0));
    EXPECT_EQ(load(), -1) << "the position word is missing";
}

}  // namespace
