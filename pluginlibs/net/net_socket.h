// TCP over IPv4 and IPv6 with a deadline on every wait: listening for the
// other player, calling it, and moving bytes. Sockets are non-blocking, so
// that no peer can hold Kivo longer than the caller allows.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugin_interface.h"

namespace kivo_net {

using Clock = std::chrono::steady_clock;

// A socket descriptor closed with its owner.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket();
    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();

private:
    int fd_ = -1;
};

// A listening socket on address and port (0: any free port); invalid with
// error set when that fails.
Socket listenOn(const std::string& address, uint16_t port, std::string& error);
// The port a listening socket was given.
uint16_t boundPort(const Socket& listening);
// The first player to call before the deadline.
Socket acceptBefore(const Socket& listening, Clock::time_point deadline, std::string& error);
// Calls address:port until the host answers or the deadline passes (a host
// that is not listening yet is called again).
Socket connectBefore(const std::string& address, uint16_t port, Clock::time_point deadline, std::string& error);

// Sends every byte before the deadline; false with error otherwise.
bool sendAll(const Socket& s, const uint8_t* bytes, size_t count, Clock::time_point deadline, std::string& error);
// Waits until bytes arrive or the deadline passes. The count read; 0 when
// the deadline passed; -1 with error when the peer closed or failed.
long receiveSome(const Socket& s, uint8_t* buffer, size_t size, Clock::time_point deadline, std::string& error);

// Milliseconds left until deadline, at least 0, at most a second (so that
// long waits look at the clock again), at most 100 ms while a wait hook is
// set.
int pollMilliseconds(Clock::time_point deadline);

// Called at every turn of every wait while set (null: none): how the host
// keeps a window drawn while the connection is made.
using WaitHook = void(PLUGIN_CALL*)();
void setWaitHook(WaitHook hook);

}  // namespace kivo_net
