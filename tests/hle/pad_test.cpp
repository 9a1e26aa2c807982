// The pad work of the built-in BIOS's interrupt handler, over scripted pads
// and a scripted network.
#include "bus/io.h"
#include "hle_fixture.h"
#include "platform/messages.h"
#include "plugins/plugins.h"

namespace {

// Pads that answer fixed reply bytes and log the command bytes they get.
struct ScriptedPads {
    // Static members, because the plugin tables take plain functions with no object behind them.
    // Ports are 1 and 2, so each array has three slots to be indexed by port number directly.
    static inline std::vector<uint8_t> reply[3];
    static inline std::vector<uint8_t> commands[3];
    // Port and cursor describe the one exchange in progress: startPoll sets both, and each poll
    // call continues from there.
    static inline int port = 1;
    static inline size_t cursor = 0;

    static uint8_t PLUGIN_CALL startPoll(int32_t p)
    {
        // Starting a poll delivers byte 0 of the reply, so the cursor goes to byte 1, the
        // identifier. A port with an empty reply answers 0xFF here and zeros afterwards.
        port = p;
        cursor = 1;
        return reply[p].empty() ? 0xFF : reply[p][0];
    }
    static uint8_t PLUGIN_CALL poll(uint8_t command)
    {
        commands[port].push_back(command);
        // Reading past the scripted reply gives 0, so a handler that polls too long shows up in
        // the command log instead of reading outside the vector.
        return cursor < reply[port].size() ? reply[port][cursor++] : 0;
    }
};

// A network that sends nothing anywhere: it logs what is sent and answers
// each player's receive with bytes of its own.
struct ScriptedNet {
    static inline std::vector<std::vector<uint8_t>> sent;
    static inline std::vector<uint8_t> answer[3];
    // Sends and receives share one count from 0, so the default -1 matches no call. The count also
    // advances on the call that fails.
    static inline int failAt = -1;   // the call number that answers -1
    static inline int calls = 0;

    static PluginLong PLUGIN_CALL send(void* buffer, int32_t count)
    {
        if (calls++ == failAt) return -1;
        const uint8_t* b = static_cast<const uint8_t*>(buffer);
        sent.emplace_back(b, b + count);
        return count;
    }
    static PluginLong PLUGIN_CALL receive(void* buffer, int32_t player)
    {
        if (calls++ == failAt) return -1;
        // Copies the whole scripted answer without knowing the size of the buffer, so an answer
        // must be no longer than what the handler expects.
        std::memcpy(buffer, answer[player].data(), answer[player].size());
        return PluginLong(answer[player].size());
    }
};

std::string boxes;
void captureBox(const char* text) { boxes += text; }

// Puts the scripted pads and network in place of the global plugin tables for one test and sets
// the interrupt state the handler looks at. Each test scripts its replies, registers a pad word or
// buffers through a BIOS call, then runs hleInterrupt and looks at guest memory.
class PadTest : public HleTest {
protected:
    void SetUp() override
    {
        HleTest::SetUp();
        // The tables are global and outlive the test, so they are kept here for TearDown to put
        // back.
        saved1_ = pad1Lib;
        saved2_ = pad2Lib;
        savedNet_ = netLib;
        // Both pads share the same two functions; the port number given to startPoll tells them
        // apart.
        for (PadLibrary* pad : {&pad1Lib, &pad2Lib}) {
            pad->PADstartPoll = ScriptedPads::startPoll;
            pad->PADpoll = ScriptedPads::poll;
        }
        netLib.NETsendPadData = ScriptedNet::send;
        netLib.NETrecvPadData = ScriptedNet::receive;
        // The scripts are static too, and would otherwise carry one test's replies and logs into
        // the next.
        for (int p = 1; p <= 2; p++) {
            ScriptedPads::reply[p].clear();
            ScriptedPads::commands[p].clear();
            ScriptedNet::answer[p].clear();
        }
        ScriptedNet::sent.clear();
        ScriptedNet::failAt = -1;
        ScriptedNet::calls = 0;
        emuConfig.netEnabled = 0;
        // No pointers from an earlier test: the kernel keeps them over resets.
        hleKernel.padWord = hleKernel.padReplyArea1 = hleKernel.padReplyArea2 = HLE_NO_ADDRESS;
        // The vertical blank is pending, as at the interrupts that read the pads.
        memStore32(IoBlock + 0x1070, IRQ_VBLANK);
    }
    void TearDown() override
    {
        pad1Lib = saved1_;
        pad2Lib = saved2_;
        netLib = savedNet_;
        emuConfig.netEnabled = 0;
    }

