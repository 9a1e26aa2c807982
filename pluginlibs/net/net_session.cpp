/*
 * Runs a two-player game in lockstep over one socket, keeping both sides' replies in rings indexed
 * by exchange number. Received bytes pass through take() and decoder_ to handle(), which updates
 * the state that waitUntil() watches. A game calls greet() first, may pass settings as data, then
 * repeats sendPad() and receivePad(); asking for player 2's reply also runs checkpoint(), which
 * compares RAM sums. Failures end in fail(), which closes the socket and keeps the first reason,
 * and a filled error_ is what makes lost() true.
 */
#include "net_session.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace kivo_net {

namespace {

constexpr auto kSendLimit = std::chrono::seconds(5);
constexpr size_t kReadChunk = 4096;
constexpr auto kLingerLimit = std::chrono::seconds(1);

}  // namespace

// The first reason wins, so a failure that follows from another cannot hide it. Replacing socket_
// closes the old descriptor. The reason must not be empty, because lost() looks at error_ alone.
bool Session::fail(std::string why)
{
    if (error_.empty()) error_ = std::move(why);
    socket_ = Socket();
    return false;
}

bool Session::refuse(std::string why)
{
    // Whether the peer still listens no longer matters.
    const std::vector<uint8_t> frame = encodeRefuse(why);
    // The frame has to go before fail() closes the socket. sendAll is called directly because
    // send(), on failure, would drain and record its own error ahead of this reason.
    std::string ignored;
    if (!lost()) sendAll(socket_, frame.data(), frame.size(), Clock::now() + kSendLimit, ignored);
    return fail(std::move(why));
}

bool Session::send(const std::vector<uint8_t>& frame)
{
    if (lost()) return false;
    // Still a success, so that the game can use up the replies that came before the goodbye.
    if (peerLeft_) return true;   // nobody listens any more
    std::string why;
    if (sendAll(socket_, frame.data(), frame.size(), Clock::now() + kSendLimit, why)) return true;
    // A peer that went may have said why, or goodbye, before it did.
    drain();
    if (peerLeft_ && !lost()) return true;
    // If drain() has already failed with the peer's own reason, fail() keeps that one and drops
    // this.
    return fail(why);
}

bool Session::drain()
{
    for (;;) {
        uint8_t buffer[kReadChunk];
        std::string why;
        // With a deadline of now, receiveSome returns 0 once nothing more is waiting, which ends
        // the loop.
        const long n = receiveSome(socket_, buffer, sizeof buffer, Clock::now(), why);
        if (n == 0 || lost()) return !lost();
        // After a goodbye a closed connection is expected and counts as success.
        if (n < 0) return peerLeft_ || fail(why);
        if (!take(buffer, size_t(n))) return false;
    }
}

bool Session::take(const uint8_t* bytes, size_t count)
{
    heardAt_ = Clock::now();
    decoder_.feed(bytes, count);
    while (auto m = decoder_.next())
        if (!handle(*m)) return false;
    if (decoder_.failed()) {
        const std::string what =
            peerHello_ ? "the other player sent " : "the other side does not speak Kivo's network protocol: it sent ";
        return fail(what + decoder_.error());
    }
    return true;
}

bool Session::readOnce(Clock::time_point deadline)
{
    uint8_t buffer[kReadChunk];
    std::string why;
    const long n = receiveSome(socket_, buffer, sizeof buffer, deadline, why);
    if (n < 0) return fail(peerLeft_ ? "the other player left the game" : why);
    // The deadline passed without bytes; waitUntil() works out whether that ends the wait.
    if (n == 0) return true;
    return take(buffer, size_t(n));
}

template <typename Ready>
bool Session::waitUntil(Ready ready)
{
    const Clock::time_point start = Clock::now();
    // Silence is counted from the start of this wait, so time this side spent elsewhere is not
    // held against the peer.
    heardAt_ = start;
    while (!lost() && !ready()) {
        // ready() was asked first, so a reply handled before the goodbye still satisfies the wait.
        if (peerLeft_) return fail("the other player left the game");
        // A running peer feeds the wait with its own exchanges; one that
        // paused is waited for much longer, and so is the first reply.
        // No wait outlasts the pause limit, however the peer keeps it alive.
        Clock::time_point deadline = std::min(heardAt_ + SILENCE_LIMIT, start + PAUSE_LIMIT);
        // Bytes heard 4 s into a wait move the 5 s silence limit to 9 s. A paused peer has 600 s
        // from the start instead, and a first pad reply 30 s. A Resume refreshes heardAt_ as it
        // arrives, so the short limit then runs from there.
        if (peerPaused_) deadline = start + PAUSE_LIMIT;
        else if (localCount_ > 0 && remoteCount_ == 0) deadline = start + START_LIMIT;
        if (Clock::now() >= deadline)
            return fail(peerPaused_ ? "the other player stayed paused too long" : "the other player stopped answering");
        if (!readOnce(deadline)) return false;
    }
    return !lost();
}

