// Random programs on random processor states, with the built-in BIOS and with
// a BIOS image: every run must end within its cycle budget, and nothing may
// crash or touch host memory outside the guest buffers (the sanitizers of the
// test build watch every access).
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "bus/memory.h"
#include "core/cpu.h"
#include "machine.h"
#include "mips_words.h"

namespace {

using namespace mips;

constexpr uint32_t kPrograms = 1000;
constexpr uint32_t kBudget = 20000;
// Stops are seen after taken branches and on unmapped fetches, so a run may
// overshoot by the longest straight run of mapped words: the 8 MB of RAM
// mirrors, plus a branch's delay slot and target.
constexpr uint32_t kSlack = 0x800000 / 4 + 4;

class Generator {
public:
    explicit Generator(uint32_t seed) : rng_(seed) {}

    uint32_t any() { return uint32_t(rng_()); }
    uint32_t below(uint32_t n) { return any() % n; }
    bool chance(uint32_t percent) { return below(100) < percent; }

    // Mostly a few registers, so that instructions read what others wrote
    // and loads meet the instructions at their branch targets.
    uint32_t reg() { return chance(80) ? 8 + below(4) : below(32); }

    // A word that is often a branch, a load or a transfer; otherwise anything.
    uint32_t word()
    {
        switch (below(8)) {
        case 0: return beq(reg(), reg(), int32_t(below(16)) - 8);
        case 1: return bne(reg(), reg(), int32_t(below(16)) - 8);
        case 2: return immediate(0x20 + below(7), reg(), reg(), int32_t(below(64)) - 32);   // loads
        case 3: return addu(reg(), reg(), reg());
        case 4: return chance(50) ? jr(reg()) : special(0x09, reg(), 0, reg());             // JR, JALR
        case 5: return 0x40000000 | below(8) << 21 | reg() << 16 | below(32) << 11 | (chance(10) ? 0x02000010 : 0);
        case 6: return 0x48000000 | below(8) << 21 | reg() << 16 | below(32) << 11 | below(64);   // COP2
        default: return any();
        }
    }

    // Where a run starts: RAM, an unmapped or unaligned address, the BIOS,
    // the scratchpad and I/O page.
    uint32_t pc()
    {
        switch (below(6)) {
        case 0: return 0x80000000 | (any() & 0x1FFFFC);
        case 1: return any();
        case 2: return 0x80000000 | (any() & 0x1FFFFF);
        case 3: return 0xBFC00000 | (any() & 0x7FFFC);
        case 4: return 0x1F800000 | (any() & 0xFFFC);
        default: return 0xFFFF0000 | (any() & 0xFFFF);
        }
    }

    // A register value: small, an address in a mapped area, or anything.
    uint32_t value()
    {
        switch (below(4)) {
        case 0: return below(16);
        case 1: return 0x80000000 | (any() & 0x1FFFFF);
        case 2: return 0x1F801000 | (any() & 0xFFF);
        default: return any();
        }
    }

private:
    std::mt19937 rng_;
};

void randomState(Generator& g)
{
    for (uint32_t& r : cpuState.gpr) r = g.value();
    cpuState.lo = g.any();
    cpuState.hi = g.any();
    cpuState.cp0[CP0_STATUS] = g.any();
    cpuState.cp0[CP0_CAUSE] = g.any();
    cpuState.cp0[CP0_EXCEPTPC] = g.pc();
    for (uint32_t& r : cpuState.gteData) r = g.any();
    for (uint32_t& r : cpuState.gteControl) r = g.any();
    cpuState.pc = g.pc();
    cpuState.code = g.any();
}

// Random code around the start and in a few other places it may reach.
void randomCode(Generator& g)
{
    std::array<uint32_t, 4> areas = {cpuState.pc, 0x80000000 | (g.any() & 0x1FFFFF), cpuState.gpr[8], 0x80000080};
    for (uint32_t start : areas) {
        start = (start & ~3u) - 0x400;
        for (uint32_t i = 0; i < 0x800; i += 4) {
            uint8_t* p = memPointer(start + i);
            if (p && memSpan(start + i) >= 4 && p >= ram && p < ram + RAM_SIZE) memStore32(p, g.word());
        }
    }
}

void runPrograms(const MachineConfig& config, uint32_t seed)
{
    TestMachine machine(config);
    ASSERT_TRUE(machine.ok());
    Generator g(seed);
    for (uint32_t n = 0; n < kPrograms; n++) {
        SCOPED_TRACE("program " + std::to_string(n));
        machine.reset();
        randomState(g);
        randomCode(g);
        const uint32_t start = cpuState.cycle;
        if (g.chance(50)) {
            machine.runCycles(kBudget);
        } else {
            cpuClearStop();
            cpuStopAfter(kBudget);
            for (int i = 0; i < 200 && !cpuShouldStop(); i++) currentBackend->runBlock();
            cpuClearStop();
        }
        ASSERT_LE(cpuState.cycle - start, kBudget + kSlack);
    }
}

TEST(InterpreterFuzz, RandomProgramsWithTheBuiltInBios) { runPrograms({}, 1); }

TEST(InterpreterFuzz, RandomProgramsWithABiosImage)
{
    MachineConfig config;
    config.bios = KIVO_GUEST_DIR "/testrom.rom";
    config.console = true;   // the console hooks run too
    runPrograms(config, 2);
}

}  // namespace