    PadLibrary saved1_, saved2_;
    NetLibrary savedNet_;
};

// The areas lie 0x100 bytes apart, well clear of the 0x22 bytes a buffer takes.
constexpr uint32_t kWord = 0x80100000, kBuffer1 = 0x80100100, kBuffer2 = 0x80100200;

TEST_F(PadTest, ThePadWordHoldsBothDigitalPads)
{
    ScriptedPads::reply[1] = {0x00, 0x41, 0x5A, 0xFE, 0xFF};
    ScriptedPads::reply[2] = {0x00, 0x41, 0x5A, 0x12, 0x34};
    biosCall('B', 0x15, {0x20000001, kWord});
    hleInterrupt();
    // The first button byte is the high one of its half: pad 1's 0xFE, 0xFF become 0xFEFF in the
    // low half, pad 2's 0x12, 0x34 become 0x1234 in the high half.
    EXPECT_EQ(word(kWord), 0x1234FEFFu);
    // Four polls follow the start: they fetch the identifier, 0x5A and two button bytes.
    EXPECT_EQ(ScriptedPads::commands[1], (std::vector<uint8_t>{0x42, 0, 0, 0}));
}

// Other interrupts between two vertical blanks leave the pads alone.
TEST_F(PadTest, OnlyTheVerticalBlankReadsThePads)
{
    ScriptedPads::reply[1] = {0x00, 0x41, 0x5A, 0xFE, 0xFF};
    ScriptedPads::reply[2] = {0x00, 0x41, 0x5A, 0x12, 0x34};
    biosCall('B', 0x15, {0x20000001, kWord});
    biosCall('B', 0x12, {kBuffer1, 0x22, kBuffer2, 0x22});
    // The marker must come after the BIOS call, which clears the buffer.
    putWord(kBuffer1, 0xEEEEEEEE);
    for (uint32_t bits : {IRQ_TIMER0, IRQ_TIMER0 << 1, IRQ_TIMER0 << 2, uint32_t(0x004)}) {
        memStore32(IoBlock + 0x1070, bits);
        hleInterrupt();
        // All ones is what the word holds until the pads are first read.
        EXPECT_EQ(word(kWord), 0xFFFFFFFFu) << bits;
        EXPECT_EQ(word(kBuffer1), 0xEEEEEEEEu) << bits;
    }
    EXPECT_TRUE(ScriptedPads::commands[1].empty());
    EXPECT_TRUE(ScriptedPads::commands[2].empty());
    memStore32(IoBlock + 0x1070, IRQ_VBLANK | IRQ_TIMER0);
    hleInterrupt();
    EXPECT_EQ(word(kWord), 0x1234FEFFu);
    EXPECT_EQ(ScriptedPads::commands[1].size(), 4u + 4u) << "the word's poll and the buffer's";
    // The buffer takes the reply without its 0x5A byte, so the buttons start at offset 2.
    EXPECT_EQ(std::memcmp(memPointer(kBuffer1), "\x00\x41\xFE\xFF", 4), 0);
}

TEST_F(PadTest, AnalogPadsReportTheirSticksInTheTopButtonBits)
{
    ScriptedPads::reply[1] = {0x00, 0x23, 0x5A, 0xFF, 0xFF, 0x00, 0x21, 0x30, 0x00};
    ScriptedPads::reply[2] = {0x00, 0x23, 0x5A, 0xFF, 0xFF, 0x00, 0x10, 0x21, 0x00};
    biosCall('B', 0x15, {0x20000001, kWord});
    hleInterrupt();
    // Pad 1's 0x21 and 0x30 clear bits 7 and 6, giving 0xFF3F in the low half. Pad 2's 0x10 and
    // 0x21 clear bit 7 alone, giving 0xFF7F in the high half.
    EXPECT_EQ(word(kWord), 0xFF7FFF3Fu);
}

// An identifier and the data bytes that must reach the buffer. The low nibble counts pairs of
// bytes, with 0 standing for 16: 0x73 gives 3 * 2 = 6, 0x80 gives 32.
struct ReplyCase {
    uint8_t id;
    uint32_t dataBytes;
};

class PadBufferTest : public PadTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(PadBufferTest, ReceivesTheBytesItsIdentifierAnnounces)
{
    const ReplyCase& c = GetParam();
    ScriptedPads::reply[1] = {0x00, c.id, 0x5A};
    // 40 data bytes are more than the longest case takes, so the length has to come from the
    // identifier and not from the end of the script.
    for (uint8_t i = 0; i < 40; i++) ScriptedPads::reply[1].push_back(uint8_t(0xA0 + i));
    std::vector<uint8_t> fill(64, 0xEE);
    putBytes(kBuffer1, fill.data(), fill.size());
    biosCall('B', 0x12, {kBuffer1, 0x22, HLE_NO_ADDRESS, 0x22});
    const uint8_t* b = memPointer(kBuffer1);
    for (uint32_t i = 0; i < 0x22; i++) ASSERT_EQ(b[i], 0) << "InitPAD clears the buffer: " << i;
    EXPECT_EQ(b[0x22], 0xEE) << "and no more than its length";
    // Filled again, since the zeros left by InitPAD would hide which bytes the interrupt writes.
    putBytes(kBuffer1, fill.data(), fill.size());
    hleInterrupt();
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], c.id);
    for (uint32_t i = 0; i < c.dataBytes; i++) EXPECT_EQ(b[2 + i], 0xA0 + i) << i;
    // For 0x80 this is offset 34, the first byte behind a 0x22-byte buffer and still inside the 64
    // filled ones.
    EXPECT_EQ(b[2 + c.dataBytes], 0xEE) << "nothing after the reply";
}

