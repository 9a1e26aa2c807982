/*
 * Accepts one TCP connection on a loopback port, opens a second one to the target and passes bytes
 * between them, holding each chunk back for the delay. The constructor binds and listens on the
 * caller's thread, so the port is known before it returns, and then starts run(), which owns both
 * connections. Each direction is a Lane, filled from one socket and emptied into the other. The
 * destructor sets the stop flag, joins the thread and only then closes the listener that run()
 * polls.
 */
#include "delay_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
    Clock::time_point due;
    std::vector<char> bytes;
};

// One direction: bytes read from one socket wait their time, then go out of
// the other.
struct Lane {
    int from, to;
    // Chunks enter in reading order with the same delay, so the front one is due first.
    std::deque<Chunk> queue;
    bool open = true;
};

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

}  // namespace

DelayProxy::DelayProxy(uint16_t target, std::chrono::milliseconds oneWay) : target_(target), delay_(oneWay)
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system choose; getsockname then reads the choice back into a.
    sockaddr_in a = loopback(0);
    socklen_t length = sizeof a;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        if (listener_ >= 0) close(listener_);
        // ok() tests for this value, and with no thread started the destructor skips the join.
        listener_ = -1;
        return;
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
}

DelayProxy::~DelayProxy()
{
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
}

void DelayProxy::run()
{
    int client = -1;
    while (!stop_ && client < 0) {
        // The 50 ms limit lets the loop notice stop_ when nobody connects.
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (client < 0) return;
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(target_);
    if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        close(client);
        if (server >= 0) close(server);
        return;
    }
    const int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Lane lanes[2] = {{client, server, {}}, {server, client, {}}};
    while (!stop_ && (lanes[0].open || lanes[1].open || !lanes[0].queue.empty() || !lanes[1].queue.empty())) {
        pollfd p[2];
        for (int i = 0; i < 2; i++) p[i] = {lanes[i].from, short(lanes[i].open ? POLLIN : 0), 0};
        poll(p, 2, 1);
        const Clock::time_point now = Clock::now();
        for (int i = 0; i < 2; i++) {
            Lane& lane = lanes[i];
            // poll can report a hang-up even with no events asked for, hence the check of open.
            if (lane.open && (p[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                std::vector<char> bytes(4096);
                const ssize_t n = read(lane.from, bytes.data(), bytes.size());
                if (n <= 0) {
                    // End of stream or an error stops the reading, while chunks already queued
                    // still go out.
                    lane.open = false;
                } else {
                    bytes.resize(size_t(n));
                    lane.queue.push_back({now + delay_, std::move(bytes)});
                }
            }
            while (!lane.queue.empty() && lane.queue.front().due <= now) {
                const std::vector<char>& b = lane.queue.front().bytes;
                // A failed or partial send drops the whole queue, so the next line must check
                // before popping.
                if (send(lane.to, b.data(), b.size(), MSG_NOSIGNAL) != ssize_t(b.size())) lane.queue.clear();
                else relayed_ += b.size();
                if (!lane.queue.empty()) lane.queue.pop_front();
            }
            // The end of the stream is passed on after the last chunk, and the other direction can
            // keep running.
            if (!lane.open && lane.queue.empty()) shutdown(lane.to, SHUT_WR);
        }
    }
    close(client);
    close(server);
}
