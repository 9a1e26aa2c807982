// A program that prints in a loop, run headless on the built-in BIOS with
// the bundled libraries and no console: how many times real speed it runs
// and how many lines a frame it prints.
//
//   kivo-bench-hle-print [frames]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "machine.h"

namespace {

constexpr double kCyclesPerSecond = 33868800.0;
constexpr uint32_t kCyclesPerFrame = 564480;   // NTSC, 60 frames a second

}  // namespace

int main(int argc, char** argv)
{
    const uint32_t frames = argc > 1 ? uint32_t(std::atol(argv[1])) : 600;
    MachineConfig config;
    config.plugins = true;
    TestMachine machine(config);
    if (!machine.ok() || !machine.loadExe("hle_print_loop")) {
        std::fprintf(stderr, "the machine did not start\n");
        return 1;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (uint32_t f = 0; f < frames; f++) machine.runCycles(kCyclesPerFrame);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double guestSeconds = double(frames) * kCyclesPerFrame / kCyclesPerSecond;
    std::printf("printing loop: %.1f times real speed, %.0f lines a frame (%u frames in %.2f s)\n",
                guestSeconds / seconds, 2.0 * machine.value(0) / frames, frames, seconds);
    return 0;
}