bool Session::greet(const Hello& local)
{
    // Stored before sending, because handle() compares it with the peer's greeting as soon as that
    // is read.
    localHello_ = local;
    if (!send(encodeHello(local))) return false;
    return waitUntil([&] { return peerHello_.has_value(); });
}

bool Session::handle(const Message& m)
{
    if (!peerHello_ && m.type != MessageType::Hello && m.type != MessageType::Refuse)
        return fail("the other side does not speak Kivo's network protocol: it did not greet");
    switch (m.type) {
    case MessageType::Hello: {
        if (peerHello_) return fail("the other player greeted twice");
        auto hello = decodeHello(m.payload);
        if (!hello) return fail("the other side does not speak Kivo's network protocol: a malformed greeting");
        peerHello_ = *hello;
        // Checked before anything after the greeting, a refusal included,
        // so that each side says in its own words why.
        const std::string mismatch = helloMismatch(localHello_, *peerHello_);
        return mismatch.empty() || refuse(mismatch);
    }
    case MessageType::Refuse:
        return fail("the other player refused: " + decodeRefuse(m.payload));
    case MessageType::Data:
        // Counts the bytes receiveData() has not taken yet: with 4000 waiting, 96 more fit and 97
        // end the session.
        if (dataQueued_ + m.payload.size() > DATA_QUEUED_MAX) return fail("the other player sent too much data");
        dataQueued_ += m.payload.size();
        data_.push_back(m.payload);
        return true;
    case MessageType::Pad:
        return handlePad(m.payload);
    case MessageType::Pause:
        if (peerPaused_) return fail("the other player paused twice");
        peerPaused_ = true;
        return true;
    case MessageType::Resume:
        if (!peerPaused_) return fail("the other player resumed without a pause");
        peerPaused_ = false;
        return true;
    case MessageType::Check:
        return handleCheck(m.payload);
    case MessageType::Bye:
        peerLeft_ = true;
        return true;
    }
    return fail("the other player sent a message of unknown type");
}

bool Session::handlePad(const std::vector<uint8_t>& payload)
{
    const auto pad = decodePad(payload);
    if (!pad) return fail("the other player sent a malformed pad message");
    // Replies are numbered from 0 without gaps, so a repeated or skipped one ends the session.
    if (pad->frame != remoteCount_)
        return fail("the other player sent pad exchange " + std::to_string(pad->frame) + " where " +
                    std::to_string(remoteCount_) + " was due");
    // The peer cannot run further ahead than the replies it has from here
    // allow; one that does is not playing by the protocol.
    const uint32_t reach = localCount_ == 0 ? 0 : localCount_ + INPUT_DELAY;
    // To send frame f the peer must have finished exchange f - 1, which needed reply f - 1 -
    // INPUT_DELAY from here. Were the delay 2 and localCount_ 10, frame 12 would pass and 13 fail.
    // The bound also keeps unread replies in remote_ from being overwritten.
    if (pad->frame > reach) return fail("the other player ran ahead of the exchange");
    Reply& r = remote_[pad->frame % RING];
    r.count = uint8_t(pad->bytes.size());
    std::memcpy(r.bytes.data(), pad->bytes.data(), pad->bytes.size());
    remoteCount_++;
    return true;
}

bool Session::compare(uint32_t frame, uint64_t local, uint64_t remote)
{
    if (local == remote) return true;
    return refuse("the two machines no longer agree: desynchronised at pad exchange " + std::to_string(frame));
}

bool Session::handleCheck(const std::vector<uint8_t>& payload)
{
    const auto check = decodeCheck(payload);
    // checkpoint() sends its sum after the pad reply of the same exchange and before the next
    // reply, so the exchange named here must be the last one received.
    if (!check || check->frame % CHECK_INTERVAL != 0 || check->frame + 1 != remoteCount_ || early_)
        return fail("the other player sent a checksum out of turn");
    for (size_t i = 0; i < sumCount_ && i < sums_.size(); i++)
        if (sums_[i].first == check->frame) return compare(check->frame, sums_[i].second, check->sum);
    if (check->frame < checkedCount_) return true;   // this side had no RAM to sum
    early_ = *check;
    return true;
}

