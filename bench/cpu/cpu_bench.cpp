// Guest instructions per second of both CPU backends on the cpubench
// program (integer loops, memory copies, function calls, divisions), run
// in-process with the built-in BIOS, and the same C program as a mipsel
// Linux binary under qemu-mipsel (user-mode translation) for comparison.
// Every instruction is one cycle, so cycles are instructions.
//
//   kivo-bench-cpu [runs] [recompiler]   (the second word: that backend only)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cpu.h"
#include "machine.h"

namespace {

// Guest instructions of one cpubench run.
uint32_t instructionsPerRun = 0;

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
        instructionsPerRun = cpuState.cycle - start;
        const double instructions = double(instructionsPerRun);
        const double perSecond = instructions / seconds;
        if (perSecond > best) best = perSecond;
        std::printf("  run %d: %.0f instructions in %.3f s: %.1f million per second\n", run, instructions, seconds,
                    perSecond / 1e6);
        std::fflush(stdout);
    }
    return best;
}

// Seconds qemu-mipsel takes for the Linux build of cpubench (best of
// `runs`), or 0 when it cannot run it.
double qemuSeconds(int runs)
{
    const std::string command = std::string("qemu-mipsel ") + KIVO_CPUBENCH_LINUX;
    double best = 0;
    for (int run = 1; run <= runs; run++) {
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) return 0;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("  run %d: %.3f s\n", run, seconds);
        if (best == 0 || seconds < best) best = seconds;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    if (argc > 2) {
        const double only = measure(std::strcmp(argv[2], "recompiler") == 0 ? 0 : 1, runs);
        std::printf("%s: %.1f million guest instructions per second (best of %d)\n", argv[2], only / 1e6, runs);
        return only == 0;
    }
    std::printf("interpreter:\n");
    const double interpreter = measure(1, runs);
    std::printf("recompiler:\n");
    const double recompiler = measure(0, runs);
    if (interpreter == 0 || recompiler == 0) return 1;
    std::printf("interpreter: %.1f million guest instructions per second (best of %d)\n", interpreter / 1e6, runs);
    std::printf("recompiler: %.1f million guest instructions per second (best of %d), %.2f times the interpreter\n",
                recompiler / 1e6, runs, recompiler / interpreter);
    std::printf("qemu-mipsel, the same program as a Linux binary:\n");
    const double qemu = qemuSeconds(runs);
    if (qemu == 0) {
        std::printf("qemu-mipsel: could not run %s\n", KIVO_CPUBENCH_LINUX);
        return 0;
    }
    // Both run the same compiled workload; its instruction count is Kivo's.
    const double qemuRate = double(instructionsPerRun) / qemu;
    std::printf("qemu-mipsel: %.1f million guest instructions per second; recompiler / qemu-mipsel = %.2f\n",
                qemuRate / 1e6, recompiler / qemuRate);
    return 0;
}
