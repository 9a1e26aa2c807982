// The network library's wire format and settings: frames as PROTOCOL.md
// lays them out, a decoder that refuses what the protocol does not allow
// however the bytes arrive, greetings and why two of them do not match,
// and net.cfg.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "net_protocol.h"
#include "net_settings.h"

namespace {

using namespace kivo_net;

// Drains the decoder until next() has nothing more. That happens both when a frame is still
// incomplete and when the stream was refused, so a caller has to ask failed() to tell the two
// apart.
std::vector<Message> decodeAll(Decoder& d)
{
    std::vector<Message> out;
    while (auto m = d.next()) out.push_back(*m);
    return out;
}

TEST(NetFrames, LayoutAsDocumented)
{
    const uint8_t reply[] = {0x00, 0x41, 0x5A, 0xFE, 0xFF};
    // The length counts only the payload: 4 bytes of frame number and 5 of reply make 9, sent low
    // byte first as 9, 0. The frame number 0x01020304 goes out as 04 03 02 01, while the reply
    // bytes keep their order.
    EXPECT_EQ(encodePad(0x01020304, reply, sizeof reply),
              (std::vector<uint8_t>{4, 9, 0, 0x04, 0x03, 0x02, 0x01, 0x00, 0x41, 0x5A, 0xFE, 0xFF}));
    // 12 is a 4-byte frame number plus an 8-byte sum, both low byte first.
    EXPECT_EQ(encodeCheck(64, 0x1122334455667788ull),
              (std::vector<uint8_t>{7, 12, 0, 64, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(encode(MessageType::Pause, nullptr, 0), (std::vector<uint8_t>{5, 0, 0}));

    // Version and delay are left alone here, so the 1, 0 and the 4 expected in the encoded bytes
    // come from the defaults of Hello.
    Hello h;
    h.player = 2;
    std::memcpy(h.program.data(), "KIVO v1.5", 9);
    std::memcpy(h.discId.data(), "SLUS12345", 9);
    std::memcpy(h.discLabel.data(), "GAME", 4);
    const auto bytes = encodeHello(h);
    // 3 header bytes, then 58 of payload: mark 4, version 2, player 1, delay 1, program 32, disc
    // id 9 and disc label 9.
    ASSERT_EQ(bytes.size(), 3u + 58u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 11),
              (std::vector<uint8_t>{1, 58, 0, 'K', 'N', 'E', 'T', 1, 0, 2, 4}));
    EXPECT_EQ(bytes[11], 'K');
    // Offsets within the payload, after the 3-byte header: the program starts at 8, which is byte
    // 11 of the frame, the disc id at 8 + 32 = 40 and the label at 40 + 9 = 49.
    EXPECT_EQ(bytes[3 + 40], 'S');
    EXPECT_EQ(bytes[3 + 49], 'G');
}

// Bytes written out by hand.
std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
std::vector<uint8_t> zeros(size_t n) { return std::vector<uint8_t>(n, 0); }

// A 32-bit and a 64-bit Kivo play together: every message goes out as the
// same bytes from both, and those bytes read back as what was sent.
TEST(NetFrames, EveryMessageByteForByte)
{
    Hello withDisc;
    withDisc.player = 2;
    std::memcpy(withDisc.program.data(), "KIVO v1.5", 9);
    std::memcpy(withDisc.discId.data(), "SLUS12345", 9);
    std::memcpy(withDisc.discLabel.data(), "GAME", 4);
    // Only the program is filled in: the player number keeps its default, expected as 1 on the
    // wire, and the empty disc fields go out as 18 zeros.
    Hello noDisc;
    std::memcpy(noDisc.program.data(), "KIVO v1.5", 9);
    uint8_t longest[PAD_BYTES_MAX];
    // A different value in each byte, 0xC0 to 0xE2, shows up a lost or swapped one. These 35 bytes
    // and the 4-byte frame number give the length of 39 expected below.
    for (size_t i = 0; i < sizeof longest; i++) longest[i] = uint8_t(0xC0 + i);
    // Sent through a cast as the integer's own memory, so the expected FE FF FF FF is -2 as a
    // little-endian host stores it.
    const int32_t setting = -2;
    struct Case {
        const char* name;
        std::vector<uint8_t> encoded, expected;
    };
    // The checks after the loop pick entries by position: 0 is the greeting with a disc, 4 the
    // longest pad reply and 5 the checksum. A new case belongs at the end, or those indexes must
    // move with it.
    const Case cases[] = {
        {"greeting with a disc", encodeHello(withDisc),
         join({{1, 58, 0, 'K', 'N', 'E', 'T', 1, 0, 2, 4, 'K', 'I', 'V', 'O', ' ', 'v', '1', '.', '5'}, zeros(23),
               {'S', 'L', 'U', 'S', '1', '2', '3', '4', '5', 'G', 'A', 'M', 'E'}, zeros(5)})},
        {"greeting without a disc", encodeHello(noDisc),
         join({{1, 58, 0, 'K', 'N', 'E', 'T', 1, 0, 1, 4, 'K', 'I', 'V', 'O', ' ', 'v', '1', '.', '5'}, zeros(23 + 18)})},
        {"refusal", encodeRefuse("no"), {2, 2, 0, 'n', 'o'}},
        {"setting", encode(MessageType::Data, reinterpret_cast<const uint8_t*>(&setting), 4), {3, 4, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"longest pad reply", encodePad(0xFFFFFFFE, longest, sizeof longest),
         join({{4, 39, 0, 0xFE, 0xFF, 0xFF, 0xFF},
               {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD1,
                0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2}})},
        {"checksum", encodeCheck(0x80000040, 0xCBF29CE484222325ull),
         {7, 12, 0, 0x40, 0, 0, 0x80, 0x25, 0x23, 0x22, 0x84, 0xE4, 0x9C, 0xF2, 0xCB}},
        {"pause", encode(MessageType::Pause, nullptr, 0), {5, 0, 0}},
        {"resume", encode(MessageType::Resume, nullptr, 0), {6, 0, 0}},
        {"goodbye", encode(MessageType::Bye, nullptr, 0), {8, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.encoded, c.expected);
        Decoder d;
        // The decoder gets the bytes written by hand, not the encoder's output, so a mistake made
        // the same way in both directions can't cancel itself out.
        d.feed(c.expected.data(), c.expected.size());
        const auto m = d.next();
        ASSERT_TRUE(m);
        EXPECT_EQ(uint8_t(m->type), c.expected[0]);
        EXPECT_EQ(m->payload, std::vector<uint8_t>(c.expected.begin() + 3, c.expected.end()));
        // Nothing left and no failure together mean that the frame was consumed exactly, with no
        // stray byte taken for the start of another header.
        EXPECT_FALSE(d.next());
        EXPECT_FALSE(d.failed());
    }
    const auto hello = decodeHello(std::vector<uint8_t>(cases[0].expected.begin() + 3, cases[0].expected.end()));
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->version, 1);
    EXPECT_EQ(hello->player, 2);
    EXPECT_EQ(hello->delay, 4);
    // These compare the whole fixed-size fields, so the zeros after the text must come back too.
    EXPECT_EQ(hello->program, withDisc.program);
    EXPECT_EQ(hello->discId, withDisc.discId);
    EXPECT_EQ(hello->discLabel, withDisc.discLabel);
    const auto pad = decodePad(std::vector<uint8_t>(cases[4].expected.begin() + 3, cases[4].expected.end()));
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->frame, 0xFFFFFFFEu);
    EXPECT_EQ(pad->bytes, std::vector<uint8_t>(longest, longest + sizeof longest));
    const auto check = decodeCheck(std::vector<uint8_t>(cases[5].expected.begin() + 3, cases[5].expected.end()));
    ASSERT_TRUE(check);
    EXPECT_EQ(check->frame, 0x80000040u);
    EXPECT_EQ(check->sum, 0xCBF29CE484222325ull);
}

TEST(NetFrames, MessagesSurviveAnySplit)
{
    const uint8_t reply[] = {0x00, 0x73, 0x5A, 1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> stream = encodePad(7, reply, sizeof reply);
    const auto check = encodeCheck(64, 99);
    stream.insert(stream.end(), check.begin(), check.end());
    const auto data = encode(MessageType::Data, reply, 4);
    stream.insert(stream.end(), data.begin(), data.end());
    // The stream is 16 + 15 + 7 = 38 bytes. Pieces of 1 cut inside every header and payload;
    // pieces of 20 deliver the pad message with the first 4 bytes of the checksum message; a piece
    // of 38 brings all three messages at once.
    for (size_t piece = 1; piece <= stream.size(); piece++) {
        SCOPED_TRACE(piece);
        Decoder d;
        std::vector<Message> got;
        for (size_t at = 0; at < stream.size(); at += piece) {
            // The last piece may be short: with pieces of 5, seven are full and the eighth has 3
            // bytes.
            d.feed(stream.data() + at, std::min(piece, stream.size() - at));
            // Draining after every feed makes the decoder keep an unfinished frame across calls to
            // next() as well as across feeds.
            const auto some = decodeAll(d);
            got.insert(got.end(), some.begin(), some.end());
        }
        ASSERT_FALSE(d.failed());
        ASSERT_EQ(got.size(), 3u);
        const auto pad = decodePad(got[0].payload);
        ASSERT_TRUE(pad);
        EXPECT_EQ(pad->frame, 7u);
        EXPECT_EQ(pad->bytes, std::vector<uint8_t>(reply, reply + sizeof reply));
        EXPECT_EQ(decodeCheck(got[1].payload)->sum, 99u);
        EXPECT_EQ(got[2].type, MessageType::Data);
    }
}

TEST(NetFrames, HeadersTheProtocolDoesNotAllowAreRefusedAtOnce)
{
    struct Case {
        std::vector<uint8_t> header;
        const char* error;
    };
    // The length is the second byte plus 256 times the third, so 1, 2 reads as 1 + 512 = 513. The
    // pad and checksum cases sit just outside the allowed sizes: 4 and 40 around 5 to 39, and 11
    // against exactly 12.
    const Case cases[] = {
        {{0, 0, 0}, "unknown type 0"},
        {{9, 0, 0}, "unknown type 9"},
        {{4, 4, 0}, "type 4 with 4 bytes"},       // a pad message without a reply byte
        {{4, 40, 0}, "type 4 with 40 bytes"},     // longer than any controller reply
        {{3, 0xFF, 0xFF}, "type 3 with 65535 bytes"},
        {{1, 1, 2}, "type 1 with 513 bytes"},
        {{5, 1, 0}, "type 5 with 1 bytes"},
        {{7, 11, 0}, "type 7 with 11 bytes"},
    };
    for (const Case& c : cases) {
        Decoder d;
        // Only the header is fed. The refusal therefore has to come before any payload arrives,
        // and a peer can't make the decoder wait for 65535 bytes first.
        d.feed(c.header.data(), c.header.size());
        EXPECT_FALSE(d.next());
        ASSERT_TRUE(d.failed());
        EXPECT_NE(d.error().find(c.error), std::string::npos) << d.error();
    }
}

TEST(NetFrames, RandomBytesNeverPassUnchecked)
{
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(11);
    for (int run = 0; run < 2000; run++) {
        Decoder d;
        std::vector<uint8_t> bytes(1 + random() % 600);
        for (uint8_t& b : bytes) b = uint8_t(random());
        d.feed(bytes.data(), bytes.size());
        while (auto m = d.next()) {
            // Whatever comes out has a length its type allows.
            EXPECT_LE(m->payload.size(), HELLO_BYTES_MAX);
            // The payload readers return nothing for a payload they can't read. For these two
            // types, a message that passed the decoder must always be readable.
            if (m->type == MessageType::Pad) {
                EXPECT_TRUE(decodePad(m->payload));
            }
            if (m->type == MessageType::Check) {
                EXPECT_TRUE(decodeCheck(m->payload));
            }
        }
    }
}

Hello hello(uint8_t player, const char* id = "SLUS12345", const char* label = "GAME")
{
    Hello h;
    h.player = player;
    std::memcpy(h.program.data(), "KIVO v1.5", 9);
    // Copies at most the field's size and no terminating zero: the nine characters of SLUS12345
    // fill the nine bytes of the id. An empty string copies nothing, which is how a peer without a
    // disc is made.
    std::memcpy(h.discId.data(), id, strnlen(id, DISC_BYTES));
    std::memcpy(h.discLabel.data(), label, strnlen(label, DISC_BYTES));
    return h;
}

TEST(NetGreeting, WhatMustAgree)
{
    const Hello host = hello(1);
    // An empty string means that the two greetings match. The player numbers are the one field
    // that has to differ.
    EXPECT_EQ(helloMismatch(host, hello(2)), "");
    Hello version = hello(2);
    version.version = 2;
    Hello program = hello(2);
    // Index 6 is the 1 in "KIVO v1.5", so this peer calls itself "KIVO v2.5".
    program.program[6] = '2';
    struct Case {
        Hello peer;
        const char* reason;
    };
    const Case cases[] = {
        {hello(1), "both sides are player 1"},
        {hello(2, "SLES54321"), "another game (SLES54321 \"GAME\"; here SLUS12345 \"GAME\")"},
        {hello(2, "SLUS12345", "OTHER"), "another game (SLUS12345 \"OTHER\"; here"},
        {hello(2, "", ""), "another game (no disc; here"},
        {version, "speaks network protocol 2, this side 1"},
        {program, "another version (KIVO v2.5; here KIVO v1.5)"},
    };
    for (const Case& c : cases) {
        const std::string why = helloMismatch(host, c.peer);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

TEST(NetGreeting, ReadBackAndOtherVersions)
{
    const Hello h = hello(2, "SLPS00001", "LABEL\x01");
    const auto bytes = encodeHello(h);
    const auto back = decodeHello(std::vector<uint8_t>(bytes.begin() + 3, bytes.end()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->discId, h.discId);
    EXPECT_EQ(back->player, 2);
    // A later version may greet with more: only its number is read.
    std::vector<uint8_t> later = {'K', 'N', 'E', 'T', 7, 0, 9, 9};
    // Far longer than the 58 bytes of version 1, so the size can only be judged once the version
    // is known. That is 7, from the bytes 7, 0 after the mark.
    later.resize(300, 0xAA);
    const auto other = decodeHello(later);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->version, 7);
    // Version 1 must have its exact size, and every greeting the mark.
    std::vector<uint8_t> shortOne(bytes.begin() + 3, bytes.end() - 1);
    // One byte short, 57 instead of 58.
    EXPECT_FALSE(decodeHello(shortOne));
    std::vector<uint8_t> unmarked(bytes.begin() + 3, bytes.end());
    unmarked[0] = 'X';
    EXPECT_FALSE(decodeHello(unmarked));
    // Unprintable text from the peer is never shown as it came.
    EXPECT_EQ(decodeRefuse({'o', 'k', '\n', 0x1B, 0xFF}), "ok???");
}

TEST(NetChecksum, SeesOneChangedByteAnywhere)
{
    std::vector<uint8_t> ram(2 * 1024 * 1024, 0x5A);
    const uint64_t base = ramChecksum(ram.data(), ram.size());
    // The first byte, the last byte of the first 8-byte word, one in the middle of a later word,
    // and the very last byte of the RAM.
    for (const size_t at : {size_t(0), size_t(7), size_t(0x12345), ram.size() - 1}) {
        ram[at] ^= 1;
        EXPECT_NE(ramChecksum(ram.data(), ram.size()), base) << at;
        // The second flip restores the byte, so each round differs from the base in one place
        // only.
        ram[at] ^= 1;
    }
    EXPECT_EQ(ramChecksum(ram.data(), ram.size()), base);
}

// Both machines compare these sums: the same RAM gives the same one on
// every host (values worked out apart from Kivo).
TEST(NetChecksum, ValuesOnEveryHost)
{
    std::vector<uint8_t> counting(11), zero(2 * 1024 * 1024), pattern(2 * 1024 * 1024);
    for (size_t i = 0; i < counting.size(); i++) counting[i] = uint8_t(i);
    // Adding i / 256 makes neighbouring 256-byte blocks differ; i * 7 alone would repeat in each.
    // Byte 0 is 0, while byte 256 is 1792 + 1, which is 1 in eight bits.
    for (size_t i = 0; i < pattern.size(); i++) pattern[i] = uint8_t(i * 7 + i / 256);
    struct Case {
        const char* name;
        const std::vector<uint8_t>& ram;
        size_t size;
        uint64_t sum;
    };
    const Case cases[] = {
        {"nothing", counting, 0, 0xCBF29CE484222325ull},
        {"one word", counting, 8, 0x63C39D859B9A04DFull},
        {"a word and three bytes", counting, 11, 0xDE4CB9AF7AC3D4BAull},
        {"2 MB of zeros", zero, zero.size(), 0x9C735BED0A722325ull},
        {"2 MB of a pattern", pattern, pattern.size(), 0x7B650789F1102325ull},
    };
    for (const Case& c : cases) EXPECT_EQ(ramChecksum(c.ram.data(), c.size), c.sum) << c.name;
}

TEST(NetSettings, FileLines)
{
    struct Case {
        const char* text;
        bool host;
        const char* address;
        uint16_t port;
        uint32_t wait;
        const char* problem;   // empty: none
    };
    // A refused line leaves its setting at the default, so 65536, one more than 16 bits hold,
    // still expects DEFAULT_PORT. Blank lines count in the reported line number. Port 0 is
    // accepted for a host, but a wait of 0 is not.
    const Case cases[] = {
        {"", true, "127.0.0.1", DEFAULT_PORT, 60, ""},
        {"role = connect\naddress = ::1\nport = 4000\nwait = 5\n", false, "::1", 4000, 5, ""},
        {"# comment\n  role=host  \r\nport = 0\n", true, "127.0.0.1", 0, 60, ""},
        {"address = fe80::1%eth0\n", true, "fe80::1%eth0", DEFAULT_PORT, 60, ""},
        {"role = server\n", true, "127.0.0.1", DEFAULT_PORT, 60, "line 1: expected host or connect"},
        {"port = 65536\n", true, "127.0.0.1", DEFAULT_PORT, 60, "line 1: expected a port number"},
        {"port = -1\n", true, "127.0.0.1", DEFAULT_PORT, 60, "line 1: expected a port number"},
        {"\nwait = 0\n", true, "127.0.0.1", DEFAULT_PORT, 60, "line 2: expected a number of seconds"},
        {"address = a b\n", true, "127.0.0.1", DEFAULT_PORT, 60, "line 1: expected a host name"},
        {"address = x;rm\n", true, "127.0.0.1", DEFAULT_PORT, 60, "line 1: expected a host name"},
        {"colour = red\n", true, "127.0.0.1", DEFAULT_PORT, 60, "line 1: unknown setting"},
        {"role\n", true, "127.0.0.1", DEFAULT_PORT, 60, "line 1: expected name = value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NetSettings s;
        std::vector<std::string> problems;
        parseSettings(c.text, s, problems);
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.address, c.address);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.waitSeconds, c.wait);
        if (*c.problem) {
            // A bad line yields exactly one problem; the assertion also guards the access to
            // problems[0].
            ASSERT_EQ(problems.size(), 1u);
            // rfind from position 0 can only match at the start, so the message must begin with
            // the expected text.
            EXPECT_EQ(problems[0].rfind(c.problem, 0), 0u) << problems[0];
        } else {
            EXPECT_TRUE(problems.empty());
        }
    }
    NetSettings s;
    s.host = false;
    s.port = 0;
    // Port 0 is fine for a host, as the table shows, but a side that connects needs a real port to
    // call.
    EXPECT_NE(settingsProblem(s), "");
    // What is written reads back the same.
    s.port = 1234;
    s.address = "::1";
    NetSettings back;
    std::vector<std::string> problems;
    parseSettings(formatSettings(s), back, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(back.host, s.host);
    EXPECT_EQ(back.address, s.address);
    EXPECT_EQ(back.port, s.port);
}

}  // namespace
