// The serial port: controller exchanges over the pad entries, memory card
// reads and writes into the image and the card file, the acknowledge
// interrupt, the control register and the save-state block.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bus/io.h"
#include "bus/memory.h"
#include "core/cpu.h"
#include "core/emu_config.h"
#include "devices/memcard.h"
#include "devices/serial.h"
#include "machine.h"
#include "platform/messages.h"
#include "plugins/plugins.h"

namespace {

// A pad library double: start-poll returns reply[0], each poll the next
// byte; it records what the port sent it.
struct FakePad {
    // The start-poll entry hands out reply[0] and each poll the byte after it. Polling past the
    // end gives 0, and an empty reply answers 0 throughout, so a test that cares how far the port
    // polled checks commands as well.
    std::vector<uint8_t> reply;
    size_t cursor = 0;
    std::vector<int32_t> starts;
    std::vector<uint8_t> commands;
};

// Element 0 stands behind pad1Lib and element 1 behind pad2Lib, as SetUp wires them. The index is
// therefore one less than the port number the port passes to start-poll.
FakePad fakePads[2];

// The library entries are plain function pointers that carry no context, so the template argument
// fixes at compile time which FakePad a call is recorded in.
template <int N>
uint8_t PLUGIN_CALL fakeStartPoll(int32_t port)
{
    FakePad& pad = fakePads[N];
    pad.starts.push_back(port);
    // reply[0] is returned right here, so the first poll must continue at index 1. Setting the
    // cursor on each start also lets one reply serve several exchanges.
    pad.cursor = 1;
    return pad.reply.empty() ? 0 : pad.reply[0];
}

template <int N>
uint8_t PLUGIN_CALL fakePoll(uint8_t value)
{
    FakePad& pad = fakePads[N];
    pad.commands.push_back(value);
    return pad.cursor < pad.reply.size() ? pad.reply[pad.cursor++] : 0;
}

// A network library double: it logs what is sent, answers each player's
// receive with that player's bytes, and fails the call numbered failAt.
struct FakeNet {
    std::vector<std::vector<uint8_t>> sent;
    // Indexed by the player number itself, 1 or 2, which is why there are three elements; the
    // tests leave element 0 empty.
    std::vector<uint8_t> answer[3];
    std::vector<int32_t> received;   // the player of each receive
    // Compared with the number of calls made before the current one, counting sends and receives
    // together. The default -1 matches no call, because the count starts at 0.
    int failAt = -1;
    int calls = 0;
};

FakeNet fakeNet;

PluginLong PLUGIN_CALL fakeSendPadData(void* buffer, int32_t count)
{
    // The count goes up even for the call that fails, so with failAt 1 a port that stops at once
    // leaves calls at 2. A failing call is not logged in sent.
    if (fakeNet.calls++ == fakeNet.failAt) return -1;
    const uint8_t* b = static_cast<const uint8_t*>(buffer);
    fakeNet.sent.emplace_back(b, b + count);
    return count;
}

PluginLong PLUGIN_CALL fakeRecvPadData(void* buffer, int32_t player)
{
    if (fakeNet.calls++ == fakeNet.failAt) return -1;
    fakeNet.received.push_back(player);
    // The player number is used as an index unchecked, and the copy below trusts the caller's
    // buffer to hold the whole answer. Keep answers no longer than the reply the port has room
    // for.
    const std::vector<uint8_t>& answer = fakeNet.answer[player];
    std::copy(answer.begin(), answer.end(), static_cast<uint8_t*>(buffer));
    return PluginLong(fakeNet.answer[player].size());
}

// How the test reaches the port: the module's entries or the guest's I/O
// registers.
struct SerialAccess {
    // Plain function pointers, so both tables below can be constexpr and be filled from module
    // entries or lambdas that capture nothing.
    void (*write)(uint8_t value);
    uint8_t (*read)();
    void (*control)(uint16_t value);
    uint16_t (*status)();
};

constexpr SerialAccess directAccess = {
    serialWriteData,
    serialReadData,
    serialWriteControl,
    [] { return sioState.status; },
};

// The guest's view: byte accesses of the data register, halfword accesses
// of status and control.
constexpr SerialAccess registerAccess = {
    [](uint8_t value) { memWrite8(0x1F801040, value); },
    [] { return memRead8(0x1F801040); },
    [](uint16_t value) { memWrite16(0x1F80104A, value); },
    [] { return memRead16(0x1F801044); },
};

// Takes the left side by value, so the appended bytes go into a copy and the caller's vector stays
// as it was.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Kept outside the fixture because the message sink is a plain function pointer and cannot reach a
// fixture object. SetUp empties it, so a test sees only its own messages.
std::vector<std::string> messages;
void captureMessage(const char* text) { messages.emplace_back(text); }

// The two port values differ only in bit 0x2000, which picks the port. kNoPort lacks bit 0x0002,
// and without it neither pad library is asked.
constexpr uint16_t kPort1 = 0x1003;
constexpr uint16_t kPort2 = 0x3003;
constexpr uint16_t kNoPort = 0x1001;

std::vector<uint8_t> readFile(const std::string& path)
{
    // A file that cannot be opened gives an empty vector rather than an error, so callers notice
    // it through the size or the comparison.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The parameter is the way into the port, so every test here runs once through the module's
// entries and once through the guest's registers, with the same expectations.
class Serial : public ::testing::TestWithParam<const SerialAccess*> {
protected:
    TestMachine machine;
    const SerialAccess& io = *GetParam();

    void SetUp() override
    {
        ASSERT_TRUE(machine.ok());
        messages.clear();
        messagesSetBoxSink(captureMessage);
        for (FakePad& pad : fakePads) pad = FakePad{};
        pad1Lib.PADstartPoll = fakeStartPoll<0>;
        pad1Lib.PADpoll = fakePoll<0>;
        pad2Lib.PADstartPoll = fakeStartPoll<1>;
        pad2Lib.PADpoll = fakePoll<1>;
        fakeNet = FakeNet{};
        // The whole table is copied before two of its entries are replaced; taken any later, the
        // copy would hold the doubles and TearDown would put those back.
        savedNet = netLib;
        netLib.NETsendPadData = fakeSendPadData;
        netLib.NETrecvPadData = fakeRecvPadData;
        emuConfig.netEnabled = 0;
        emuConfig.Sio = 0;
        // The port's state is global and outlives a test, so an exchange left half done by the
        // previous one is dropped here, and any event still pending on the next line.
        io.control(SIO_CONTROL_RESET);
        cpuState.pending = 0;
        // Both images are formatted and then written to their files, so image and file agree at
        // the start. Tests that expect a refused write to change nothing compare against this
        // state.
        for (int card = 1; card <= 2; ++card) cardFormatImage(cardImageOf(card));
        ASSERT_EQ(cardSaveWhole(emuConfig.Mcd1, cardImage1), 0);
        ASSERT_EQ(cardSaveWhole(emuConfig.Mcd2, cardImage2), 0);
    }

    void TearDown() override
    {
        messagesSetBoxSink(nullptr);
        emuConfig.netEnabled = 0;
        netLib = savedNet;
        // The lost-connection test leaves a stop request behind in global state; it must not carry
        // over into the next test.
        cpuClearStop();
    }

    NetLibrary savedNet{};

    // One byte out, the byte it was answered with back; says whether the
    // acknowledge interrupt was scheduled for it.
    uint8_t exchange(uint8_t out, bool* acked = nullptr)
    {
        // Time does not move on between bytes, so the event of the previous byte would still be
        // pending. Clearing its bit first means a set bit after the write belongs to this byte.
        cpuState.pending &= ~EVENT_SERIAL;
        io.write(out);
        if (acked) *acked = (cpuState.pending & EVENT_SERIAL) != 0;
        return io.read();
    }

    std::vector<uint8_t> exchangeAll(const std::vector<uint8_t>& out, std::vector<bool>* acks = nullptr)
    {
        std::vector<uint8_t> in;
        for (uint8_t b : out) {
            bool acked = false;
            in.push_back(exchange(b, &acked));
            if (acks) acks->push_back(acked);
        }
        return in;
    }

    // A whole card read of a frame: the bytes after the two address bytes.
    std::vector<uint8_t> cardRead(uint16_t frame, size_t count = 134)
    {
        // 0x81 addresses the card, 'R' is the command, two filler bytes follow, then the frame
        // number with its high byte first: frame 0x0012 goes out as 0x00, 0x12.
        std::vector<uint8_t> out = {0x81, 'R', 0, 0, uint8_t(frame >> 8), uint8_t(frame)};
        const std::vector<uint8_t> head = exchangeAll(out);
        // The answers lag the address by one byte: the last of the six is the high address byte
        // just sent, so frame 0x1234 ends this head with 0x12. EXPECT is used since a function
        // returning a value cannot use ASSERT.
        EXPECT_EQ(head, (std::vector<uint8_t>{0x00, 0x00, 0x5A, 0x5D, 0x00, uint8_t(frame >> 8)}));
        // The default of 134 covers a full read: 0x5C, 0x5D, two address bytes, 128 data bytes,
        // the checksum and the end byte 0x47, or 4 + 128 + 1 + 1.
        return exchangeAll(std::vector<uint8_t>(count, 0));
    }

    // A whole card write; returns the three bytes answered after the checksum.
    std::vector<uint8_t> cardWrite(uint16_t frame, const std::vector<uint8_t>& data, int checksumError = 0)
    {
        exchangeAll({0x81, 'W', 0, 0, uint8_t(frame >> 8), uint8_t(frame)});
        // The checksum is the exclusive or of both address bytes and all the data. For frame 1 it
        // starts as 0x00 ^ 0x01 = 0x01 before the data is folded in.
        uint8_t sum = uint8_t(frame >> 8) ^ uint8_t(frame);
        for (uint8_t b : data) sum ^= b;
        exchangeAll(data);
        // checksumError is folded into the right sum: 0 leaves it correct, 0x01 flips its lowest
        // bit and makes the card refuse the frame.
        exchange(uint8_t(sum ^ checksumError));
        // The answers are 0x5C, 0x5D and the end status: 0x47 for a stored frame, 0x4E for a bad
        // checksum, 0xFF for a bad frame number or a failed file write.
        return exchangeAll({0, 0, 0});
    }
};

// ---- Controllers ------------------------------------------------------------

TEST_P(Serial, DigitalPadAnswersFiveBytesAndTheLastGetsNoAcknowledge)
{
    struct Case {
        uint16_t control;
        int lib;
        int32_t port;
    };
    for (const Case c : {Case{kPort1, 0, 1}, Case{kPort2, 1, 2}}) {
        SCOPED_TRACE(c.port);
        // Both doubles are emptied on each turn; otherwise the second turn would find the start
        // recorded for port 1 and blame the wrong library.
        for (FakePad& pad : fakePads) pad = FakePad{};
        fakePads[c.lib].reply = {0x00, 0x41, 0x5A, 0xF7, 0xBF};
        io.control(c.control);
        std::vector<bool> acks;
        EXPECT_EQ(exchangeAll({0x01, 0x42, 0x00, 0x00, 0x00}, &acks),
                  (std::vector<uint8_t>{0x00, 0x41, 0x5A, 0xF7, 0xBF}));
        EXPECT_EQ(acks, (std::vector<bool>{true, true, true, true, false}));
        EXPECT_EQ(fakePads[c.lib].starts, std::vector<int32_t>{c.port});
        // Five bytes go out but only four reach poll, because the 0x01 that opens the exchange is
        // answered by start-poll.
        EXPECT_EQ(fakePads[c.lib].commands, (std::vector<uint8_t>{0x42, 0x00, 0x00, 0x00}));
        EXPECT_TRUE(fakePads[1 - c.lib].starts.empty()) << "the other port's library was asked";
        EXPECT_EQ(sioState.padState, 0);
        EXPECT_EQ(io.status() & SIO_STATUS_RX_READY, 0) << "a sixth byte is not there";
    }
}

TEST_P(Serial, AcknowledgeIsDue200CyclesLaterAndRaisesTheSerialInterrupt)
{
    fakePads[0].reply = {0x00, 0x41, 0x5A, 0xFF, 0xFF};
    io.control(kPort1);
    memStore32(IoBlock + IO_ISTAT, 0);
    const uint32_t start = cpuState.cycle;
    io.write(0x01);
    // An event is kept as a pair of words, the cycle it was scheduled at and the delay from there,
    // so it falls due at start + 200.
    EXPECT_EQ(cpuState.eventCycles[EVENT_SERIAL_WORD], start);
    EXPECT_EQ(cpuState.eventCycles[EVENT_SERIAL_WORD + 1], 200u);

    // The clock is set by hand to either side of the due time: nothing may happen at 199 cycles,
    // and the interrupt must be raised at exactly 200.
    cpuState.cycle = start + 199;
    cpuTestEvents();
    EXPECT_EQ(memLoad32(IoBlock + IO_ISTAT) & IRQ_SERIAL, 0u);
    cpuState.cycle = start + 200;
    cpuTestEvents();
    EXPECT_EQ(memLoad32(IoBlock + IO_ISTAT) & IRQ_SERIAL, IRQ_SERIAL);
    EXPECT_EQ(io.status() & SIO_STATUS_IRQ, SIO_STATUS_IRQ);
    EXPECT_EQ(cpuState.pending & EVENT_SERIAL, 0u);

    // The acknowledge bit of the control register clears the request and is
    // not kept in the register.
    io.control(kPort1 | SIO_CONTROL_ACK);
    EXPECT_EQ(io.status() & SIO_STATUS_IRQ, 0);
    EXPECT_EQ(sioState.control, kPort1);
}

TEST_P(Serial, ConfigurationCommandsToADigitalPad)
{
    struct Case {
        uint8_t command;
        uint8_t identifier;
    };
    for (const Case c : {Case{0x42, 0x41}, Case{0x43, 0x43}, Case{0x45, 0xF3}}) {
        SCOPED_TRACE(int(c.command));
        fakePads[0].reply = {0x00, 0x41, 0x5A, 0xFF, 0xFF};
        io.control(kPort1);
        EXPECT_EQ(exchangeAll({0x01, c.command}), (std::vector<uint8_t>{0x00, c.identifier}));
        // replyEnd is the index of the last reply byte, 2 plus two for each halfword in the
        // identifier's low digit. 0x41 has one halfword, giving 4; taking the length from 0x43
        // would give 8.
        EXPECT_EQ(sioState.replyEnd, 4) << "the length stays that of 0x41";
        // The other three bytes are sent so the exchange runs to its end, and the next command
        // starts on an idle port.
        exchangeAll({0, 0, 0});
        EXPECT_EQ(sioState.padState, 0);
    }
}

TEST_P(Serial, AnalogPadIdentifierIsNotChanged)
{
    fakePads[0].reply = {0x00, 0x73, 0x5A, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80};
    io.control(kPort1);
    std::vector<bool> acks;
    EXPECT_EQ(exchangeAll({0x01, 0x43, 0, 0, 0, 0, 0, 0, 0}, &acks),
              (std::vector<uint8_t>{0x00, 0x73, 0x5A, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80}));
    EXPECT_EQ(acks.back(), false);
    EXPECT_EQ(std::count(acks.begin(), acks.end(), true), 8);
}

TEST_P(Serial, IdentifierWithNoHalfwordsGivesA35ByteReply)
{
    std::vector<uint8_t> reply(35);
    // The bytes run from 0xA0 to 0xC2 and, with the identifier put in afterwards, all differ, so a
    // dropped or repeated byte shows up in the comparison.
    for (size_t i = 0; i < reply.size(); ++i) reply[i] = uint8_t(0xA0 + i);
    reply[1] = 0x80;
    fakePads[0].reply = reply;
    io.control(kPort1);
    std::vector<bool> acks;
    EXPECT_EQ(exchangeAll(std::vector<uint8_t>{0x01, 0x42} + std::vector<uint8_t>(33, 0), &acks), reply);
    // A low digit of 0 counts as 16 halfwords: 2 + 16 * 2 = 34 is the last index, which makes 35
    // bytes.
    EXPECT_EQ(sioState.replyEnd, 34);
    EXPECT_EQ(std::count(acks.begin(), acks.end(), true), 34);
    EXPECT_FALSE(acks.back());
    EXPECT_EQ(sioState.padState, 0);
}

TEST_P(Serial, CommandWithoutBit6EndsTheExchange)
{
    fakePads[0].reply = {0x00, 0x41, 0x5A, 0xFF, 0xFF};
    io.control(kPort1);
    bool acked = false;
    exchange(0x01);
    exchange(0x00, &acked);
    EXPECT_TRUE(acked);
    EXPECT_EQ(sioState.padState, 0);
    EXPECT_TRUE(fakePads[0].commands.empty()) << "the pad was polled";
}

TEST_P(Serial, BytesThatStartNothingAreIgnored)
{
    io.control(kPort1);
    for (uint8_t b : {0x00, 0x02, 0x42, 0x80, 0xFF}) {
        // Starts out true so that the expectation below holds only if exchange really wrote false
        // into it.
        bool acked = true;
        EXPECT_EQ(exchange(b, &acked), 0);
        EXPECT_FALSE(acked) << int(b);
        EXPECT_EQ(io.status(), SIO_STATUS_IDLE);
    }
    EXPECT_TRUE(fakePads[0].starts.empty());
}

TEST_P(Serial, NoPortSelectedAsksNoLibrary)
{
    io.control(kNoPort);
    exchangeAll({0x01, 0x42, 0, 0, 0});
    EXPECT_TRUE(fakePads[0].starts.empty());
    EXPECT_TRUE(fakePads[1].starts.empty());
    EXPECT_TRUE(fakePads[0].commands.empty());
    EXPECT_TRUE(fakePads[1].commands.empty());
}

TEST_P(Serial, ControlResetMidExchange)
{
    fakePads[0].reply = {0x00, 0x41, 0x5A, 0xFF, 0xFF};
    // Two ways to reset: the reset bit together with port bits that would otherwise select a pad,
    // and a control value of plain 0.
    for (uint16_t reset : {uint16_t(kPort1 | SIO_CONTROL_RESET), uint16_t(0)}) {
        SCOPED_TRACE(reset);
        io.control(kPort1);
        exchangeAll({0x01, 0x42});
        // Makes sure there is an event to cancel; without one the check after the reset would pass
        // whatever the reset did.
        ASSERT_NE(cpuState.pending & EVENT_SERIAL, 0u);
        io.control(reset);
        EXPECT_EQ(io.status(), SIO_STATUS_IDLE);
        EXPECT_EQ(cpuState.pending & EVENT_SERIAL, 0u) << "the pending interrupt stays";
        EXPECT_EQ(sioState.padState, 0);
        // The next bytes are no longer part of the exchange.
        io.control(kPort1);
        // This 0x00 would be the third byte of the pad exchange and be acknowledged, had the reset
        // left the exchange alive.
        bool acked = true;
        exchange(0x00, &acked);
        EXPECT_FALSE(acked);
    }

    // The same in the middle of a card read.
    io.control(kPort1);
    exchangeAll({0x81, 'R', 0, 0, 0, 5, 0, 0});
    io.control(SIO_CONTROL_RESET);
    EXPECT_EQ(sioState.cardState, 0);
    EXPECT_EQ(io.status(), SIO_STATUS_IDLE);
}

TEST_P(Serial, SioSettingSchedulesNothing)
{
    emuConfig.Sio = 1;
    fakePads[0].reply = {0x00, 0x41, 0x5A, 0xFF, 0xFF};
    io.control(kPort1);
    std::vector<bool> acks;
    EXPECT_EQ(exchangeAll({0x01, 0x42, 0, 0, 0}, &acks), (std::vector<uint8_t>{0x00, 0x41, 0x5A, 0xFF, 0xFF}));
    // acks is not cleared in between, so the count below covers both the five pad bytes and the
    // eight card bytes.
    exchangeAll({0x81, 'R', 0, 0, 0, 1, 0, 0}, &acks);
    EXPECT_EQ(std::count(acks.begin(), acks.end(), true), 0);
    EXPECT_EQ(cpuState.pending, 0u);
}

// ---- Network play -----------------------------------------------------------

TEST_P(Serial, NetworkPlayTakesBothPlayersBytesAtPort1sStart)
{
    emuConfig.netEnabled = 1;
    // The 0xEE is there to be seen: the block sent to the network must carry 0x00 in its place.
    // The button bytes also differ from both players' answers, so local bytes leaking into the
    // reply would show.
    fakePads[0].reply = {0xEE, 0x41, 0x5A, 0xF7, 0xBF};
    fakeNet.answer[1] = {0x00, 0x41, 0x5A, 0x12, 0x34};
    fakeNet.answer[2] = {0x00, 0x41, 0x5A, 0x56, 0x78};
    io.control(kPort1);
    std::vector<bool> acks;
    EXPECT_EQ(exchangeAll({0x01, 0x42, 0x00, 0x00, 0x00}, &acks), fakeNet.answer[1]);
    EXPECT_EQ(acks, (std::vector<bool>{true, true, true, true, false}));
    // Pad 1 is polled whole at the start byte, its start byte replaced by 0.
    EXPECT_EQ(fakePads[0].starts, std::vector<int32_t>{1});
    EXPECT_EQ(fakePads[0].commands, (std::vector<uint8_t>{0x42, 0x00, 0x00, 0x00}));
    ASSERT_EQ(fakeNet.sent.size(), 1u);
    EXPECT_EQ(fakeNet.sent[0], (std::vector<uint8_t>{0x00, 0x41, 0x5A, 0xF7, 0xBF}));
    EXPECT_EQ(fakeNet.received, (std::vector<int32_t>{1, 2}));

    // Port 2 answers player 2's bytes and asks nobody.
    io.control(kPort2);
    EXPECT_EQ(exchangeAll({0x01, 0x42, 0x00, 0x00, 0x00}, &acks), fakeNet.answer[2]);
    // One send and two receives, all made at port 1's start byte. The count staying at 3 shows
    // that port 2 was served from the bytes already received.
    EXPECT_EQ(fakeNet.calls, 3);
    EXPECT_TRUE(fakePads[1].starts.empty());
    EXPECT_TRUE(fakePads[1].commands.empty());
    EXPECT_EQ(fakePads[0].commands.size(), 4u);
}

TEST_P(Serial, NetworkPlaySendsTheWholeReplyOfALongIdentifier)
{
    emuConfig.netEnabled = 1;
    struct Case {
        uint8_t id;
        size_t sent;
    };
    for (const Case c : {Case{0x73, 9}, Case{0x80, 35}, Case{0x41, 5}}) {
        SCOPED_TRACE(int(c.id));
        fakeNet = FakeNet{};
        fakePads[0] = FakePad{};
        // Longer than the longest reply of 35 bytes, so the number of bytes sent is decided by the
        // identifier and not by the double running out.
        fakePads[0].reply = std::vector<uint8_t>(40, 0x33);
        fakePads[0].reply[1] = c.id;
        io.control(kPort1);
        // The start byte alone is enough: the pad is polled to its end and the block sent within
        // this one write. The reset at the end of the turn drops the exchange it opened.
        io.write(0x01);
        ASSERT_EQ(fakeNet.sent.size(), 1u);
        EXPECT_EQ(fakeNet.sent[0].size(), c.sent);
        EXPECT_EQ(fakePads[0].commands.size(), c.sent - 1) << "0x42 and a poll for each byte after the identifier";
        io.control(SIO_CONTROL_RESET);
    }
}

TEST_P(Serial, ALostConnectionClosesTheLibrariesAndStops)
{
    emuConfig.netEnabled = 1;
    fakePads[0].reply = {0x00, 0x41, 0x5A, 0xFF, 0xFF};
    fakeNet.answer[1] = fakeNet.answer[2] = {0x00, 0x41, 0x5A, 0x00, 0x00};
    // The calls come in a fixed order, so 0 fails the send, 1 the receive for player 1 and 2 the
    // receive for player 2.
    for (int failAt = 0; failAt < 3; ++failAt) {
        SCOPED_TRACE(failAt);
        fakeNet.calls = 0;
        fakeNet.failAt = failAt;
        messages.clear();
        cpuClearStop();
        io.control(kPort1);
        cpuState.pending = 0;
        io.write(0x01);
        EXPECT_EQ(messages, std::vector<std::string>{"Connection closed\n"});
        EXPECT_TRUE(cpuStopRequested);
        EXPECT_EQ(fakeNet.calls, failAt + 1) << "the network was called after it failed";
        EXPECT_EQ(sioState.padState, 0);
        EXPECT_EQ(cpuState.pending & EVENT_SERIAL, 0u);
        io.control(SIO_CONTROL_RESET);
    }
}

// ---- Memory cards -----------------------------------------------------------

std::vector<uint8_t> pattern(uint32_t seed)
{
    std::vector<uint8_t> data(CARD_FRAME_SIZE);
    for (uint32_t i = 0; i < data.size(); ++i) data[i] = uint8_t(seed * 31 + i * 7 + (i >> 3));
    return data;
}

TEST_P(Serial, CardReadOfFrame0x12)
{
    const std::vector<uint8_t> data = pattern(0x12);
    // Frames are 128 bytes long, so frame 0x12 starts at 18 * 128 = 0x900.
    std::memcpy(cardImage1 + 0x900, data.data(), data.size());
    io.control(kPort1);
    std::vector<uint8_t> expected = {0x5C, 0x5D, 0x00, 0x12};
    expected.insert(expected.end(), data.begin(), data.end());
    uint8_t sum = 0x00 ^ 0x12;
    for (uint8_t b : data) sum ^= b;
    expected.push_back(sum);
    expected.push_back(0x47);
    EXPECT_EQ(cardRead(0x12), expected);
    EXPECT_EQ(sioState.cardState, 0);
    EXPECT_EQ(io.status() & SIO_STATUS_RX_READY, 0);
}

TEST_P(Serial, CardReadChecksumOfABlankCard)
{
    io.control(kPort2);
    const std::vector<uint8_t> frame0 = cardRead(0);
    EXPECT_EQ(frame0[4], 'M');
    EXPECT_EQ(frame0[5], 'C');
    // The four bytes before the data put the checksum at 4 + 128 = 132. The data of both formatted
    // frames folds to 0, which leaves just the frame number: 0 here and 1 for the next frame.
    EXPECT_EQ(frame0[132], 0x00);
    EXPECT_EQ(cardRead(1)[132], 0x01);
}

TEST_P(Serial, CardCommandsOtherThanReadAndWriteEndTheExchange)
{
    io.control(kPort1);
    EXPECT_EQ(exchangeAll({0x81, 'S'}), (std::vector<uint8_t>{0x00, 0x00}));
    EXPECT_EQ(sioState.cardState, 0);
    // A controller exchange may follow at once.
    fakePads[0].reply = {0x00, 0x41};
    EXPECT_EQ(exchangeAll({0x01, 0x42}), (std::vector<uint8_t>{0x00, 0x41}));
}

TEST_P(Serial, CardWriteOfFrame1ReachesTheImageAndTheFile)
{
    struct Case {
        const char* name;
        uint32_t header;
    };
    for (const Case c : {Case{"card.mcr", 0}, Case{"card.gme", CARD_GME_HEADER_SIZE},
                         Case{"card.mem", CARD_VGS_HEADER_SIZE}}) {
        SCOPED_TRACE(c.name);
        configSetText(emuConfig.Mcd2, c.name);
        // The previous turn wrote frame 1 into this image, so it is formatted again; the
        // comparison with the new data would otherwise start from a used card.
        cardFormatImage(cardImage2);
        ASSERT_EQ(cardSaveWhole(emuConfig.Mcd2, cardImage2), 0);
        const std::vector<uint8_t> data = pattern(1);
        io.control(kPort2);
        EXPECT_EQ(cardWrite(1, data), (std::vector<uint8_t>{0x5C, 0x5D, 0x47}));
        EXPECT_EQ(std::vector<uint8_t>(cardImage2 + 128, cardImage2 + 256), data);
        const std::vector<uint8_t> file = readFile(c.name);
        ASSERT_EQ(file.size(), CARD_SIZE + c.header);
        // The file may begin with a header that the image does not have, so every offset into the
        // file is the image offset plus the header's length.
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + c.header + 128, file.begin() + c.header + 256), data);
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + c.header, file.begin() + c.header + 128),
                  std::vector<uint8_t>(cardImage2, cardImage2 + 128));
        // Card 1 is untouched.
        EXPECT_EQ(cardImage1[128], CARD_BLOCK_FREE);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_P(Serial, CardWriteWithABadChecksumChangesNothing)
{
    io.control(kPort1);
    const std::vector<uint8_t> before = readFile(emuConfig.Mcd1);
    const std::vector<uint8_t> image(cardImage1, cardImage1 + CARD_SIZE);
    EXPECT_EQ(cardWrite(3, pattern(3), 0x01), (std::vector<uint8_t>{0x5C, 0x5D, 0x4E}));
    EXPECT_EQ(std::vector<uint8_t>(cardImage1, cardImage1 + CARD_SIZE), image);
    EXPECT_EQ(readFile(emuConfig.Mcd1), before);
    // The next write with the right checksum goes through.
    EXPECT_EQ(cardWrite(3, pattern(3)), (std::vector<uint8_t>{0x5C, 0x5D, 0x47}));
    EXPECT_EQ(cardImage1[3 * 128 + 5], pattern(3)[5]);
}

