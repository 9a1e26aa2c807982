// A game between two sessions, or a session and a peer of the test's own
// making, over a socket pair: the input delay, the checksums, settings,
// pause and resume, goodbye, and every way a peer can break the protocol.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "net_session.h"

namespace {

using namespace kivo_net;

// The two greetings of a game differ only in the player number; program and disc agree. Each
// memcpy takes the nine characters without the literal's closing zero.
Hello hello(uint8_t player)
{
    Hello h;
    h.player = player;
    std::memcpy(h.program.data(), "KIVO v1.5", 9);
    std::memcpy(h.discId.data(), "SLUS12345", 9);
    return h;
}

// Both ends are non-blocking: a read with nothing there returns at once, so any waiting is the
// reader's own work.
std::pair<Socket, Socket> socketPair()
{
    int fds[2] = {-1, -1};
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
    return {Socket(fds[0]), Socket(fds[1])};
}

// Both players' sessions, greeted.
struct Game {
    Game()
    {
        auto [a, b] = socketPair();
        host = std::make_unique<Session>(std::move(a), 1);
        guest = std::make_unique<Session>(std::move(b), 2);
        bool guestGreeted = false;
        // A greeting needs the other side's, so the guest greets on a second thread while the host
        // greets on this one. The thread's result is read only after join(), which makes the plain
        // bool enough.
        std::thread t([&] { guestGreeted = guest->greet(hello(2)); });
        const bool hostGreeted = host->greet(hello(1));
        t.join();
        EXPECT_TRUE(hostGreeted) << host->error();
        EXPECT_TRUE(guestGreeted) << guest->error();
    }
    std::unique_ptr<Session> host, guest;
};

std::vector<uint8_t> reply(uint32_t player, uint32_t exchange)
{
    // The last two bytes tell replies apart: the low eight bits of the exchange, then the player
    // in the high nibble with bits 8 to 11 of the exchange below it. Player 2 at exchange 299
    // (0x12B) ends in 0x2B, 0x21.
    return {0x00, 0x41, 0x5A, uint8_t(exchange), uint8_t(player << 4 | (exchange >> 8 & 15))};
}

TEST(NetSession, BothSidesSeeBothPlayersDelayedAlike)
{
    Game g;
    // More than 256, so the low byte of the exchange number wraps and a reply 256 exchanges old
    // would still be told from the right one.
    const uint32_t exchanges = 300;
    for (uint32_t e = 0; e < exchanges; e++) {
        // Both sides send before either receives. With one thread driving both sessions, receiving
        // first could wait for a reply that this same thread has yet to send.
        const auto mine = reply(1, e), theirs = reply(2, e);
        ASSERT_TRUE(g.host->sendPad(mine.data(), mine.size(), nullptr, 0));
        ASSERT_TRUE(g.guest->sendPad(theirs.data(), theirs.size(), nullptr, 0));
        // Up to exchange INPUT_DELAY everyone sees reply 0; from INPUT_DELAY + 1 on, reply 1 and
        // so forth. A player's own pad is held back just like the other's, which keeps the two
        // machines fed alike.
        const uint32_t from = e >= INPUT_DELAY ? e - INPUT_DELAY : 0;
        for (int player = 1; player <= 2; player++) {
            const auto expected = reply(uint32_t(player), from);
            for (Session* s : {g.host.get(), g.guest.get()}) {
                uint8_t out[PAD_BYTES_MAX] = {};
                ASSERT_EQ(s->receivePad(player, out), long(expected.size())) << s->error();
                EXPECT_EQ(std::vector<uint8_t>(out, out + expected.size()), expected) << "exchange " << e;
            }
        }
    }
}

// A side can run INPUT_DELAY exchanges ahead of the other before it waits.
TEST(NetSession, ASideRunsAheadByTheDelay)
{
    Game g;
    const auto r = reply(2, 0);
    ASSERT_TRUE(g.guest->sendPad(r.data(), r.size(), nullptr, 0));
    // The bound is inclusive: the guest's single reply serves exchanges 0 to INPUT_DELAY, and one
    // more would have to wait for its reply 1.
    for (uint32_t e = 0; e <= INPUT_DELAY; e++) {
        const auto mine = reply(1, e);
        ASSERT_TRUE(g.host->sendPad(mine.data(), mine.size(), nullptr, 0));
        uint8_t out[PAD_BYTES_MAX];
        ASSERT_EQ(g.host->receivePad(2, out), 5) << "exchange " << e << ": " << g.host->error();
        // Byte 3 is the low byte of the exchange the reply was made for, so this is still the
        // guest's first one.
        EXPECT_EQ(out[3], 0);
    }
}

TEST(NetSession, DifferentMachinesAreNoticed)
{
    Game g;
    std::vector<uint8_t> ramA(4096, 1), ramB(4096, 1);
    const auto r = reply(1, 0);
    // The last exchange of the loop is number 2 * CHECK_INTERVAL. The memories are equal at the
    // first interval and differ by one byte at the second.
    for (uint32_t e = 0; e < 2 * CHECK_INTERVAL + 1; e++) {
        if (e == CHECK_INTERVAL + 3) ramB[100] = 2;   // noticed at the next checksum
        // Failure is the expected outcome here and either side may meet it first, so the loop
        // stops instead of asserting.
        if (!g.host->sendPad(r.data(), r.size(), ramA.data(), ramA.size())) break;
        if (!g.guest->sendPad(r.data(), r.size(), ramB.data(), ramB.size())) break;
        uint8_t out[PAD_BYTES_MAX];
        if (g.host->receivePad(1, out) < 0 || g.host->receivePad(2, out) < 0 || g.guest->receivePad(1, out) < 0 ||
            g.guest->receivePad(2, out) < 0)
            break;
    }
    // The side that did not see it first hears it with its next exchange.
    g.host->sendPad(r.data(), r.size(), ramA.data(), ramA.size());
    g.guest->sendPad(r.data(), r.size(), ramB.data(), ramB.size());
    for (Session* s : {g.host.get(), g.guest.get()}) {
        EXPECT_TRUE(s->lost()) << s->player();
        // Both sides must name the same exchange, whichever of them compared the checksums first.
        EXPECT_NE(s->error().find("desynchronised at pad exchange 128"), std::string::npos) << s->error();
    }
}

TEST(NetSession, SettingsTravelWhole)
{
    Game g;
    const int32_t settings[] = {1, 0, 1, 0, 1, 0};
    // All six are sent before any is read, so they queue up on the guest's side and must come out
    // one by one, in order.
    for (const int32_t& v : settings) ASSERT_TRUE(g.host->sendData(reinterpret_cast<const uint8_t*>(&v), 4));
    for (const int32_t& v : settings) {
        int32_t got = -1;
        ASSERT_TRUE(g.guest->receiveData(reinterpret_cast<uint8_t*>(&got), 4));
        EXPECT_EQ(got, v);
    }
    // A message of another size than asked for is an error.
    const uint8_t two[2] = {1, 2};
    ASSERT_TRUE(g.host->sendData(two, 2));
    // A marker value: a message of the wrong size must not be copied, not even in part.
    int32_t got = 0x55;
    EXPECT_FALSE(g.guest->receiveData(reinterpret_cast<uint8_t*>(&got), 4));
    EXPECT_EQ(got, 0x55);
    EXPECT_NE(g.guest->error().find("settings of 2 bytes where 4 were expected"), std::string::npos);
    EXPECT_FALSE(g.host->sendData(two, 0));
}

TEST(NetSession, PauseAndResumeKeepTheGame)
{
    Game g;
    const auto r = reply(1, 0);
    ASSERT_TRUE(g.host->sendPad(r.data(), r.size(), nullptr, 0));
    // The pause and the resume reach the host ahead of the guest's first reply. They take no
    // exchange number, so that reply still counts as exchange 0.
    ASSERT_TRUE(g.guest->pause());
    ASSERT_TRUE(g.guest->resume());
    ASSERT_TRUE(g.guest->sendPad(r.data(), r.size(), nullptr, 0));
    uint8_t out[PAD_BYTES_MAX];
    EXPECT_EQ(g.host->receivePad(2, out), 5) << g.host->error();
    EXPECT_EQ(g.guest->receivePad(1, out), 5) << g.guest->error();
}

// The test's own peer: greets as player 2, then sends what the case says.
struct RawPeer {
    RawPeer()
    {
        auto [a, b] = socketPair();
        session = std::make_unique<Session>(std::move(a), 1);
        peer = std::move(b);
        // The greeting already lies in the socket when the case calls greet(), so no second thread
        // is needed.
        send(encodeHello(hello(2)));
    }
    void send(const std::vector<uint8_t>& bytes)
    {
        // MSG_NOSIGNAL turns a closed connection into a failed send instead of a SIGPIPE that
        // would end the test program. The size check also catches a partial send, which a
        // non-blocking socket may make.
        ASSERT_EQ(::send(peer.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    std::unique_ptr<Session> session;
    Socket peer;
};

// The temporary reply lives until the end of the full expression, so its pointer holds for the
// whole encodePad call.
std::vector<uint8_t> padMessage(uint32_t frame) { return encodePad(frame, reply(2, frame).data(), 5); }

TEST(NetSession, PeersThatBreakTheProtocol)
{
    const std::vector<uint8_t> pause = encode(MessageType::Pause, nullptr, 0);
    const std::vector<uint8_t> resume = encode(MessageType::Resume, nullptr, 0);
    // Joined messages go out in one send, so the session has to find the boundaries between them
    // itself.
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // More settings than the 4096 bytes that may wait unread.
    std::vector<uint8_t> manyData;
    // 17 * 256 = 4352 bytes of settings; 16 messages would come to exactly 4096 and not exceed it.
    for (int i = 0; i < 17; i++) {
        const auto d = encode(MessageType::Data, std::vector<uint8_t>(256).data(), 256);
        manyData.insert(manyData.end(), d.begin(), d.end());
    }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    // Each case begins right after the greetings, so pad exchange 0 is the one due from the peer.
    // A case without bytes stands for closing the connection.
    const Case cases[] = {
        {"out of order", padMessage(1), "pad exchange 1 where 0 was due"},
        {"ahead of the replies",
         join({padMessage(0), padMessage(1), padMessage(2), padMessage(3), padMessage(4), padMessage(5),
               padMessage(6)}),
         "ran ahead"},
        {"a second greeting", encodeHello(hello(2)), "greeted twice"},
        {"a pause twice", join({pause, pause}), "paused twice"},
        {"resumed unpaused", resume, "resumed without a pause"},
        {"a checksum out of turn", encodeCheck(3, 0), "checksum out of turn"},
        {"a refusal", encodeRefuse("no thanks"), "refused: no thanks"},
        {"a goodbye", encode(MessageType::Bye, nullptr, 0), "left the game"},
        {"too much data", manyData, "too much data"},
        {"a closed connection", {}, "closed the connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer p;
        ASSERT_TRUE(p.session->greet(hello(1))) << p.session->error();
        if (c.bytes.empty()) p.peer = Socket();
        else p.send(c.bytes);
        const auto mine = reply(1, 0);
        // The result is left open, since a session may notice the broken protocol while sending;
        // receivePad must report it in either case.
        p.session->sendPad(mine.data(), mine.size(), nullptr, 0);
        uint8_t out[PAD_BYTES_MAX];
        // A marker that shows whether a failed receivePad wrote to the caller's buffer.
        const uint8_t before = 0xEE;
        std::memset(out, before, sizeof out);
        EXPECT_EQ(p.session->receivePad(2, out), -1);
        EXPECT_EQ(out[0], before);
        EXPECT_NE(p.session->error().find(c.error), std::string::npos) << p.session->error();
        // Lost stays lost.
        EXPECT_FALSE(p.session->sendPad(mine.data(), mine.size(), nullptr, 0));
        // Even the session's own player gets no reply now, although that one would not have to
        // come from the peer.
        EXPECT_EQ(p.session->receivePad(1, out), -1);
    }
}

// A peer in its menu is waited for longer than the silence that ends a
// running game, and plays on when it comes back.
TEST(NetSession, APausedPeerIsWaitedFor)
{
    RawPeer p;
    ASSERT_TRUE(p.session->greet(hello(1)));
    p.send(padMessage(0));
    p.send(encode(MessageType::Pause, nullptr, 0));
    std::thread back([&] {
        // One second past the limit, so the game can only go on if the limit for silence is not
        // applied during a pause.
        std::this_thread::sleep_for(SILENCE_LIMIT + std::chrono::seconds(1));
        p.send(encode(MessageType::Resume, nullptr, 0));
        p.send(padMessage(1));
    });
    // The exchanges that need only the peer's first reply, then the one
    // that waits for its second.
    for (uint32_t e = 0; e <= INPUT_DELAY + 1; e++) {
        const auto mine = reply(1, e);
        ASSERT_TRUE(p.session->sendPad(mine.data(), mine.size(), nullptr, 0)) << p.session->error();
        uint8_t out[PAD_BYTES_MAX];
        ASSERT_EQ(p.session->receivePad(2, out), 5) << e << ": " << p.session->error();
        // Exchanges up to INPUT_DELAY use reply 0, received before the pause. The last one needs
        // reply 1, which is sent only after the resume.
        EXPECT_EQ(out[3], e <= INPUT_DELAY ? 0 : 1);
    }
    back.join();
}

// What a peer sent before it left still counts; only waiting for more
// fails.
TEST(NetSession, AGoodbyeAfterTheLastReplyIsNoFailure)
{
    RawPeer p;
    ASSERT_TRUE(p.session->greet(hello(1)));
    p.send(padMessage(0));
    p.send(encode(MessageType::Bye, nullptr, 0));
    p.peer = Socket();
    uint8_t out[PAD_BYTES_MAX];
    for (uint32_t e = 0; e <= INPUT_DELAY; e++) {
        const auto mine = reply(1, e);
        // The first send has to work; later ones may fail because the peer is gone. sendPad stands
        // first in the condition, so it is called in every round all the same.
        ASSERT_TRUE(p.session->sendPad(mine.data(), mine.size(), nullptr, 0) || e > 0);
        EXPECT_EQ(p.session->receivePad(2, out), 5) << e << ": " << p.session->error();
    }
    // This exchange is the first to need the peer's reply 1, which never came, so here the goodbye
    // does become a failure.
    const auto mine = reply(1, INPUT_DELAY + 1);
    p.session->sendPad(mine.data(), mine.size(), nullptr, 0);
    EXPECT_EQ(p.session->receivePad(2, out), -1);
}

TEST(NetSession, CallsOutOfTurnFail)
{
    Game g;
    uint8_t out[PAD_BYTES_MAX];
    EXPECT_EQ(g.host->receivePad(2, out), -1);   // nothing sent yet
    // Every misuse gets a fresh game, so a session lost through an earlier one cannot be the
    // reason for the failure.
    Game h;
    const std::vector<uint8_t> tooLong(PAD_BYTES_MAX + 1, 0);
    EXPECT_FALSE(h.host->sendPad(tooLong.data(), tooLong.size(), nullptr, 0));
    Game k;
    const auto r = reply(1, 0);
    // A valid exchange comes first, which leaves the player number 3 as the only thing wrong with
    // the next call.
    ASSERT_TRUE(k.host->sendPad(r.data(), r.size(), nullptr, 0));
    EXPECT_EQ(k.host->receivePad(3, out), -1);
}

}  // namespace
