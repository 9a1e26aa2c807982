/*
 * Opens, accepts and connects non-blocking TCP sockets and moves bytes over them. Calls that would
 * block go through waitFor(), which polls in short slices until the descriptor is ready or the
 * deadline passes, running the shared waitHook before each slice. listenOn() and acceptBefore()
 * serve the host, connectBefore() the other player; both ways end in a tuned Socket for sendAll()
 * and receiveSome(). Failures come back as an invalid Socket, false or -1, with the reason in the
 * error string.
 */
#include "net_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

namespace kivo_net {

namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(100);

// Shared by the waits of the whole process; while set it also shortens the poll slices in
// pollMilliseconds().
WaitHook waitHook = nullptr;

struct AddrInfoFree {
    void operator()(addrinfo* a) const { freeaddrinfo(a); }
};
using AddrList = std::unique_ptr<addrinfo, AddrInfoFree>;

AddrList resolve(const std::string& address, uint16_t port, bool passive, std::string& error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as digits, so no service name is looked up.
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    const int r = getaddrinfo(address.c_str(), service.c_str(), &hints, &list);
    if (r != 0) {
        error = "cannot find " + address + ": " + gai_strerror(r);
        return nullptr;
    }
    return AddrList(list);
}

bool makeNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Small messages leave at once, and a peer whose machine died is noticed by
// the kernel's keep-alive probes within seconds.
void tuneConnection(int fd)
{
    // A quiet connection is first probed after 3 s, then every second, and given up after 3
    // unanswered probes: about 6 s in all. The results are ignored because the connection works
    // without these options.
    const int on = 1, idle = 3, interval = 1, count = 3;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

Socket newSocket(const addrinfo& a)
{
    Socket s(socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC, a.ai_protocol));
    if (s.valid() && !makeNonBlocking(s.fd())) return Socket();
    return s;
}

// What errno says about a connection that failed.
std::string failure()
{
    // Reads errno, so it must be called before anything else can change it. These two errors get
    // the same words as an orderly close in receiveSome().
    if (errno == EPIPE || errno == ECONNRESET) return "the other player closed the connection";
    return std::string("the connection failed: ") + std::strerror(errno);
}

// False means poll itself failed and errno says why; true with got at 0 means the deadline passed.
// Even an expired deadline gets one poll with no timeout, so a descriptor that is already ready is
// still reported. With 2.5 s left and no hook, the slices are about 1000, 1000 and 500 ms. got may
// also hold an error or hang-up, which the caller's next socket call then reveals.
bool waitFor(int fd, short events, Clock::time_point deadline, short& got)
{
    for (;;) {
        if (waitHook) waitHook();
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, pollMilliseconds(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r > 0) {
            got = p.revents;
            return true;
        }
        if (Clock::now() >= deadline) {
            got = 0;
            return true;
        }
    }
}

// One attempt at one address: the connected socket, or invalid.
Socket tryConnect(const addrinfo& a, Clock::time_point deadline, std::string& error)
{
    Socket s = newSocket(a);
    if (!s.valid()) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return Socket();
    }
    if (connect(s.fd(), a.ai_addr, a.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            error = std::strerror(errno);
            return Socket();
        }
        short got = 0;
        if (!waitFor(s.fd(), POLLOUT, deadline, got) || got == 0) {
            error = "no answer";
            return Socket();
        }
        // A socket becomes writable when connecting fails as well as when it succeeds, so the
        // outcome has to be read from SO_ERROR.
        int soError = 0;
        socklen_t length = sizeof soError;
        if (getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &soError, &length) != 0 || soError != 0) {
            error = std::strerror(soError ? soError : errno);
            return Socket();
        }
    }
    // Calling a free port of this machine over and over can connect the
    // socket to itself; that is no host.
    sockaddr_storage self{}, peer{};
    socklen_t selfLength = sizeof self, peerLength = sizeof peer;
    if (getsockname(s.fd(), reinterpret_cast<sockaddr*>(&self), &selfLength) == 0 &&
        getpeername(s.fd(), reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 && selfLength == peerLength &&
        std::memcmp(&self, &peer, selfLength) == 0) {
        error = "no host is listening";
        return Socket();
    }
    tuneConnection(s.fd());
    return s;
}

}  // namespace

