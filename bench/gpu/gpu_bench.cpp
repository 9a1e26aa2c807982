// GPU benchmarks: rasteriser throughput on primitives of typical game
// sizes, full-screen fills, and the whole machine running the demo
// headless without a frame limit (frames per second, and the peak resident
// memory of a headless kivo-play run).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "gpu.h"
#include "machine.h"
#include "plugins/plugins.h"

namespace {

using Clock = std::chrono::steady_clock;
using kivo::gpu::Gpu;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Runs of work (each doing `units` of something) per second: the best of
// five trials of a fifth of a second, so that other load on the machine
// counts as little as possible.
double bestRate(const std::function<void()>& work, double units)
{
    double best = 0;
    for (int trial = 0; trial < 5; ++trial) {
        const auto start = Clock::now();
        int rounds = 0;
        while (seconds(start) < 0.2) {
            work();
            ++rounds;
        }
        best = std::max(best, units * rounds / seconds(start));
    }
    return best;
}

uint32_t vertex(int x, int y) { return static_cast<uint32_t>(y & 0xFFFF) << 16 | static_cast<uint32_t>(x & 0xFFFF); }

// A GPU drawing into a 320 x 240 area, with textures and CLUTs in place.
void prepare(Gpu& gpu)
{
    gpu.powerOn();
    gpu.writeStatus(0x00000000);
    for (uint32_t w : {0xE1000200u, 0xE3000000u, 0xE403BD3Fu, 0xE5000000u}) gpu.writeData(w);
    std::mt19937 rng(1);
    // Texture pages at x 512 (15-bit), 640 (8-bit) and 768 (4-bit), CLUT at y 500.
    gpu.writeData(0xA0000000);
    gpu.writeData(0x00000200);
    gpu.writeData(0x01000200);   // 512 x 256
    for (int i = 0; i < 512 * 256 / 2; ++i) gpu.writeData(rng() | 0x00010001);
    gpu.writeData(0xA0000000);
    gpu.writeData(0x01F40000);
    gpu.writeData(0x00010100);
    for (int i = 0; i < 128; ++i) gpu.writeData(rng() | 0x00010001);
}

struct Shape {
    const char* name;
    uint32_t command;   // polygon command byte
    uint32_t page;      // texture page attribute (textured only)
    int size;           // right-angle triangles of size x size
};

// Draws triangles of one kind spread over the area; returns pixels per second.
void triangles(Gpu& gpu, const Shape& s)
{
    prepare(gpu);
    const bool textured = s.command & 0x04, gouraud = s.command & 0x10;
    std::mt19937 rng(7);
    std::vector<uint32_t> words;
    const int count = 20000;
    for (int i = 0; i < count; ++i) {
        const int x = static_cast<int>(rng() % (320 - s.size)), y = static_cast<int>(rng() % (240 - s.size));
        const int corner[3][2] = {{x, y}, {x + s.size, y}, {x, y + s.size}};
        const int uv[3][2] = {{0, 0}, {s.size, 0}, {0, s.size}};
        for (int k = 0; k < 3; ++k) {
            const uint32_t colour = 0x406080 + static_cast<uint32_t>(k) * 0x101010;
            if (k == 0) words.push_back(s.command << 24 | colour);
            else if (gouraud) words.push_back(colour);
            words.push_back(vertex(corner[k][0], corner[k][1]));
            if (textured) {
                const uint32_t attribute = k == 0 ? (500u << 6) : k == 1 ? s.page : 0;
                words.push_back(attribute << 16 | static_cast<uint32_t>(uv[k][1]) << 8 | static_cast<uint32_t>(uv[k][0]));
            }
        }
    }
    const double tris = bestRate([&] { gpu.writeDataBlock(words.data(), words.size()); }, count);
    const double pixels = tris * s.size * (s.size + 1) / 2.0;
    std::printf("  %-38s %8.0f k triangles/s  %7.1f M pixels/s\n", s.name, tris / 1e3, pixels / 1e6);
}

void fills(Gpu& gpu)
{
    prepare(gpu);
    const double rate = bestRate(
        [&] {
            for (uint32_t i = 0; i < 100; ++i) {
                gpu.writeData(0x02000000 | i);
                gpu.writeData(0);
                gpu.writeData(0x00F00140);
            }
        },
        100);
    std::printf("  %-38s %8.0f fills/s       %7.1f M pixels/s\n", "full-screen fill 320 x 240", rate,
                rate * 320.0 * 240.0 / 1e6);
}

void sprites(Gpu& gpu)
{
    prepare(gpu);
    std::vector<uint32_t> words;
    std::mt19937 rng(3);
    gpu.writeData(0xE100020C);   // 4-bit page at x 768
    for (int i = 0; i < 20000; ++i) {
        words.push_back(0x7C808080);
        words.push_back(vertex(static_cast<int>(rng() % 304), static_cast<int>(rng() % 224)));
        words.push_back(500u << 22 | (rng() & 0xFFFF));
    }
    const double rate = bestRate([&] { gpu.writeDataBlock(words.data(), words.size()); }, 20000);
    std::printf("  %-38s %8.0f k sprites/s    %7.1f M pixels/s\n", "16 x 16 sprite, 4-bit CLUT", rate / 1e3,
                rate * 256 / 1e6);
}

// The whole machine: the demo, headless, no frame limit. The calls into
// the GPU and SPU libraries that do their work are timed, so that what
// each costs per frame shows beside the frame rate.
uint64_t laces = 0;
GPUupdateLaceFn presentFrame = nullptr;
void PLUGIN_CALL countFrame()
{
    ++laces;
    presentFrame();
}

// Time spent inside the wrapped library calls.
double gpuSeconds = 0, spuSeconds = 0;

template <auto Slot, double* Total>
struct Timed;
template <typename Table, typename R, typename... A, R(PLUGIN_CALL* Table::*Slot)(A...), double* Total>
struct Timed<Slot, Total> {
    static inline R(PLUGIN_CALL* original)(A...) = nullptr;
    static R PLUGIN_CALL call(A... args)
    {
        const auto start = Clock::now();
        if constexpr (std::is_void_v<R>) {
            original(args...);
            *Total += seconds(start);
        } else {
            const R result = original(args...);
            *Total += seconds(start);
            return result;
        }
    }
    static void wrap(Table& table)
    {
        original = table.*Slot;
        if (original) table.*Slot = &call;
    }
    static void unwrap(Table& table)
    {
        if (original) table.*Slot = original;
    }
};

using TimedWriteData = Timed<&GpuLibrary::GPUwriteData, &gpuSeconds>;
using TimedWriteDataMem = Timed<&GpuLibrary::GPUwriteDataMem, &gpuSeconds>;
using TimedDmaChain = Timed<&GpuLibrary::GPUdmaChain, &gpuSeconds>;
using TimedDmaProgress = Timed<&GpuLibrary::GPUdmaProgress, &gpuSeconds>;
using TimedSpuAsync = Timed<&SpuLibrary::SPUasync, &spuSeconds>;

void demoFrameRate(int frames)
{
    MachineConfig config;
    config.plugins = true;
    TestMachine machine(config);
    if (!machine.ok() || !machine.loadExe("demo")) {
        std::printf("  the demo could not be started\n");
        return;
    }
    presentFrame = gpuLib.GPUupdateLace;
    gpuLib.GPUupdateLace = countFrame;
    // Start-up (textures, tables) outside the measurement; then the best
    // of five stretches of frames.
    while (laces < 10) machine.runCycles(100000);
    double best = 0;
    for (int stretch = 0; stretch < 5; ++stretch) {
        const uint64_t first = laces;
        const auto start = Clock::now();
        while (laces - first < static_cast<uint64_t>(frames)) machine.runCycles(100000);
        best = std::max(best, static_cast<double>(laces - first) / seconds(start));
    }
    std::printf("  demo, whole machine, headless           %8.0f frames/s (%.1f x real time at 60)\n", best, best / 60);
    // The libraries' share, timed call by call (the best stretch of five).
    TimedWriteData::wrap(gpuLib);
    TimedWriteDataMem::wrap(gpuLib);
    TimedDmaChain::wrap(gpuLib);
    TimedDmaProgress::wrap(gpuLib);
    TimedSpuAsync::wrap(spuLib);
    double gpuBest = 1e9, spuBest = 1e9;
    for (int stretch = 0; stretch < 5; ++stretch) {
        gpuSeconds = spuSeconds = 0;
        const uint64_t first = laces;
        while (laces - first < static_cast<uint64_t>(frames)) machine.runCycles(100000);
        gpuBest = std::min(gpuBest, gpuSeconds / frames);
        spuBest = std::min(spuBest, spuSeconds / frames);
    }
    TimedWriteData::unwrap(gpuLib);
    TimedWriteDataMem::unwrap(gpuLib);
    TimedDmaChain::unwrap(gpuLib);
    TimedDmaProgress::unwrap(gpuLib);
    TimedSpuAsync::unwrap(spuLib);
    gpuLib.GPUupdateLace = presentFrame;
    std::printf("  demo frame in the GPU library            %8.1f us (%.0f%% of a frame at the rate above)\n",
                gpuBest * 1e6, 100 * gpuBest * best);
    std::printf("  demo frame in the SPU library            %8.1f us (%.0f%% of a frame at the rate above)\n",
                spuBest * 1e6, 100 * spuBest * best);
}

// Peak resident memory of a headless kivo-play run of the demo.
void demoMemory(int frames)
{
    const std::string program = std::string(KIVO_BUILD_DIR) + "/kivo-play";
    const std::string exe = guestProgram("demo");
    const std::string dir = testTempDir("bench-demo");
    const std::string count = std::to_string(frames);
    const auto start = Clock::now();
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        std::freopen("/dev/null", "w", stdout);
        execl(program.c_str(), program.c_str(), "--headless", "--data-dir", dir.c_str(), "--frames", count.c_str(),
              "--exe", exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("  kivo-play --headless did not run\n");
        return;
    }
    std::printf("  kivo-play --headless, %d frames         %8.1f s, peak resident memory %.1f MB\n", frames,
                seconds(start), usage.ru_maxrss / 1024.0);
}

}  // namespace

int main()
{
    auto gpu = std::make_unique<Gpu>();
    std::printf("GPU rasteriser (one core)\n");
    const Shape shapes[] = {
        {"flat triangle 32 px", 0x20, 0, 32},
        {"gouraud triangle 32 px, dithered", 0x30, 0, 32},
        {"gouraud triangle 8 px, dithered", 0x30, 0, 8},
        {"textured 15-bit 32 px, modulated", 0x34, 0x108, 32},
        {"textured 8-bit CLUT 32 px", 0x34, 0x08A, 32},
        {"textured 4-bit CLUT 32 px", 0x34, 0x00C, 32},
        {"textured 4-bit 32 px, semi-transparent", 0x36, 0x02C, 32},
        {"textured 15-bit 64 px, raw", 0x25, 0x108, 64},
    };
    for (const Shape& s : shapes) triangles(*gpu, s);
    sprites(*gpu);
    fills(*gpu);
    std::printf("Whole machine\n");
    demoFrameRate(600);
    demoMemory(3000);
    return 0;
}
