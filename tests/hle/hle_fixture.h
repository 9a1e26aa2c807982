// What the host-side tests of the built-in BIOS share: a machine reset with
// the built-in BIOS, calls made the way the guest makes them (arguments in
// a0-a3, return address in ra), guest memory helpers, and a CPU backend
// that stands in for guest routines.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "core/cpu.h"
#include "core/emu_config.h"
#include "hlebios/hle.h"
#include "machine.h"

// Where a call returns to.
constexpr uint32_t kCaller = 0x80012340;

inline HleRoutine* biosTable(char table)
{
    return table == 'A' ? callTableA0 : table == 'B' ? callTableB0 : callTableC0;
}

// Runs entry n of table 'A', 'B' or 'C' with the arguments; returns v0.
inline uint32_t biosCall(char table, uint32_t n, std::array<uint32_t, 4> args = {})
{
    for (uint32_t i = 0; i < 4; i++) cpuState.gpr[A0 + i] = args[i];
    cpuState.gpr[RA] = kCaller;
    cpuState.gpr[T1] = n;
    cpuState.pc = table == 'A' ? 0xA0 : table == 'B' ? 0xB0 : 0xC0;
    biosTable(table)[n]();
    return cpuState.gpr[V0];
}

// A B0 call entered through its hook, as guest code enters it.
inline void hleCallB0Through(uint32_t n, uint32_t a0)
{
    cpuState.gpr[A0] = a0;
    cpuState.gpr[RA] = kCaller;
    cpuState.gpr[T1] = n;
    cpuState.pc = 0xB4;
    hleHooks[2]();
}

inline void putBytes(uint32_t address, const void* data, size_t n) { memCopyIn(address, data, uint32_t(n)); }
inline void putString(uint32_t address, const std::string& s) { putBytes(address, s.c_str(), s.size() + 1); }
inline void putWord(uint32_t address, uint32_t v) { putBytes(address, &v, 4); }
inline uint32_t word(uint32_t address)
{
    uint32_t v = 0;
    memCopyOut(&v, address, 4);
    return v;
}
inline std::string guestString(uint32_t address) { return reinterpret_cast<const char*>(memPointer(address)); }

// A backend whose blocks are guest routines that return at once: it logs
// the address each routine starts at (and s0 there), runs the test's action
// if there is one (which must set pc itself), else returns through ra.
class RoutineBackend {
public:
    RoutineBackend() : saved_(currentBackend)
    {
        runs().clear();
        s0s().clear();
        action() = nullptr;
        currentBackend = &backend_;
    }
    ~RoutineBackend()
    {
        currentBackend = saved_;
        action() = nullptr;
    }
    RoutineBackend(const RoutineBackend&) = delete;
    RoutineBackend& operator=(const RoutineBackend&) = delete;

    static std::vector<uint32_t>& runs()
    {
        static std::vector<uint32_t> v;
        return v;
    }
    static std::vector<uint32_t>& s0s()
    {
        static std::vector<uint32_t> v;
        return v;
    }
    static std::function<void()>& action()
    {
        static std::function<void()> f;
        return f;
    }

private:
    static int init() { return 0; }
    static void nothing() {}
    static void invalidate(uint32_t, uint32_t) {}
    static void runBlock()
    {
        runs().push_back(cpuState.pc);
        s0s().push_back(cpuState.gpr[S0]);
        if (action()) action()();
        else cpuState.pc = cpuState.gpr[RA];
    }
    static constexpr CpuBackend backend_ = {init, nothing, nothing, runBlock, invalidate, nothing};
    const CpuBackend* saved_;
};

inline MachineConfig consoleMachine()
{
    MachineConfig c;
    c.console = true;
    return c;
}

class HleTest : public ::testing::Test {
protected:
    // Console text printed since the test began.
    std::string console() const { return machine_.consoleText().substr(consoleStart_); }
    void SetUp() override { consoleStart_ = machine_.consoleText().size(); }

    TestMachine machine_{consoleMachine()};
    size_t consoleStart_ = 0;
};
