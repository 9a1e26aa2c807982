// Guest instructions per second of both CPU backends on the cpubench
// program (integer loops, memory copies, function calls, divisions), run
// in-process with the built-in BIOS. Every instruction is one cycle, so
// cycles are instructions.
//
//   kivo-bench-cpu [runs]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/cpu.h"
#include "machine.h"

namespace {

// Best instructions per second over `runs` runs, or 0 when cpubench failed.
double measure(int cpu, int runs)
{
    MachineConfig config;
    config.adjust = [cpu](EmuConfig& c) { c.Cpu = cpu; };
    TestMachine machine(config);
    if (!machine.ok()) {
        std::fprintf(stderr, "the machine did not start\n");
        return 0;
    }
    double best = 0;
    for (int run = 1; run <= runs; run++) {
        if (!machine.loadExe("cpubench")) {
            std::fprintf(stderr, "cannot load %s\n", guestProgram("cpubench").c_str());
            return 0;
        }
        const uint32_t start = cpuState.cycle;
        const auto t0 = std::chrono::steady_clock::now();
        machine.runUntilDone(4'000'000'000u);
        const auto t1 = std::chrono::steady_clock::now();
        const GuestResult r = machine.result();
        if (!r.done || r.failures != 0) {
            std::fprintf(stderr, "cpubench did not pass:\n%s\n", r.log.c_str());
            return 0;
        }
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        const double instructions = double(cpuState.cycle - start);
        const double perSecond = instructions / seconds;
        if (perSecond > best) best = perSecond;
        std::printf("  run %d: %.0f instructions in %.3f s: %.1f million per second\n", run, instructions, seconds,
                    perSecond / 1e6);
        std::fflush(stdout);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    std::printf("interpreter:\n");
    const double interpreter = measure(1, runs);
    std::printf("recompiler:\n");
    const double recompiler = measure(0, runs);
    if (interpreter == 0 || recompiler == 0) return 1;
    std::printf("interpreter: %.1f million guest instructions per second (best of %d)\n", interpreter / 1e6, runs);
    std::printf("recompiler: %.1f million guest instructions per second (best of %d), %.2f times the interpreter\n",
                recompiler / 1e6, runs, recompiler / interpreter);
    return 0;
}