INSTANTIATE_TEST_SUITE_P(Ids, PadBufferTest,
                         ::testing::Values(ReplyCase{0x41, 2}, ReplyCase{0x73, 6}, ReplyCase{0x23, 6},
                                           ReplyCase{0x80, 32}, ReplyCase{0x12, 4}));

TEST_F(PadTest, BothBuffersAreFilled)
{
    ScriptedPads::reply[1] = {0x00, 0x41, 0x5A, 0x01, 0x02};
    ScriptedPads::reply[2] = {0x00, 0x41, 0x5A, 0x03, 0x04};
    biosCall('B', 0x12, {kBuffer1, 0x22, kBuffer2, 0x22});
    hleInterrupt();
    EXPECT_EQ(std::memcmp(memPointer(kBuffer1), "\x00\x41\x01\x02", 4), 0);
    EXPECT_EQ(std::memcmp(memPointer(kBuffer2), "\x00\x41\x03\x04", 4), 0);
}

// Buffers and words at the very end of RAM keep to RAM.
TEST_F(PadTest, PadPointersAtTheEndOfRam)
{
    ScriptedPads::reply[1] = {0x00, 0x80, 0x5A};
    ScriptedPads::reply[1].resize(40, 0x77);
    // Only three bytes of RAM are left from this address, while identifier 0x80 announces 34 with
    // the two leading ones.
    biosCall('B', 0x12, {0x801FFFFD, 0x22, HLE_NO_ADDRESS, 0});
    biosCall('B', 0x15, {0, 0x801FFFFE});
    // Had the pad word been started with all ones here, these two bytes would read 0xFFFF.
    EXPECT_EQ(word(0x801FFFFE) & 0xFFFF, 0u) << "a word that does not fit is not written";
    hleInterrupt();
    EXPECT_EQ(ram[0x1FFFFD], 0);
    EXPECT_EQ(ram[0x1FFFFE], 0x80);
    EXPECT_EQ(ram[0x1FFFFF], 0x77);
    EXPECT_EQ(memLoad32(ram), 0x10000400u) << "nothing wraps to the start of RAM";
}

