// The recompiler against the interpreter on the whole machine (the demo and
// a busy-polling program, headless, no frame limit), the cost of compiling
// (blocks per second, host code bytes per guest instruction), and the long
// differential run against the interpreter.
//
//   kivo-bench-recompiler [programs]   (differential programs, default 1000000)
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/cpu.h"
#include "machine.h"
#include "rec_differential.h"
#include "recompiler/rec_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// An NTSC frame's CPU cycles (33.8688 MHz at 60 frames a second).
constexpr uint32_t kFrameCycles = 564480;

MachineConfig withPlugins(int cpu)
{
    MachineConfig config;
    config.plugins = true;
    config.adjust = [cpu](EmuConfig& c) { c.Cpu = cpu; };
    return config;
}

// Emulated frames per second of the demo: the best of three stretches of
// frames after start-up.
double demoFrames(int cpu, int frames)
{
    TestMachine machine(withPlugins(cpu));
    if (!machine.ok() || !machine.loadExe("demo")) return 0;
    machine.runCycles(10 * kFrameCycles);
    double best = 0;
    for (int stretch = 0; stretch < 3; ++stretch) {
        const uint32_t first = cpuState.cycle;
        const auto start = Clock::now();
        machine.runCycles(uint32_t(frames) * kFrameCycles);
        const double rate = double(cpuState.cycle - first) / kFrameCycles / seconds(start);
        if (rate > best) best = rate;
    }
    return best;
}

// Seconds the busy-polling program takes to wait out its frames.
double pollSeconds(int cpu)
{
    TestMachine machine(withPlugins(cpu));
    if (!machine.ok() || !machine.loadExe("recpoll")) return 0;
    const auto start = Clock::now();
    machine.runUntilDone(4'000'000'000u);
    const double s = seconds(start);
    return machine.result().done && machine.result().failures == 0 ? s : 0;
}

// Compiles a block at every word of cpubench's code (as jumps into the
// middle of blocks would), flushing and starting again, for a second.
void compileCost()
{
    MachineConfig config;
    config.adjust = [](EmuConfig& c) { c.Cpu = 0; };
    TestMachine machine(config);
    if (!machine.ok() || !machine.loadExe("cpubench")) {
        std::printf("  cpubench could not be loaded\n");
        return;
    }
    // What running the program compiles.
    const RecStatistics start0 = recStatistics;
    machine.runUntilDone(4'000'000'000u);
    const double runWords = double(recStatistics.instructions - start0.instructions);
    std::printf("  cpubench run: %llu blocks, %.1f host bytes per guest instruction\n",
                static_cast<unsigned long long>(recStatistics.blocks - start0.blocks),
                double(recStatistics.bytes - start0.bytes) / runWords);
    machine.loadExe("cpubench");
    const RecStatistics before = recStatistics;
    const auto start = Clock::now();
    while (seconds(start) < 1.0) {
        currentBackend->reset();
        for (uint32_t pc = 0x80010000; pc < 0x80012000; pc += 4) recCompileAt(pc);
    }
    const double s = seconds(start);
    const double blocks = double(recStatistics.blocks - before.blocks);
    const double words = double(recStatistics.instructions - before.instructions);
    const double bytes = double(recStatistics.bytes - before.bytes);
    std::printf("  compilation: %.0f blocks per second, %.0f guest instructions per second\n", blocks / s, words / s);
    std::printf("  every start in cpubench's code: %.1f host bytes per guest instruction, %.0f bytes per block\n",
                bytes / words, bytes / blocks);
}

void compare(const char* what, double interpreter, double recompiler, const char* unit)
{
    if (interpreter == 0 || recompiler == 0) {
        std::printf("  %s: could not be run\n", what);
        return;
    }
    std::printf("  %s: interpreter %.1f %s, recompiler %.1f %s: %.2f times\n", what, interpreter, unit, recompiler,
                unit, recompiler / interpreter);
}

}  // namespace

int main(int argc, char** argv)
{
    const uint32_t programs = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 1'000'000;
    std::printf("Whole machine, headless, no frame limit\n");
    compare("demo", demoFrames(1, 300), demoFrames(0, 300), "frames/s");
    const double pollInterpreter = pollSeconds(1), pollRecompiler = pollSeconds(0);
    compare("busy-polling program, 600 frames", pollInterpreter ? 600 / pollInterpreter : 0,
            pollRecompiler ? 600 / pollRecompiler : 0, "frames/s");
    std::printf("Compilation\n");
    compileCost();
    std::printf("Differential run against the interpreter\n");
    const auto start = Clock::now();
    uint32_t done = 0, unfinished = 0;
    // One seed in four by the run operation, so that blocks go on into
    // each other and the final loops poll and spin in linked code.
    for (uint32_t seed = 1000; done < programs; seed++) {
        const DifferentialMode mode = seed % 4 == 3 ? DifferentialMode::Linked : DifferentialMode::Blocks;
        const DifferentialResult r = differentialRun(seed, std::min<uint32_t>(10000, programs - done), mode);
        done += r.programs;
        unfinished += r.unfinished;
        if (!r.mismatch.empty()) {
            std::printf("  MISMATCH %s\n%s", r.mismatch.c_str(), r.listing.c_str());
            return 1;
        }
    }
    std::printf("  %u random programs identical on both backends (%u not compared), %.0f s\n", done, unfinished,
                seconds(start));
    return 0;
}
