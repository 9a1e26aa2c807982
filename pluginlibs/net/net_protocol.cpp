/*
 * Turns network play messages into bytes and back. The encoders build a payload with the low byte
 * of each number first, and encode puts the type and a 16-bit length in front. On the receiving
 * side, bytes go into Decoder::feed, Decoder::next cuts them into frames checked against one table
 * of lengths, and the decode function for the type reads the payload. Only Decoder keeps state:
 * the bytes not yet used and the first error, after which it gives no more messages. Two further
 * helpers compare greetings and sum up RAM, so that both sides can tell whether they match.
 */
#include "net_protocol.h"

#include <cstring>

namespace kivo_net {

namespace {

// Both bounds are inclusive and leave out the 3-byte header. Pad, for example, allows 5 to 39
// bytes: a 4-byte frame number and 1 to 35 bytes of reply.
struct Limits {
    MessageType type;
    size_t min, max;
};
// Payload lengths each type allows.
constexpr Limits kLimits[] = {
    {MessageType::Hello, 6, HELLO_BYTES_MAX},
    {MessageType::Refuse, 1, REFUSE_TEXT_MAX},
    {MessageType::Data, 1, DATA_BYTES_MAX},
    {MessageType::Pad, 4 + 1, 4 + PAD_BYTES_MAX},
    {MessageType::Pause, 0, 0},
    {MessageType::Resume, 0, 0},
    {MessageType::Check, 12, 12},
    {MessageType::Bye, 0, 0},
};

// Null for a type not in the table, which Decoder::next turns into an error.
const Limits* limitsOf(uint8_t type)
{
    for (const Limits& l : kLimits)
        if (uint8_t(l.type) == type) return &l;
    return nullptr;
}

// Low byte first whatever the machine's own order: 0x1234 goes out as 34 12.
void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would reach
// the sign bit.
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Writes the whole field, zeros included, so a greeting has a fixed size.
template <size_t N>
void putText(std::vector<uint8_t>& out, const std::array<char, N>& text)
{
    out.insert(out.end(), text.begin(), text.end());
}

// The text may fill its field without a terminating zero, so it must not be used as a C string;
// shown() stops at the field's end.
template <size_t N>
void getText(std::array<char, N>& text, const uint8_t* p)
{
    std::memcpy(text.data(), p, N);
}

// A fixed-size text field as a printable string: up to its first zero,
// anything outside printable ASCII shown as '?'.
template <size_t N>
std::string shown(const std::array<char, N>& text)
{
    std::string s;
    for (char c : text) {
        if (c == 0) break;
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string discText(const Hello& h)
{
    if (h.discId[0] == 0 && h.discLabel[0] == 0) return "no disc";
    return shown(h.discId) + " \"" + shown(h.discLabel) + "\"";
}

}  // namespace

// The size must fit the 16-bit length. The table's limits are not checked here, but a receiving
// Decoder fails on a frame outside them.
std::vector<uint8_t> encode(MessageType type, const uint8_t* payload, size_t size)
{
    std::vector<uint8_t> out;
    out.reserve(HEADER_BYTES + size);
    out.push_back(uint8_t(type));
    put16(out, uint16_t(size));
    out.insert(out.end(), payload, payload + size);
    return out;
}

// decodeHello reads by the same offsets: magic 0, version 4, player 6, delay 7, program 8, disc id
// 40, label 49, 58 bytes in all. A change here needs the same change there.
std::vector<uint8_t> encodeHello(const Hello& hello)
{
    std::vector<uint8_t> p(MAGIC, MAGIC + sizeof MAGIC);
    put16(p, hello.version);
    p.push_back(hello.player);
    p.push_back(hello.delay);
    putText(p, hello.program);
    putText(p, hello.discId);
    putText(p, hello.discLabel);
    return encode(MessageType::Hello, p.data(), p.size());
}

std::vector<uint8_t> encodePad(uint32_t frame, const uint8_t* bytes, size_t count)
{
    std::vector<uint8_t> p;
    put32(p, frame);
    p.insert(p.end(), bytes, bytes + count);
    return encode(MessageType::Pad, p.data(), p.size());
}

std::vector<uint8_t> encodeCheck(uint32_t frame, uint64_t sum)
{
    std::vector<uint8_t> p;
    put32(p, frame);
    // Low half first, as decodeCheck puts it together.
    put32(p, uint32_t(sum));
    put32(p, uint32_t(sum >> 32));
    return encode(MessageType::Check, p.data(), p.size());
}

std::vector<uint8_t> encodeRefuse(const std::string& text)
{
    // Cut to the longest text a Decoder accepts. The text must not be empty, as a refusal needs at
    // least one byte.
    const std::string cut = text.substr(0, REFUSE_TEXT_MAX);
    return encode(MessageType::Refuse, reinterpret_cast<const uint8_t*>(cut.data()), cut.size());
}

std::optional<Hello> decodeHello(const std::vector<uint8_t>& payload)
{
    // Six bytes cover the magic and the version, so both can be read before the full size is known
    // to be right.
    if (payload.size() < 6 || std::memcmp(payload.data(), MAGIC, sizeof MAGIC) != 0) return std::nullopt;
    const uint8_t* p = payload.data() + sizeof MAGIC;
    Hello h;
    h.version = uint16_t(p[0] | p[1] << 8);
    // Another version's greeting may have another layout: only its version
    // is read, enough to say why the game cannot start.
    if (h.version != PROTOCOL_VERSION) {
        h.program = {};
        return h;
    }
    // The table lets greetings of up to 512 bytes through for other versions, so the exact size
    // for this one is checked here.
    if (payload.size() != HELLO_BYTES) return std::nullopt;
    h.player = p[2];
    h.delay = p[3];
    getText(h.program, p + 4);
    getText(h.discId, p + 4 + NAME_BYTES);
    getText(h.discLabel, p + 4 + NAME_BYTES + DISC_BYTES);
    return h;
}

std::optional<PadPayload> decodePad(const std::vector<uint8_t>& payload)
{
    if (payload.size() < 5 || payload.size() > 4 + PAD_BYTES_MAX) return std::nullopt;
    return PadPayload{get32(payload.data()), std::vector<uint8_t>(payload.begin() + 4, payload.end())};
}

std::optional<CheckPayload> decodeCheck(const std::vector<uint8_t>& payload)
{
    if (payload.size() != 12) return std::nullopt;
    const uint8_t* p = payload.data();
    return CheckPayload{get32(p), uint64_t(get32(p + 4)) | uint64_t(get32(p + 8)) << 32};
}

std::string decodeRefuse(const std::vector<uint8_t>& payload)
{
    std::string s;
    for (size_t i = 0; i < payload.size() && i < REFUSE_TEXT_MAX; i++) {
        // The text is the peer's and gets shown to the user, so control codes are replaced; a
        // UTF-8 character of two bytes becomes two question marks.
        const uint8_t c = payload[i];
        s += (c >= 0x20 && c < 0x7F) ? char(c) : '?';
    }
    return s;
}

void Decoder::feed(const uint8_t* bytes, size_t count)
{
    // Bytes of messages already taken are removed here and not in next(), so the buffer is shifted
    // once per read and not once per message.
    if (head_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(head_));
        head_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes, bytes + count);
}

// Call it until it gives nothing, since one read can hold several messages.
std::optional<Message> Decoder::next()
{
    // An error is final: with a wrong header there is no way to tell where the next frame begins.
    if (failed()) return std::nullopt;
    const size_t available = buffer_.size() - head_;
    if (available < HEADER_BYTES) return std::nullopt;
    const uint8_t* h = buffer_.data() + head_;
    const Limits* limits = limitsOf(h[0]);
    if (!limits) {
        error_ = "a message of unknown type " + std::to_string(h[0]);
        return std::nullopt;
    }
    // The bytes 04 27 00 announce a Pad of 39 bytes, the longest allowed; 04 28 00 would be an
    // error.
    const size_t length = size_t(h[1] | h[2] << 8);
    if (length < limits->min || length > limits->max) {
        error_ = "a message of type " + std::to_string(h[0]) + " with " + std::to_string(length) + " bytes";
        return std::nullopt;
    }
    // head_ has not moved, so the next call reads the same header again once more bytes are in.
    if (available < HEADER_BYTES + length) return std::nullopt;
    Message m{limits->type, std::vector<uint8_t>(h + HEADER_BYTES, h + HEADER_BYTES + length)};
    head_ += HEADER_BYTES + length;
    return m;
}

std::string helloMismatch(const Hello& local, const Hello& peer)
{
    // The version comes first because decodeHello leaves the other fields at their defaults for a
    // foreign version, and comparing those would give a misleading reason.
    if (peer.version != local.version)
        return "the other player speaks network protocol " + std::to_string(peer.version) + ", this side " +
               std::to_string(local.version) + ": both need the same version of Kivo";
    if (peer.delay != local.delay || peer.program != local.program)
        return "the other player runs another version (" + shown(peer.program) + "; here " + shown(local.program) +
               ")";
    // The numbers must be 1 and 2: 3 - 1 = 2 and 3 - 2 = 1.
    if (peer.player != 3 - local.player)
        return "both sides are player " + std::to_string(local.player) +
               ": one must host (player 1) and the other connect (player 2)";
    if (peer.discId != local.discId || peer.discLabel != local.discLabel)
        return "the other player runs another game (" + discText(peer) + "; here " + discText(local) + ")";
    return {};
}

uint64_t ramChecksum(const uint8_t* ram, size_t size)
{
    // FNV-1a over 64-bit words: fast enough for the whole RAM.
    uint64_t h = 0xCBF29CE484222325ull;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        // Copied because ram need not be aligned for 64-bit reads. Words are taken in the
        // machine's own byte order, so sums agree only between machines that share it.
        std::memcpy(&w, ram + i, 8);
        h = (h ^ w) * 0x100000001B3ull;
    }
    // Takes the bytes left over when the size is not a multiple of 8; 2 MB of RAM divides evenly
    // and leaves none.
    for (; i < size; i++) h = (h ^ ram[i]) * 0x100000001B3ull;
    return h;
}

}  // namespace kivo_net
