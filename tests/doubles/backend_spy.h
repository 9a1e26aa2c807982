// A CPU backend that records what it is asked to invalidate and reset and
// forwards everything to the backend it stands in for.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/cpu.h"

class BackendSpy {
public:
    BackendSpy() : saved_(currentBackend)
    {
        inner() = saved_;
        invalidated().clear();
        resets() = 0;
        currentBackend = &spy_;
    }
    ~BackendSpy() { currentBackend = saved_; }
    BackendSpy(const BackendSpy&) = delete;
    BackendSpy& operator=(const BackendSpy&) = delete;

    // (address, words) of every invalidate call.
    static std::vector<std::pair<uint32_t, uint32_t>>& invalidated()
    {
        static std::vector<std::pair<uint32_t, uint32_t>> v;
        return v;
    }
    static int& resets()
    {
        static int n = 0;
        return n;
    }

private:
    static const CpuBackend*& inner()
    {
        static const CpuBackend* b = nullptr;
        return b;
    }
    static int init() { return inner()->init(); }
    static void reset()
    {
        resets()++;
        inner()->reset();
    }
    static void run() { inner()->run(); }
    static void runBlock() { inner()->runBlock(); }
    static void invalidate(uint32_t address, uint32_t words)
    {
        invalidated().emplace_back(address, words);
        inner()->invalidate(address, words);
    }
    static void shutdown() { inner()->shutdown(); }

    static constexpr CpuBackend spy_ = {init, reset, run, runBlock, invalidate, shutdown};
    const CpuBackend* saved_;
};
