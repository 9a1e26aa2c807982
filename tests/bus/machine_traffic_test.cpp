// The whole machine under random I/O traffic: the bundled libraries with a
// disc in the drive, RAM full of junk (so DMA lists, CD-ROM and MDEC streams
// and BIOS tables are junk too), and random accesses to every device's
// registers while the CPU runs. Nothing may fault; the machine still saves
// and loads its state, and after a reset it runs a program correctly.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bus/memory.h"
#include "core/cpu.h"
#include "machine.h"
#include "run_program.h"
#include "system/savestate.h"

namespace {

// Where the traffic goes, with the width of the block starting there.
struct Area {
    uint32_t base;
    uint32_t size;
};
constexpr std::array<Area, 10> kAreas = {{
    {0x1F801040, 0x20},    // serial port
    {0x1F801070, 0x08},    // interrupt status and mask
    {0x1F801080, 0x80},    // DMA channels, DPCR, DICR
    {0x1F801100, 0x30},    // root counters
    {0x1F801800, 0x04},    // CD-ROM ports
    {0x1F801810, 0x08},    // GPU
    {0x1F801820, 0x08},    // MDEC
    {0x1F801C00, 0x400},   // SPU
    {0x1F801000, 0x2000},  // anything on the I/O page and beyond
    {0x1F800000, 0x400},   // scratchpad
}};

std::string buildDisc(const std::string& dir)
{
    namespace fs = std::filesystem;
    fs::create_directories(dir + "/tree");
    std::ofstream file(dir + "/tree/DATA.BIN", std::ios::binary);
    for (uint32_t i = 0; i < 300 * 1024; i++) file.put(char(i * 31 + (i >> 11)));
    file.close();
    const std::string cue = dir + "/disc.cue";
    EXPECT_EQ(runProgram({std::string(KIVO_BUILD_DIR) + "/tools/kivo-mkdisc", "-o", cue, dir + "/tree"}), 0);
    return cue;
}

// One access of random width at a random place of an area.
void access(std::mt19937& rng)
{
    const Area& area = kAreas[rng() % kAreas.size()];
    const uint32_t address = area.base + rng() % area.size;
    const uint32_t value = rng() % 4 == 0 ? 0x01000000u | (rng() & 0x700) | (rng() & 3) : rng();
    switch (rng() % 6) {
    case 0: memWrite8(address, uint8_t(value)); break;
    case 1: memWrite16(address & ~1u, uint16_t(value)); break;
    case 2: memWrite32(address & ~3u, value); break;
    case 3: memRead8(address); break;
    case 4: memRead16(address & ~1u); break;
    default: memRead32(address & ~3u); break;
    }
}

// An endless loop for the CPU between bursts of traffic; the traffic may
// overwrite it, and then the CPU runs whatever is there.
void startLoop(std::mt19937& rng)
{
    memWrite32(0x80010000, 0x1000FFFF);   // b .
    memWrite32(0x80010004, 0);
    cpuState.pc = 0x80010000;
    cpuState.cp0[CP0_STATUS] = rng() % 2 ? 0x401 : 0;   // the interrupt work runs in half of the seeds
}

TEST(MachineTraffic, RandomRegisterTrafficWithEveryDeviceBusy)
{
    const std::string dir = testTempDir("machine-traffic");
    MachineConfig config;
    config.plugins = true;
    config.cdImage = buildDisc(dir);
    TestMachine machine(config);
    ASSERT_TRUE(machine.ok());

    for (uint32_t seed = 1; seed <= 8; seed++) {
        SCOPED_TRACE(seed);
        machine.reset();
        std::mt19937 rng(seed);
        for (uint32_t i = 0; i < RAM_SIZE; i += 4) memWrite32(0x80000000 + i, rng());
        startLoop(rng);
        for (int burst = 0; burst < 1500; burst++) {
            if (burst % 64 == 0) memWrite32(0x1F8010F0, 0x0FFFFFFF);   // every DMA channel enabled
            for (int n = rng() % 32; n > 0; n--) access(rng);
            const uint32_t before = cpuState.cycle;
            machine.runCycles(1 + rng() % 40000);
            EXPECT_NE(cpuState.cycle, before);
        }
        const std::string state = dir + "/traffic.gz";
        ASSERT_EQ(stateSave(state.c_str()), 0);
        ASSERT_EQ(stateLoad(state.c_str()), 0);
        machine.runCycles(100000);
    }

    ASSERT_TRUE(machine.loadExe("cpu_alu"));
    EXPECT_TRUE(machine.runUntilDone());
    EXPECT_GUEST_PASSED(machine);
}

}  // namespace