TEST_F(PadTest, NetworkPlayExchangesThePadWord)
{
    emuConfig.netEnabled = 1;
    ScriptedPads::reply[1] = {0x00, 0x41, 0x5A, 0xFE, 0xFF};
    ScriptedNet::answer[1] = {0x11, 0x22};
    ScriptedNet::answer[2] = {0x33, 0x44};
    biosCall('B', 0x15, {0, kWord});
    hleInterrupt();
    ASSERT_EQ(ScriptedNet::sent.size(), 1u);
    EXPECT_EQ(ScriptedNet::sent[0], (std::vector<uint8_t>{0xFF, 0xFE}));
    // Both halves come from the answers, low byte first: player 1's 0x11, 0x22 make 0x2211. The
    // local pad's 0xFEFF is sent but does not stay in the word.
    EXPECT_EQ(word(kWord), 0x44332211u);
}

TEST_F(PadTest, NetworkPlayExchangesThePadBuffers)
{
    emuConfig.netEnabled = 1;
    ScriptedPads::reply[1] = {0x00, 0x41, 0x5A, 0x01, 0x02};
    ScriptedNet::answer[1] = {0x00, 0x41, 0x05, 0x06};
    ScriptedNet::answer[2] = {0x00, 0x41, 0x07, 0x08};
    biosCall('B', 0x12, {kBuffer1, 0x22, kBuffer2, 0x22});
    hleInterrupt();
    ASSERT_EQ(ScriptedNet::sent.size(), 1u);
    EXPECT_EQ(ScriptedNet::sent[0], (std::vector<uint8_t>{0x00, 0x41, 0x01, 0x02}));
    // The local pad's 0x01, 0x02 went out; the buffer holds what came back for player 1.
    EXPECT_EQ(std::memcmp(memPointer(kBuffer1), "\x00\x41\x05\x06", 4), 0);
    EXPECT_EQ(std::memcmp(memPointer(kBuffer2), "\x00\x41\x07\x08", 4), 0);
    EXPECT_TRUE(ScriptedPads::commands[2].empty()) << "pad 2 comes over the network";
}

TEST_F(PadTest, ALostConnectionClosesAndStops)
{
    emuConfig.netEnabled = 1;
    ScriptedPads::reply[1] = {0x00, 0x41, 0x5A, 0xFE, 0xFF};
    ScriptedNet::answer[1] = ScriptedNet::answer[2] = {0, 0};
    // One exchange is a send and a receive for each of two players, so 0, 1 and 2 make each of the
    // three calls fail in turn.
    for (int failAt = 0; failAt < 3; failAt++) {
        ScriptedNet::calls = 0;
        ScriptedNet::failAt = failAt;
        // Emptied each round, so that the comparison below also proves the message appears exactly
        // once.
        boxes.clear();
        messagesSetBoxSink(captureBox);
        // A stop request left by the round before would satisfy the check without a new one.
        cpuClearStop();
        biosCall('B', 0x15, {0, kWord});
        hleInterrupt();
        messagesSetBoxSink(nullptr);
        EXPECT_EQ(boxes, "Connection closed\n") << failAt;
        EXPECT_TRUE(cpuStopRequested) << failAt;
    }
    // The request is global and must not reach the next test.
    cpuClearStop();
}

}  // namespace
