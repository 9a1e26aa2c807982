// A TCP relay on the loopback address that holds every chunk of bytes for a
// fixed time in each direction: a slow link between two players, made by
// the test itself.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class DelayProxy {
public:
    // Listens on 127.0.0.1 (any free port); the first connection is relayed
    // to 127.0.0.1:target with delay added each way.
    DelayProxy(uint16_t target, std::chrono::milliseconds oneWay);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    uint16_t port() const { return port_; }
    bool ok() const { return listener_ >= 0; }
    // Bytes relayed so far, both ways.
    uint64_t relayed() const { return relayed_; }

private:
    void run();

    uint16_t target_;
    std::chrono::milliseconds delay_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> relayed_{0};
    std::thread thread_;
};
