// Runs guest programs in-process for tests and benchmarks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/emu_config.h"
#include "guest_result.h"

// The Cpu setting a machine starts with: 0 (the recompiler) when the
// environment's KIVO_TEST_CPU is "0", as for the "rec." copies of the guest
// tests, else 1 (the interpreter).
int testBackend();

// Path of a guest program built by kivo_guest_program.
std::string guestProgram(const char* name);
// A fresh, empty directory for one test's files.
std::string testTempDir(const char* name);

struct MachineConfig {
    std::string bios;            // empty: the built-in BIOS
    bool plugins = false;        // load and open the bundled libraries, headless
    std::string pluginDir = KIVO_PLUGIN_DIR;
    std::string gpu = "libkivo_gpu.so";
    std::string spu = "libkivo_spu.so";
    std::string cdr = "libkivo_cdr.so";
    std::string pad1 = "libkivo_pad.so";
    std::string pad2 = "libkivo_pad.so";
    std::string cdImage;         // disc image handed to the CD-ROM library
    std::string dataDir;         // empty: a fresh temporary directory
    bool console = false;        // capture console output (see consoleText)
    std::function<void(EmuConfig&)> adjust;   // last changes to the settings
};

// One machine per process at a time: the core's state is global.
class TestMachine {
public:
    explicit TestMachine(const MachineConfig& config = {});
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    // Whether start-up (memory, libraries) succeeded.
    bool ok() const { return ok_; }
    // cpuReset, as before every run.
    void reset();
    // Resets and loads a PS-X EXE (a name from guestProgram or a path).
    bool loadExe(const std::string& path);
    // Runs until the guest's result block says done or maxCycles pass.
    bool runUntilDone(uint32_t maxCycles = 400'000'000);
    // Runs exactly the given number of cycles (to the next block end).
    void runCycles(uint32_t cycles);
    GuestResult result() const;
    // Word i of the result block's free value area.
    uint32_t value(uint32_t i) const;
    // Everything consolePrintf printed since start-up.
    const std::string& consoleText() const;

private:
    bool ok_ = false;
    bool pluginsLoaded_ = false;
    std::string dataDir_;
};

// gtest helper: passes when the guest finished with no failed check and
// exit code 0; the message carries the guest's log.
#define EXPECT_GUEST_PASSED(machine)                                                        \
    do {                                                                                    \
        const GuestResult r_ = (machine).result();                                          \
        EXPECT_TRUE(r_.done) << "guest did not finish; log:\n" << r_.log;                   \
        EXPECT_EQ(r_.failures, 0u) << r_.failures << " of " << r_.checks << " checks failed:\n" \
                                   << r_.log;                                               \
        EXPECT_EQ(r_.exitCode, 0u) << r_.log;                                               \
        EXPECT_GT(r_.checks, 0u) << "the guest made no checks";                             \
    } while (0)