// Closes the descriptor held so far, which is how assigning an empty Socket hangs up. Assigning a
// Socket to itself must not close it.
Socket& Socket::operator=(Socket&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Socket::~Socket()
{
    if (fd_ >= 0) close(fd_);
}

// The caller takes over closing the descriptor; this object no longer will.
int Socket::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int pollMilliseconds(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const long long most = waitHook ? 100 : 1000;
    // A negative timeout would make poll wait without end, so a passed deadline gives 0. With 2500
    // ms left the result is 1000, or 100 while a hook is set.
    if (left <= 0) return 0;
    return left > most ? int(most) : int(left);
}

void setWaitHook(WaitHook hook) { waitHook = hook; }

Socket listenOn(const std::string& address, uint16_t port, std::string& error)
{
    const AddrList list = resolve(address, port, true, error);
    if (!list) return Socket();
    for (const addrinfo* a = list.get(); a; a = a->ai_next) {
        Socket s = newSocket(*a);
        if (!s.valid()) continue;
        const int on = 1;
        // Lets a host take its port again while connections of an earlier game still linger in the
        // kernel.
        setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(s.fd(), a->ai_addr, a->ai_addrlen) == 0 && listen(s.fd(), 1) == 0) return s;
        // May stay set although a later address succeeds, so callers must go by the returned
        // socket and not by error.
        error = "cannot listen on " + address + " port " + std::to_string(port) + ": " + std::strerror(errno);
    }
    if (error.empty()) error = "cannot listen on " + address;
    return Socket();
}

// Tells which port the kernel chose when 0 was asked for, in host byte order; 0 means it could not
// be read.
uint16_t boundPort(const Socket& listening)
{
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    if (getsockname(listening.fd(), reinterpret_cast<sockaddr*>(&addr), &length) != 0) return 0;
    if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in&>(addr).sin_port);
    if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6&>(addr).sin6_port);
    return 0;
}

Socket acceptBefore(const Socket& listening, Clock::time_point deadline, std::string& error)
{
    for (;;) {
        short got = 0;
        if (!waitFor(listening.fd(), POLLIN, deadline, got)) {
            error = std::string("waiting for the other player failed: ") + std::strerror(errno);
            return Socket();
        }
        if (got == 0) {
            error = "the other player did not connect in time";
            return Socket();
        }
        Socket s(accept4(listening.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (s.valid()) {
            tuneConnection(s.fd());
            return s;
        }
        // A caller can give up between the poll and the accept. That is no failure of the
        // listening socket, so the wait goes on under the same deadline.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED && errno != EINTR) {
            error = std::string("accepting the other player failed: ") + std::strerror(errno);
            return Socket();
        }
    }
}

Socket connectBefore(const std::string& address, uint16_t port, Clock::time_point deadline, std::string& error)
{
    std::string why;
    do {
        const AddrList list = resolve(address, port, false, error);
        // A name that cannot be resolved ends the call at once; just failed connections are tried
        // again.
        if (!list) return Socket();
        for (const addrinfo* a = list.get(); a; a = a->ai_next) {
            Socket s = tryConnect(*a, deadline, why);
            if (s.valid()) return s;
        }
        if (waitHook) waitHook();
        // A refused connection fails immediately, so without this pause the loop would spin. The
        // deadline is checked after the round, so at least one round is made.
        std::this_thread::sleep_for(kRetryPause);
    } while (Clock::now() < deadline);
    error = "cannot reach " + address + " port " + std::to_string(port) + ": " + why;
    return Socket();
}

bool sendAll(const Socket& s, const uint8_t* bytes, size_t count, Clock::time_point deadline, std::string& error)
{
    while (count > 0) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the process. The kernel may take part of the bytes: if 60 of 100
        // went, the next turn sends the other 40.
        const ssize_t n = send(s.fd(), bytes, count, MSG_NOSIGNAL);
        if (n > 0) {
            bytes += n;
            count -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            error = failure();
            return false;
        }
        short got = 0;
        if (!waitFor(s.fd(), POLLOUT, deadline, got) || got == 0) {
            error = "the other player stopped taking data";
            return false;
        }
    }
    return true;
}

long receiveSome(const Socket& s, uint8_t* buffer, size_t size, Clock::time_point deadline, std::string& error)
{
    for (;;) {
        // Reading comes before waiting, so bytes already here are returned even when the deadline
        // has passed. recv reports the peer's close as 0, which becomes -1 here because 0 stands
        // for the deadline; size must therefore not be 0.
        const ssize_t n = recv(s.fd(), buffer, size, 0);
        if (n > 0) return long(n);
        if (n == 0) {
            error = "the other player closed the connection";
            return -1;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            error = failure();
            return -1;
        }
        short got = 0;
        if (!waitFor(s.fd(), POLLIN, deadline, got)) {
            error = std::string("the connection failed: ") + std::strerror(errno);
            return -1;
        }
        if (got == 0) return 0;
    }
}

}  // namespace kivo_net
