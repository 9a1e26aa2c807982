// Kivo's network play protocol on the wire (PROTOCOL.md): framed messages
// with a type and a length, their payloads, and a decoder that takes bytes
// as they arrive and checks every frame before anything else sees it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kivo_net {

constexpr uint16_t PROTOCOL_VERSION = 1;
constexpr char MAGIC[4] = {'K', 'N', 'E', 'T'};
// Pad exchanges between a player's input and the frame that uses it.
constexpr uint32_t INPUT_DELAY = 4;
// A pad exchange carries one controller reply: status, identifier, 0x5A
// and at most 32 data bytes.
constexpr size_t PAD_BYTES_MAX = 35;
// Every CHECK_INTERVAL-th pad exchange carries a checksum of guest RAM.
constexpr uint32_t CHECK_INTERVAL = 64;
constexpr size_t DATA_BYTES_MAX = 256;
constexpr size_t REFUSE_TEXT_MAX = 200;
constexpr size_t NAME_BYTES = 32, DISC_BYTES = 9;

enum class MessageType : uint8_t {
    Hello = 1,
    Refuse = 2,
    Data = 3,
    Pad = 4,
    Pause = 5,
    Resume = 6,
    Check = 7,
    Bye = 8,
};

constexpr size_t HEADER_BYTES = 3;   // type, then the payload length (16 bits)
constexpr size_t HELLO_BYTES = 58;
// Another protocol version may greet with more; its version is still read.
constexpr size_t HELLO_BYTES_MAX = 512;
constexpr size_t FRAME_MAX = HEADER_BYTES + HELLO_BYTES_MAX;

struct Hello {
    uint16_t version = PROTOCOL_VERSION;
    uint8_t player = 1;
    uint8_t delay = INPUT_DELAY;
    std::array<char, NAME_BYTES> program{};
    std::array<char, DISC_BYTES> discId{};
    std::array<char, DISC_BYTES> discLabel{};
};

struct Message {
    MessageType type;
    std::vector<uint8_t> payload;
};

// One framed message ready to send.
std::vector<uint8_t> encode(MessageType type, const uint8_t* payload, size_t size);
std::vector<uint8_t> encodeHello(const Hello& hello);
std::vector<uint8_t> encodePad(uint32_t frame, const uint8_t* bytes, size_t count);
std::vector<uint8_t> encodeCheck(uint32_t frame, uint64_t sum);
std::vector<uint8_t> encodeRefuse(const std::string& text);

// A payload read back; nothing when it is malformed.
std::optional<Hello> decodeHello(const std::vector<uint8_t>& payload);
struct PadPayload {
    uint32_t frame;
    std::vector<uint8_t> bytes;
};
std::optional<PadPayload> decodePad(const std::vector<uint8_t>& payload);
struct CheckPayload {
    uint32_t frame;
    uint64_t sum;
};
std::optional<CheckPayload> decodeCheck(const std::vector<uint8_t>& payload);
// The refusal's text with anything unprintable replaced.
std::string decodeRefuse(const std::vector<uint8_t>& payload);

// Frames arriving in pieces. A header announcing an unknown type or a
// length its type does not allow is an error at once, before its payload
// is waited for; the caller feeds a bounded read and then takes every
// message, so the buffer never holds more than that read and one frame.
class Decoder {
public:
    void feed(const uint8_t* bytes, size_t count);
    // The next whole message, if one has arrived; nothing also after an
    // error (see failed()).
    std::optional<Message> next();
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

private:
    std::vector<uint8_t> buffer_;
    size_t head_ = 0;
    std::string error_;
};

// Why a peer's greeting cannot be played with; empty when it can.
std::string helloMismatch(const Hello& local, const Hello& peer);

// The checksum of guest RAM sent with CHECK.
uint64_t ramChecksum(const uint8_t* ram, size_t size);

}  // namespace kivo_net
