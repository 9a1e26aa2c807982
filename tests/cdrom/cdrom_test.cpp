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

constexpr uint8_t CdlNop = 0x01, CdlSetloc = 0x02, CdlPlay = 0x03, CdlForward = 0x04, CdlBackward = 0x05, CdlReadN = 0x06,
                  CdlStop = 0x08, CdlPause = 0x09, CdlInit = 0x0A, CdlDemute = 0x0C, CdlSetfilter = 0x0D, CdlSetmode = 0x0E,
                  CdlGetmode = 0x0F, CdlGetlocL = 0x10, CdlGetlocP = 0x11, CdlGetTN = 0x13, CdlGetTD = 0x14, CdlSeekL = 0x15,
                  CdlTest = 0x19, CdlID = 0x1A, CdlReset = 0x1C;

TEST_F(CdromTest, Port0ShowsTheIndexAndTheFifoBits)
{
    EXPECT_EQ(read(0), 0x18);
    write(0, 0x01);
    EXPECT_EQ(read(0), 0x19);
    EXPECT_EQ(IoBlock[0x1800], 0x19) << "the byte read stays in the register page";
    // Only the index can be written: a stray high bit must not claim busy.
    write(0, 0x82);
    EXPECT_EQ(read(0), 0x1A);
    EXPECT_EQ(read(3), 0x00) << "no interrupt pending";
}

TEST_F(CdromTest, SetlocAndReadNFollowTheirDelays)
{
    command(CdlSetloc, {0x00, 0x02, 0x16});
    EXPECT_EQ(read(0) & 0x80, 0x80) << "busy until the command event";
    EXPECT_EQ(waitIrq(), 2048u);
    EXPECT_EQ(read(0) & 0x80, 0x00);
    EXPECT_EQ(cause(), 0xE3);
    EXPECT_EQ(response(), Bytes{0x02});
    acknowledge();

    command(CdlReadN);
    EXPECT_EQ(waitIrq(), 2048u);
    EXPECT_EQ(response(), Bytes{0x02});
    EXPECT_TRUE(fakeCdr.called("CDRreadTrack 00:02:16"));
    acknowledge();
    EXPECT_EQ(waitIrq(), 262144u) << "the first sector";
    EXPECT_EQ(cause(), 0xE1);
    EXPECT_EQ(response(), Bytes{0x22});
    EXPECT_EQ(read(0) & 0x40, 0x40) << "data ready";
    EXPECT_TRUE(fakeCdr.called("CDRreadTrack 00:02:17")) << "the next sector is asked for at once";

    // Read the response, wait a little, acknowledge: the period counts from the acknowledge.
    advance(1000);
    acknowledge();
    EXPECT_EQ(waitIrq(), 225792u);
    // Acknowledging with the response unread keeps the period from the delivery.
    advance(1000);
    acknowledge();
    response();
    EXPECT_EQ(waitIrq(), 225792u - 1000u);
}

TEST_F(CdromTest, DoubleSpeedHalvesTheSectorPeriod)
{
    answered(CdlSetmode, {0x80});
    readUntilFirstSector();
    response();
    acknowledge();
    EXPECT_EQ(waitIrq(), 112896u);
}

TEST_F(CdromTest, NoSectorIsDeliveredWhileInterrupt1IsPending)
{
    readUntilFirstSector();
    const size_t reads = fakeCdr.count("CDRreadTrack");
    EXPECT_EQ(waitIrq(3 * 225792), 0u);
    EXPECT_EQ(cause(), 0xE1);
    EXPECT_EQ(fakeCdr.count("CDRreadTrack"), reads);
    // The read event keeps retrying every 2048 cycles.
    EXPECT_TRUE(cpuState.pending & EVENT_CD_READ);
    EXPECT_EQ(cpuState.eventCycles[EVENT_CD_READ_WORD + 1], 2048u);
    response();
    acknowledge(0x1F);   // all cause bits at once
    EXPECT_EQ(waitIrq(), 225792u);
    EXPECT_EQ(cause(), 0xE1);
}

TEST_F(CdromTest, TestAnswersTheDriveVersion)
{
    const struct {
        uint8_t function;
        Bytes expected;
    } cases[] = {{0x20, {0x98, 0x06, 0x10, 0xC3}},
                 {0x22, Bytes{'f', 'o', 'r', ' ', 'E', 'u', 'r', 'o'}},
                 {0x23, Bytes{'C', 'X', 'D', '2', '9', '4', '0', 'Q'}},
                 {0x24, Bytes{'C', 'X', 'D', '2', '9', '4', '0', 'Q'}},
                 {0x04, {}}};
    for (const auto& c : cases) {
        command(CdlTest, {c.function});
        ASSERT_EQ(waitIrq(), 2048u);
        EXPECT_EQ(cause(), 0xE3);
        EXPECT_EQ(response(), c.expected) << "sub-function " << int(c.function);
        acknowledge();
    }
}

