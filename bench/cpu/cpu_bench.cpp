// Guest instructions per second of the interpreter on the cpubench program
// (integer loops, memory copies, function calls), run in-process with the
// built-in BIOS. Every instruction is one cycle, so cycles are instructions.
//
//   kivo-bench-cpu [runs]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/cpu.h"
#include "machine.h"

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    TestMachine machine;
    if (!machine.ok()) {
        std::fprintf(stderr, "the machine did not start\n");
        return 1;
    }
    double best = 0;
    for (int run = 1; run <= runs; run++) {
        if (!machine.loadExe("cpubench")) {
            std::fprintf(stderr, "cannot load %s\n", guestProgram("cpubench").c_str());
            return 1;
        }
        const uint32_t start = cpuState.cycle;
        const auto t0 = std::chrono::steady_clock::now();
        machine.runUntilDone(4'000'000'000u);
        const auto t1 = std::chrono::steady_clock::now();
        const GuestResult r = machine.result();
        if (!r.done || r.failures != 0) {
            std::fprintf(stderr, "cpubench did not pass:\n%s\n", r.log.c_str());
            return 1;
        }
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        const double instructions = double(cpuState.cycle - start);
        const double perSecond = instructions / seconds;
        if (perSecond > best) best = perSecond;
        std::printf("run %d: %.0f instructions in %.3f s: %.1f million per second\n", run, instructions, seconds,
                    perSecond / 1e6);
        std::fflush(stdout);
    }
    std::printf("interpreter: %.1f million guest instructions per second (best of %d)\n", best / 1e6, runs);
    return 0;
}
