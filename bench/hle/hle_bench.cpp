// Built-in BIOS calls per second, entered through the A0 hook as guest code
// enters them (t1 = call number, arguments in a0-a3), without a console:
// strlen of 32 bytes, memcpy of 256 bytes, printf("%d %s\n") and an event
// test, each measured on its own.
//
//   kivo-bench-hle [calls per case]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus/memory.h"
#include "core/cpu.h"
#include "hlebios/hle.h"
#include "machine.h"

namespace {

struct Case {
    const char* name;
    uint32_t hook;   // 1 = A0, 2 = B0
    uint32_t call;
    uint32_t a0, a1, a2;
};

constexpr uint32_t kText = 0x80100000, kCopy = 0x80110000, kFormat = 0x80120000;

double callsPerSecond(const Case& c, long calls)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (long i = 0; i < calls; i++) {
        cpuState.gpr[A0] = c.a0;
        cpuState.gpr[A1] = c.a1;
        cpuState.gpr[A2] = c.a2;
        cpuState.gpr[T1] = c.call;
        cpuState.gpr[RA] = 0x80010000;
        cpuState.gpr[SP] = 0x801FFF00;
        hleHooks[c.hook]();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return double(calls) / seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    const long calls = argc > 1 ? std::atol(argv[1]) : 2'000'000;
    TestMachine machine;
    if (!machine.ok()) {
        std::fprintf(stderr, "the machine did not start\n");
        return 1;
    }
    const char text[] = "0123456789abcdef0123456789abcdef";
    memCopyIn(kText, text, sizeof text);
    memCopyIn(kFormat, "%d %s\n", 7);
    const Case cases[] = {
        {"strlen (32 bytes)", 1, 0x1B, kText, 0, 0},
        {"memcpy (256 bytes)", 1, 0x2A, kCopy, kText, 256},
        {"printf (\"%d %s\\n\")", 1, 0x3F, kFormat, 12345, kText},
        {"TestEvent", 2, 0x0B, 0x0143, 0, 0},
    };
    for (const Case& c : cases)
        std::printf("%-22s %.2f million calls per second\n", c.name, callsPerSecond(c, calls) / 1e6);
    return 0;
}