TEST_F(CdromTest, DataRequestsStartPastTheSubHeaderOrAtTheHeader)
{
    readUntilFirstSector();
    dataRequest();
    EXPECT_EQ((Bytes{read(2), read(2), read(2)}), (Bytes{0x16 + 12, 0x16 + 13, 0x16 + 14}));
    // A second request without a new sector changes nothing.
    dataRequest();
    EXPECT_EQ(read(2), 0x16 + 15);
    response();
    acknowledge();

    answered(CdlSetmode, {0x20});
    ASSERT_NE(waitIrq(), 0u);
    dataRequest();
    EXPECT_EQ((Bytes{read(2), read(2), read(2), read(2)}), (Bytes{0x00, 0x02, 0x17, 0x02}));
    // Past the sector buffer every read is zero.
    for (int i = 4; i < 2340; i++) read(2);
    for (int i = 0; i < 100; i++) ASSERT_EQ(read(2), 0) << i;
}

TEST_F(CdromTest, Port2ReadsNothingBeforeADataRequest)
{
    readUntilFirstSector();
    EXPECT_EQ(read(2), 0);
    EXPECT_EQ(read(2), 0);
}

class CdromDma : public CdromTest {
protected:
    static void startDma(uint32_t madr, uint32_t bcr, uint32_t chcr)
    {
        ioWrite32(0x1F8010F0, 0x8000);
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
    std::memset(ram + 0x100000, 0xAA, 0x2000);
    startDma(0x80100000, 0x00010200, 0x11000000);
    for (int i = 0; i < 2048; i++) ASSERT_EQ(ram[0x100000 + i], uint8_t(0x16 + 12 + i)) << i;
    EXPECT_EQ(ram[0x100000 + 2048], 0xAA);
    ASSERT_EQ(BackendSpy::invalidated().size(), 1u);
    // MADR keeps the 24 bits of the physical address.
    EXPECT_EQ(BackendSpy::invalidated()[0], (std::pair<uint32_t, uint32_t>{0x00100000, 0x200}));
    EXPECT_EQ(memLoad32(IoBlock + 0x10B8) & 0x01000000, 0u) << "the channel completed";
    EXPECT_TRUE(memLoad32(IoBlock + IO_ISTAT) & IRQ_DMA);
    EXPECT_TRUE(memLoad32(IoBlock + IO_DICR) & (1u << 27));

    // The next transfer continues there; past the buffer it brings zeros.
    startDma(0x80101000, 0x00010200, 0x11400100);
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
    EXPECT_TRUE(BackendSpy::invalidated().empty());
    EXPECT_EQ(memLoad32(IoBlock + 0x10B8) & 0x01000000, 0u);
    // A transfer into unmapped memory is dropped.
    startDma(0x60000000, 0x00010100, 0x11000000);
    EXPECT_EQ(memLoad32(IoBlock + 0x10B8) & 0x01000000, 0u);
}

TEST_F(CdromTest, PlayFromTheStartClampsTheTrack)
{
    for (int i = 0; i < 4; i++) {
        command(CdlForward);
        ASSERT_EQ(waitIrq(), 2048u);
        EXPECT_EQ(cause(), 0xE2);
        response();
        acknowledge();
    }
    answered(CdlSetloc, {0x00, 0x00, 0x00});
    command(CdlPlay);
    EXPECT_TRUE(fakeCdr.called("CDRgetTD 3"));
    EXPECT_TRUE(fakeCdr.called("CDRplay 0:26:50")) << "track 3 starts at sector 2000";
    EXPECT_EQ(cdState.currentTrack, 3);
    ASSERT_EQ(waitIrq(), 2048u);
    EXPECT_EQ(response(), Bytes{0x02});
    acknowledge();
    EXPECT_EQ(answered(CdlNop), Bytes{0x82}) << "playing";

    EXPECT_EQ(answered(CdlStop), Bytes{0x00});
    EXPECT_TRUE(fakeCdr.called("CDRstop"));

    answered(CdlSetloc, {0x00, 0x05, 0x10});
    command(CdlPlay);
    EXPECT_TRUE(fakeCdr.called("CDRplay 0:5:10"));
}

TEST_F(CdromTest, PlayAndStopLeaveTheLibraryAloneWhenCdAudioIsOff)
{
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
    EXPECT_EQ(waitIrq(10000), 0u);
    EXPECT_EQ(cause(), 0xE3) << "the answer is there to poll";
    EXPECT_EQ(response(), Bytes{0x00});
    acknowledge();
    command(CdlSetloc, {0x00, 0x02, 0x16});
    EXPECT_EQ(waitIrq(10000), 0u);
    acknowledge();
    command(CdlReadN);
    EXPECT_EQ(waitIrq(10000), 0u);
    acknowledge();
    EXPECT_EQ(waitIrq(), 2048u + 262144u - 10000u) << "a delivered sector still raises interrupt bit 2";
}

TEST_F(CdromTest, TheNinthParameterIsDropped)
{
    write(0, 0);
    for (uint8_t i = 1; i <= 9; i++) write(2, i);
    EXPECT_EQ(cdState.parameterCount, 8);
    EXPECT_EQ(Bytes(cdState.parameters, cdState.parameters + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    // Only a port 0 write of 0 or a port 2 write of 7 with an odd index empties the FIFO.
    write(0, 1);
    write(0, 2);
    write(2, 9);
    EXPECT_EQ(cdState.parameterCount, 8);
    write(0, 3);
    write(2, 7);
    EXPECT_EQ(cdState.parameterCount, 0);
    EXPECT_EQ(read(0) & 0x03, 0) << "the index goes back to 0";
    write(2, 0x55);
    write(0, 0);
    EXPECT_EQ(cdState.parameterCount, 0);
}

TEST_F(CdromTest, GetTNAndGetTDAnswerTheTableOfContents)
{
    EXPECT_EQ(answered(CdlGetTN), (Bytes{0x02, 0x01, 0x03}));
    fakeCdr.tnResult = -1;
    command(CdlGetTN);
    ASSERT_EQ(waitIrq(), 2048u);
    EXPECT_EQ(cause(), 0xE5);
    EXPECT_EQ(response(), (Bytes{0x03, 0x01, 0x03})) << "the error bit, then the bytes of the earlier answer";
    acknowledge();

    EXPECT_EQ(answered(CdlGetTD, {0x02}), (Bytes{0x02, 0x00, 0x13, 0x25}));
    EXPECT_TRUE(fakeCdr.called("CDRgetTD 2"));
    EXPECT_EQ(answered(CdlGetTD, {0x00}), (Bytes{0x02, 0x00, 0x40, 0x00})) << "track 0 is the lead-out";
    command(CdlGetTD, {0x10});
    ASSERT_EQ(waitIrq(), 2048u);
    EXPECT_TRUE(fakeCdr.called("CDRgetTD 10")) << "the track is BCD";
    EXPECT_EQ(cause(), 0xE5);
    EXPECT_EQ(response(), (Bytes{0x03, 0x00, 0x40, 0x00}));
}

TEST_F(CdromTest, NopReportsTheLidAndReidentifiesAClosedDisc)
{
    answered(CdlSetloc, {0x00, 0x02, 0x00});
    fakeCdr.lidOpen = true;
    command(CdlNop);
    ASSERT_EQ(waitIrq(), 2048u);
    EXPECT_EQ(cause(), 0xE5);
    EXPECT_EQ(response(), Bytes{0x11});
    acknowledge();

    fakeCdr.lidOpen = false;
    fakeCdr.calls.clear();
    command(CdlNop);
    ASSERT_EQ(waitIrq(), 2048u);
    EXPECT_EQ(cause(), 0xE3);
    EXPECT_EQ(response(), Bytes{0x02});
    EXPECT_TRUE(fakeCdr.called("CDRreadTrack 00:02:16")) << "the disc is identified again";
    acknowledge();

    fakeCdr.discType = CDR_TYPE_NONE;
    command(CdlNop);
    ASSERT_EQ(waitIrq(), 2048u);
    EXPECT_EQ(cause(), 0xE5);
    acknowledge();
    fakeCdr.statusResult = -1;
    command(CdlNop);
    ASSERT_EQ(waitIrq(), 2048u);
    EXPECT_EQ(cause(), 0xE3) << "a failing status keeps the normal answer";
}

TEST_F(CdromTest, GetlocPUsesTheSubChannelOrTheLastRequest)
{
    readUntilFirstSector({0x00, 0x00, 0x05});
    response();
    acknowledge();
    answered(CdlPause);
    ASSERT_NE(waitIrq(), 0u);
    acknowledge();
    // Without sub-channel data: two seconds before the last request, signed.
    EXPECT_EQ(answered(CdlGetlocP), (Bytes{0x01, 0x01, 0x00, 0xFE, 0x06, 0x00, 0x00, 0x06}));
    fakeCdr.withSubQ = true;
    EXPECT_EQ(answered(CdlGetlocP), (Bytes{0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06}));
    EXPECT_EQ(answered(CdlGetlocL), (Bytes{0x00, 0x00, 0x05, 0x02, 0x00, 0x00, 0x08, 0x00}));
}

TEST_F(CdromTest, IdAnswersTwiceWithTheDiscKind)
{
    const struct {
        uint32_t type;
        int throughBios;
        Bytes expected;
    } cases[] = {{CDR_TYPE_AUDIO, 0, {0x08, 0x90, 0, 0, 'K', 'I', 'V', 'O'}},
                 {CDR_TYPE_AUDIO, 1, {0x08, 0x10, 0, 0, 'K', 'I', 'V', 'O'}},
                 {CDR_TYPE_DATA, 0, {0x00, 0x80, 0, 0, 'K', 'I', 'V', 'O'}},
                 {CDR_TYPE_DATA, 1, {0x00, 0x00, 0, 0, 'K', 'I', 'V', 'O'}}};
    for (const auto& c : cases) {
        fakeCdr.discType = c.type;
        BootThroughBios = c.throughBios;
        EXPECT_EQ(answered(CdlID), Bytes{0x02});
        EXPECT_EQ(waitIrq(), 2048u) << "2048 cycles after the acknowledge";
        EXPECT_EQ(cause(), 0xE2);
        EXPECT_EQ(response(), c.expected);
        acknowledge();
    }
}

TEST_F(CdromTest, PauseStopsReadingAndAnswersTwice)
{
    readUntilFirstSector();
    response();
    acknowledge();
    command(CdlPause);
    EXPECT_EQ(waitIrq(), 262144u);
    EXPECT_EQ(read(0) & 0x80, 0x80) << "busy until the second answer";
    EXPECT_EQ(response(), Bytes{0x22});
    acknowledge();
    EXPECT_EQ(waitIrq(), 2048u);
    EXPECT_EQ(cause(), 0xE2);
    EXPECT_EQ(response(), Bytes{0x02});
    acknowledge();
    EXPECT_EQ(waitIrq(3 * 225792), 0u) << "no more sectors";
}

TEST_F(CdromTest, InitResetAndSeekAnswerWithTheirStatus)
{
    answered(CdlSetloc, {0x00, 0x02, 0x16});
    EXPECT_EQ(answered(CdlSeekL), Bytes{0x02});
    EXPECT_EQ(waitIrq(), 2048u);
    EXPECT_EQ(cause(), 0xE2);
    EXPECT_EQ(response(), Bytes{0x02});
    acknowledge();
    EXPECT_EQ(cdState.seeked, 1u);
    EXPECT_EQ(answered(CdlInit), Bytes{0x02});
    EXPECT_EQ(waitIrq(), 2048u);
    EXPECT_EQ(cause(), 0xE2);
    acknowledge();
    EXPECT_EQ(answered(CdlReset), Bytes{0x02});
    answered(CdlSetmode, {0x48});
    answered(CdlSetfilter, {0x02, 0x05});
    EXPECT_EQ(answered(CdlGetmode), (Bytes{0x02, 0x48, 0x02, 0x05, 0x00, 0x00}));
}

TEST_F(CdromTest, IgnoredCommandsGetNoAnswer)
{
    for (uint8_t code : {0x12, 0x17, 0x18, 0x1D, 0x1F, 0x50, 0xFF}) {
        command(code);
        EXPECT_EQ(cdState.command, code);
        EXPECT_FALSE(cpuState.pending & EVENT_CD_COMMAND) << int(code);
        EXPECT_EQ(read(0) & 0x80, 0) << int(code);
    }
    write(0, 1);
    write(1, CdlNop);
    EXPECT_FALSE(cpuState.pending & EVENT_CD_COMMAND) << "commands need index 0 or 2";
}

TEST_F(CdromTest, ALaterCommandReplacesAWaitingOne)
{
    command(CdlGetTN);
    command(CdlTest, {0x20});
    EXPECT_EQ(waitIrq(), 2048u);
    EXPECT_EQ(response(), (Bytes{0x98, 0x06, 0x10, 0xC3}));
    acknowledge();
    EXPECT_EQ(waitIrq(100000), 0u);
    EXPECT_EQ(fakeCdr.count("CDRgetTN"), 0u);
}

TEST_F(CdromTest, Port3ShowsThePendingInterrupt)
{
    command(CdlNop);
    ASSERT_EQ(waitIrq(), 2048u);
    write(0, 1);
    EXPECT_EQ(read(3), 0xE3);
    write(0, 0);
    EXPECT_EQ(read(3), 0xFF);
    EXPECT_EQ(IoBlock[0x1803], 0xFF);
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
    EXPECT_EQ(response(), Bytes{0x23});
    EXPECT_EQ(fakeCdr.count("CDRreadTrack 00:02:16"), 2u) << "the same sector is asked for again";
    for (size_t i = 0; i < 2340; i++) ASSERT_EQ(cdState.sector[i], 0) << i;
    acknowledge();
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
    EXPECT_EQ(cdState.sector[2], 0x16);
}

// An XA audio sector: file 1, channel 1, the given coding, zero sound data.
void xaSector(uint8_t channel, uint8_t coding, uint8_t submode, const uint8_t* time, uint8_t* view)
{
    defaultSector(time, view);
    const uint8_t sub[4] = {0x01, channel, submode, coding};
    std::memcpy(view + 4, sub, 4);
    std::memcpy(view + 8, sub, 4);
    std::memset(view + 12, 0, 2304);
}

class CdromXa : public CdromTest {
protected:
    // Reads n sectors, acknowledging each.
    static void readSectors(int n)
    {
        for (int i = 0; i < n; i++) {
            ASSERT_NE(waitIrq(), 0u);
            response();
            acknowledge();
        }
    }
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
    fakeCdr.makeSector = [](const uint8_t* t, uint8_t* v) { xaSector(1, 0x01, 0x64, t, v); };
    start(0x48);
    readSectors(3);
    ASSERT_EQ(fakeCdr.xaSectors.size(), 3u);
    EXPECT_EQ(fakeCdr.xaSectors[0].frequency, 37800);
    EXPECT_EQ(fakeCdr.xaSectors[0].stereo, 1);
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
    fakeCdr.makeSector = [](const uint8_t* t, uint8_t* v) { xaSector(1, 0x00, 0xE5, t, v); };
    answered(CdlSetmode, {0x02});
    readUntilFirstSector();
    EXPECT_FALSE(fakeCdr.called("CDRreadTrack 00:02:17")) << "no next sector is asked for";
    EXPECT_EQ(cdState.queuedStage, CdlPause);
    EXPECT_EQ(cdState.reading, 1u);
    response();
    acknowledge();
    EXPECT_EQ(waitIrq(), 2048u);
    EXPECT_EQ(cause(), 0xE3);
    EXPECT_EQ(response(), Bytes{0x22});
    acknowledge();
    EXPECT_EQ(waitIrq(), 2048u);
    EXPECT_EQ(cause(), 0xE2);
}

class CdromFreeze : public CdromTest {
protected:
    std::string path = testTempDir("cdfreeze") + "/state.gz";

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
    Bytes stored(40000);
    const int size = gzread(in, stored.data(), unsigned(stored.size()));
    gzclose(in);
    ASSERT_EQ(size, 39352 + 4);
    EXPECT_EQ(std::memcmp(stored.data(), &cdState, sizeof cdState), 0);
    EXPECT_EQ(memLoad32(stored.data() + 39352), 14u) << "the position is an offset into the sector buffer";

    const CdromState saved = cdState;
    cdReset();
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(std::memcmp(&saved, &cdState, sizeof cdState), 0);
    EXPECT_EQ(read(2), 0x16 + 14);
}

TEST_F(CdromFreeze, AFreshStateKeepsItsPositionUnusedUntilADataRequest)
{
    ASSERT_EQ(save(), 0);
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(read(2), 0);
    readUntilFirstSector();
    dataRequest();
    EXPECT_EQ(read(2), 0x16 + 12);
}

TEST_F(CdromFreeze, HostileAndShortBlocksAreSafe)
{
    Bytes hostile(39352 + 4, 0xFF);
    writeRaw(hostile);
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(cdState.dataPosition, 2352u);
    EXPECT_LE(cdState.xa.samples, 4032);
    // Nothing the record holds may take the controller outside it.
    for (int i = 0; i < 3000; i++) read(2);
    for (int i = 0; i < 20; i++) read(1);
    write(0, 0);
    for (int i = 0; i < 20; i++) write(2, uint8_t(i));
    cdReadEvent();
    cdCommandEvent();
    acknowledge();
    cdCommandEvent();
    cdState.interrupt = 0;
    cdReadEvent();
    cdDma(0x80100000, 0xFFFF, 0x11000000);

    writeRaw(Bytes(100, 0));
    EXPECT_EQ(load(), -1);
    writeRaw(Bytes(39352, 0));
    EXPECT_EQ(load(), -1) << "the position word is missing";
}

}  // namespace