TEST_P(Serial, FramesBeyondTheCardAreRefused)
{
    io.control(kPort1);
    const std::vector<uint8_t> before(cardImage1, cardImage1 + CARD_SIZE);
    const std::vector<uint8_t> fileBefore = readFile(emuConfig.Mcd1);
    // A card has 1024 frames, numbered up to 0x03FF, so 0x0400 is the first one refused.
    for (uint16_t frame : {uint16_t(0x0400), uint16_t(0x1234), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(frame);
        // A read confirms the address 0xFFFF and stops.
        const std::vector<uint8_t> got = cardRead(frame, 6);
        EXPECT_EQ(got, (std::vector<uint8_t>{0x5C, 0x5D, 0xFF, 0xFF, 0x00, 0x00}));
        EXPECT_EQ(sioState.cardState, 0);
        // A write ends with the bad-frame status.
        EXPECT_EQ(cardWrite(frame, pattern(frame)), (std::vector<uint8_t>{0x5C, 0x5D, 0xFF}));
        EXPECT_EQ(sioState.cardState, 0);
    }
    EXPECT_EQ(std::vector<uint8_t>(cardImage1, cardImage1 + CARD_SIZE), before);
    EXPECT_EQ(readFile(emuConfig.Mcd1), fileBefore);
}

TEST_P(Serial, WritingWithoutReadingStaysInsideTheReply)
{
    io.control(kPort1);
    for (const std::vector<uint8_t>& start :
         {std::vector<uint8_t>{0x81, 'R'}, std::vector<uint8_t>{0x81, 'W', 0, 0, 0, 2, 0}}) {
        for (uint8_t b : start) io.write(b);
        // 600 bytes are far more than either exchange needs, and none of the answers is read. The
        // position is checked after every write, so a step past the reply's end is caught at the
        // byte that causes it.
        for (int i = 0; i < 600; ++i) {
            io.write(0xEE);
            ASSERT_LE(sioState.replyPos, sioState.replyEnd);
        }
        io.read();
        io.control(SIO_CONTROL_RESET);
        io.control(kPort1);
    }
}

// The guest learns that its save failed: the end status is an error and
// the frame reads back as it was.
TEST_P(Serial, UnwritableCardFileIsReportedToTheGuestAndTheImageKeepsItsFrame)
{
    const std::string dir = testTempDir("serial-unwritable");
    configSetText(emuConfig.Mcd1, (dir + "/gone/card.mcr").c_str());
    // A file where the card's directory would be: neither the part nor the
    // whole image can be written.
    std::ofstream(dir + "/gone") << "x";
    io.control(kPort1);
    const std::vector<uint8_t> before(cardImage1 + 9 * 128, cardImage1 + 10 * 128);
    EXPECT_EQ(cardWrite(9, pattern(9)), (std::vector<uint8_t>{0x5C, 0x5D, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(cardImage1 + 9 * 128, cardImage1 + 10 * 128), before);
    // The part write and the whole-image write both fail, yet the user gets a single message, and
    // it must name the card file.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("gone/card.mcr"), std::string::npos) << messages[0];
}

// ---- Save states ------------------------------------------------------------

TEST_P(Serial, FreezeMidExchangeResumesTheExchange)
{
    const std::string path = testTempDir("serial-freeze") + "/state.gz";
    const std::vector<uint8_t> data = pattern(0x21);
    std::memcpy(cardImage1 + 0x21 * 128, data.data(), data.size());
    io.control(kPort1);
    // Six bytes carry the command and address, four more fetch 0x5C, 0x5D and the echoed address.
    // The next answer is then data byte 0, which is where the restored exchange has to go on.
    exchangeAll({0x81, 'R', 0, 0, 0x00, 0x21, 0, 0, 0, 0});   // up to the first data byte
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(serialFreeze(out, STATE_WRITE), 0);
    gzclose(out);

    // The exchange is dropped and the mode spoilt before loading, so whatever the checks below
    // find can only have come from the file.
    io.control(SIO_CONTROL_RESET);
    sioState.mode = 0x1234;
    gzFile in = gzopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(serialFreeze(in, STATE_READ), 0);
    // Reading one more byte must find the end of the file, which proves that loading consumes
    // exactly as much as saving wrote.
    char extra;
    EXPECT_EQ(gzread(in, &extra, 1), 0) << "the block has the wrong length";
    gzclose(in);
    EXPECT_EQ(sioState.mode, 0);
    EXPECT_EQ(sioState.control, kPort1);
    EXPECT_EQ(exchangeAll(std::vector<uint8_t>(128, 0)), std::vector<uint8_t>(data.begin(), data.end()));
}

TEST_P(Serial, DamagedOrShortFreezeBlocksChangeNothing)
{
    const std::string dir = testTempDir("serial-freeze-bad");
    io.control(kPort1);
    gzFile out = gzopen((dir + "/good.gz").c_str(), "wb");
    ASSERT_EQ(serialFreeze(out, STATE_WRITE), 0);
    gzclose(out);
    // The block holds 256 bytes, then 44 bytes of state words, then 4096 bytes. The 44 bytes are
    // eleven words, so the indexes used below run from 0 to 10.
    std::vector<uint8_t> block(256 + 44 + 4096);
    gzFile in = gzopen((dir + "/good.gz").c_str(), "rb");
    ASSERT_EQ(gzread(in, block.data(), unsigned(block.size())), int(block.size()));
    gzclose(in);

    struct Damage {
        const char* what;
        size_t word;
        uint32_t value;
    };
    // Each entry puts one word out of range; replyEnd, word 4, lies at 256 + 4 * 4 = 272. The
    // replyPos of 200 is bad only in relation to the replyEnd saved with it, which the idle port
    // left smaller.
    for (const Damage d : {Damage{"replyEnd", 4, 256}, Damage{"replyPos past replyEnd", 5, 200},
                           Damage{"cardState", 6, 6}, Damage{"padState", 10, 0xFFFFFFFF},
                           Damage{"status", 0, 0x10000}}) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> bad = block;
        memStore32(bad.data() + 256 + 4 * d.word, d.value);
        const std::string path = dir + "/bad.gz";
        gzFile w = gzopen(path.c_str(), "wb");
        gzwrite(w, bad.data(), unsigned(bad.size()));
        gzclose(w);
        // A marker that a refused load has to leave alone: the block must be checked as a whole
        // before any of it reaches the port's state.
        sioState.mode = 0x4321;
        gzFile r = gzopen(path.c_str(), "rb");
        EXPECT_EQ(serialFreeze(r, STATE_READ), -1);
        gzclose(r);
        EXPECT_EQ(sioState.mode, 0x4321);
    }

    gzFile w = gzopen((dir + "/short.gz").c_str(), "wb");
    // 300 bytes is 256 + 44, so the file breaks off just after the state words and lacks the 4096
    // bytes behind them. Intact words alone must not be enough for a load.
    gzwrite(w, block.data(), 300);
    gzclose(w);
    gzFile r = gzopen((dir + "/short.gz").c_str(), "rb");
    EXPECT_EQ(serialFreeze(r, STATE_READ), -1);
    gzclose(r);
    // The marker is still the one set in the last turn of the loop above.
    EXPECT_EQ(sioState.mode, 0x4321);
}

// The parameters are addresses of the two tables, which is what lets the name function tell them
// apart by comparing pointers.
INSTANTIATE_TEST_SUITE_P(Access, Serial, ::testing::Values(&directAccess, &registerAccess),
                         [](const auto& info) { return std::string(info.param == &directAccess ? "Direct" : "Registers"); });

}  // namespace
