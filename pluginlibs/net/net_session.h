// One game over a connection: the greeting, the settings, the pad exchange
// with its fixed input delay, pause and resume, and the checksums that tell
// when the two machines stopped agreeing. Anything the peer sends that the
// protocol does not allow ends the session; after that every call fails.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "net_protocol.h"
#include "net_socket.h"

namespace kivo_net {

// How long a running peer may stay silent while its data is awaited, and
// how long a peer that announced a pause is waited for.
constexpr auto SILENCE_LIMIT = std::chrono::seconds(5);
// The other side may still be starting its game when this one first needs
// its reply.
constexpr auto START_LIMIT = std::chrono::seconds(30);
constexpr auto PAUSE_LIMIT = std::chrono::minutes(10);

class Session {
public:
    Session(Socket socket, int player) : socket_(std::move(socket)), player_(player) {}

    // Exchanges greetings; false when the peer cannot be played with (a
    // refusal naming the reason has then been sent).
    bool greet(const Hello& local);

    bool sendData(const uint8_t* bytes, size_t count);
    // Exactly count bytes of the next DATA message.
    bool receiveData(uint8_t* bytes, size_t count);

    // This side's reply for the next exchange; ram (may be null) is summed
    // every CHECK_INTERVAL exchanges, when the exchange asks for player 2's
    // reply: the serial port keeps the replies out of guest RAM, and the
    // built-in BIOS has by then put only what both machines share into it.
    bool sendPad(const uint8_t* bytes, size_t count, const uint8_t* ram, size_t ramSize);
    // A player's reply for the current exchange: the one sent INPUT_DELAY
    // exchanges before (the first exchange's during the first ones). The
    // byte count, or -1.
    long receivePad(int player, uint8_t* out);

    bool pause();
    bool resume();
    // A polite goodbye; the session is over.
    void leave();

    bool lost() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    int player() const { return player_; }

private:
    struct Reply {
        uint8_t count = 0;
        std::array<uint8_t, PAD_BYTES_MAX> bytes{};
    };
    static constexpr size_t RING = 16;   // more than the 2 * INPUT_DELAY + 2 ever held
    static constexpr size_t DATA_QUEUED_MAX = 4096;

    bool fail(std::string why);
    // Tells the peer why this side stops, then fails.
    bool refuse(std::string why);
    bool send(const std::vector<uint8_t>& frame);
    // Reads and handles messages until ready() holds; false on a lost
    // connection or when the peer kept the wait too long.
    template <typename Ready>
    bool waitUntil(Ready ready);
    bool readOnce(Clock::time_point deadline);
    // Handles whatever has arrived, without waiting.
    bool drain();
    bool take(const uint8_t* bytes, size_t count);
    bool handle(const Message& m);
    bool handlePad(const std::vector<uint8_t>& payload);
    bool handleCheck(const std::vector<uint8_t>& payload);
    bool compare(uint32_t frame, uint64_t local, uint64_t remote);
    // The checksum of the current exchange, once, when it is due.
    bool checkpoint();
    uint32_t currentIndex() const;

    Socket socket_;
    int player_;
    Decoder decoder_;
    std::string error_;
    Hello localHello_;
    std::optional<Hello> peerHello_;
    bool peerPaused_ = false;
    bool peerLeft_ = false;   // said goodbye: what it sent before still counts
    Clock::time_point heardAt_{};

    std::array<Reply, RING> local_{}, remote_{};
    uint32_t localCount_ = 0, remoteCount_ = 0;
    std::deque<std::vector<uint8_t>> data_;
    size_t dataQueued_ = 0;

    // The last two sums of this side, and a peer's sum that came first.
    const uint8_t* ram_ = nullptr;
    size_t ramSize_ = 0;
    uint32_t checkedCount_ = 0;   // exchanges whose checkpoint has passed
    std::array<std::pair<uint32_t, uint64_t>, 2> sums_{};
    size_t sumCount_ = 0;
    std::optional<CheckPayload> early_;
};

}  // namespace kivo_net