bool Session::sendData(const uint8_t* bytes, size_t count)
{
    if (count == 0 || count > DATA_BYTES_MAX) return fail("settings of " + std::to_string(count) + " bytes cannot be sent");
    return send(encode(MessageType::Data, bytes, count));
}

bool Session::receiveData(uint8_t* bytes, size_t count)
{
    if (!waitUntil([&] { return !data_.empty(); })) return false;
    const std::vector<uint8_t> d = std::move(data_.front());
    data_.pop_front();
    dataQueued_ -= d.size();
    if (d.size() != count)
        return fail("the other player sent settings of " + std::to_string(d.size()) + " bytes where " +
                    std::to_string(count) + " were expected");
    std::memcpy(bytes, d.data(), count);
    return true;
}

bool Session::sendPad(const uint8_t* bytes, size_t count, const uint8_t* ram, size_t ramSize)
{
    if (lost()) return false;
    if (count == 0 || count > PAD_BYTES_MAX) return fail("a pad reply of " + std::to_string(count) + " bytes");
    const uint32_t frame = localCount_;
    Reply& r = local_[frame % RING];
    r.count = uint8_t(count);
    std::memcpy(r.bytes.data(), bytes, count);
    // Counted before sending and draining, so that handlePad() already allows the peer the lead
    // this reply gives it.
    localCount_++;
    // The RAM is not copied: it must stay readable until receivePad() asks checkpoint() to sum it.
    ram_ = ram;
    ramSize_ = ramSize;
    // What has arrived is looked at now, so that a checksum or a goodbye
    // is seen at once.
    return send(encodePad(frame, bytes, count)) && drain();
}

// Does its work once per exchange, however often player 2's reply is asked for. localCount_ must
// be above 0, which receivePad() sees to.
bool Session::checkpoint()
{
    const uint32_t frame = localCount_ - 1;
    if (checkedCount_ > frame) return true;
    checkedCount_ = frame + 1;
    if (frame % CHECK_INTERVAL != 0) return true;
    std::optional<CheckPayload> remote;
    // Taken out even when there is no RAM to sum, since a sum left in early_ would make
    // handleCheck() reject the peer's next one.
    if (early_ && early_->frame == frame) remote.swap(early_);
    if (!ram_) return true;
    const uint64_t sum = ramChecksum(ram_, ramSize_);
    sums_[sumCount_++ % sums_.size()] = {frame, sum};
    if (!send(encodeCheck(frame, sum))) return false;
    return !remote || compare(frame, sum, remote->sum);
}

uint32_t Session::currentIndex() const
{
    const uint32_t current = localCount_ - 1;
    // Were INPUT_DELAY 2, exchanges 0 to 4 would use replies 0, 0, 0, 1 and 2. With localCount_ at
    // 0 the subtraction above would wrap.
    return current >= INPUT_DELAY ? current - INPUT_DELAY : 0;
}

long Session::receivePad(int player, uint8_t* out)
{
    if (lost()) return -1;
    if (localCount_ == 0 || (player != 1 && player != 2)) {
        fail("a pad reply was asked for before this side sent its own");
        return -1;
    }
    if (player == 2 && !checkpoint()) return -1;
    const uint32_t index = currentIndex();
    const Reply* r = &local_[index % RING];
    if (player != player_) {
        if (!waitUntil([&] { return remoteCount_ > index; })) return -1;
        r = &remote_[index % RING];
    }
    // The caller's buffer needs room for PAD_BYTES_MAX bytes, as the count is known only
    // afterwards.
    std::memcpy(out, r->bytes.data(), r->count);
    return r->count;
}

// Must alternate with resume(): the receiving handle() ends the session on a second pause or an
// unmatched resume.
bool Session::pause() { return send(encode(MessageType::Pause, nullptr, 0)); }

bool Session::resume() { return send(encode(MessageType::Resume, nullptr, 0)); }

void Session::leave()
{
    if (!lost() && send(encode(MessageType::Bye, nullptr, 0))) {
        // Reading on until the peer closes too (or a moment passed) keeps
        // its last messages from resetting the connection before it has
        // read the goodbye.
        shutdown(socket_.fd(), SHUT_WR);
        const Clock::time_point deadline = Clock::now() + kLingerLimit;
        uint8_t buffer[kReadChunk];
        std::string ignored;
        while (receiveSome(socket_, buffer, sizeof buffer, deadline, ignored) > 0) {}
    }
    // Marks the session lost even after a clean goodbye, so that later calls fail; an earlier
    // error stays.
    fail("the game over the network has ended");
}

}  // namespace kivo_net
