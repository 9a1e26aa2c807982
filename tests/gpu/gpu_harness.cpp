/*
 * Loads the built GPU library once per process, resolves its exports into one table, and gives the
 * tests helpers that turn coordinates and pixels into GP0 words and back. The tests in a program
 * share that one library and its GPU, so SetUp and TearDown bracket each test with GPUinit and
 * GPUshutdown. VRAM transfers pack two 16-bit pixels into a word, the first in the low half.
 */
#include "gpu_harness.h"

#include <dlfcn.h>

#include <cstdio>
#include <memory>

namespace {

template <typename Fn>
void bind(void* handle, Fn& fn, const char* name)
{
    // A name that is not found leaves the pointer null and only prints a line, so loading goes on
    // and a call through that entry would crash.
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!fn) std::fprintf(stderr, "libkivo_gpu.so has no %s\n", name);
}

}  // namespace

const GpuExports& gpuLibrary()
{
    // The lambda runs on the first call only, and the handle is never closed, so the pointers stay
    // valid until the process ends.
    static const GpuExports exports = [] {
        GpuExports e{};
        const std::string path = std::string(KIVO_PLUGIN_DIR) + "/libkivo_gpu.so";
        // RTLD_NOW makes an unresolved function fail here, with a message, instead of in the
        // middle of a test.
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
            std::abort();
        }
// One token serves as both member and symbol name, so a field of the table must be spelled exactly
// like its export.
#define BIND(name) bind(h, e.name, #name)
        BIND(PSEgetLibType);
        BIND(PSEgetLibName);
        BIND(PSEgetLibVersion);
        BIND(GPUinit);
        BIND(GPUshutdown);
        BIND(GPUopen);
        BIND(GPUclose);
        BIND(GPUreadData);
        BIND(GPUreadDataMem);
        BIND(GPUreadStatus);
        BIND(GPUwriteData);
        BIND(GPUwriteDataMem);
        BIND(GPUwriteStatus);
        BIND(GPUdmaChain);
        BIND(GPUupdateLace);
        BIND(GPUkeypressed);
        BIND(GPUdisplayText);
        BIND(GPUmakeSnapshot);
        BIND(GPUfreeze);
        BIND(GPUgetScreenPic);
        BIND(GPUshowScreenPic);
        BIND(GPUclearDynarec);
        BIND(GPUconfigure);
        BIND(GPUtest);
        BIND(GPUabout);
        BIND(GPUsetframelimit);
        BIND(GPUwriteScreenshot);
        BIND(GPUwriteVram);
        BIND(GPUsetCycleCounter);
        BIND(GPUdmaProgress);
#undef BIND
        return e;
    }();
    return exports;
}

void GpuTest::SetUp()
{
    ASSERT_EQ(lib().GPUinit(), 0);
    // The reset also zeroes the drawing area, so the area must be set after it.
    gp1(0x00000000);
    area(0, 0, 1023, 511);
    offset(0, 0);
}

void GpuTest::TearDown() { lib().GPUshutdown(); }

void GpuTest::gp0(std::initializer_list<uint32_t> words)
{
    for (uint32_t w : words) lib().GPUwriteData(w);
}

void GpuTest::gp0(const std::vector<uint32_t>& words)
{
    for (uint32_t w : words) lib().GPUwriteData(w);
}

void GpuTest::area(int x1, int y1, int x2, int y2)
{
    gp0({0xE3000000u | static_cast<uint32_t>(y1) << 10 | static_cast<uint32_t>(x1),
         0xE4000000u | static_cast<uint32_t>(y2) << 10 | static_cast<uint32_t>(x2)});
}

void GpuTest::offset(int x, int y)
{
    // Each offset is an 11-bit two's complement field: -1 becomes 0x7FF.
    gp0({0xE5000000u | (static_cast<uint32_t>(y) & 0x7FF) << 11 | (static_cast<uint32_t>(x) & 0x7FF)});
}

std::vector<uint16_t> GpuTest::readVram(uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    gp0({0xC0000000, y << 16 | x, h << 16 | w});
    // Rounds up, since an odd pixel count still takes a whole last word: 3 x 1 pixels need 2
    // words.
    std::vector<uint32_t> words((w * h + 1) / 2);
    lib().GPUreadDataMem(words.data(), static_cast<int32_t>(words.size()));
    std::vector<uint16_t> pixels(w * h);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(words[i / 2] >> (16 * (i & 1)));
    return pixels;
}

void GpuTest::writeVram(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const std::vector<uint16_t>& pixels)
{
    gp0({0xA0000000, y << 16 | x, h << 16 | w});
    std::vector<uint32_t> words((w * h + 1) / 2, 0);
    // The pixel vector must hold at least w * h entries. With an odd count the last upper half
    // stays 0.
    for (size_t i = 0; i < w * h; ++i) words[i / 2] |= static_cast<uint32_t>(pixels[i]) << (16 * (i & 1));
    lib().GPUwriteDataMem(words.data(), static_cast<int32_t>(words.size()));
}

void GpuTest::fillVram(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint16_t value)
{
    writeVram(x, y, w, h, std::vector<uint16_t>(w * h, value));
}

std::vector<uint16_t> GpuTest::vram()
{
    auto record = std::make_unique<GpuFreeze>();
    record->version = 1;
    EXPECT_EQ(lib().GPUfreeze(GPU_FREEZE_SAVE, record.get()), 1);
    return std::vector<uint16_t>(record->vram, record->vram + 512 * 1024);
}

std::vector<std::pair<int, int>> GpuTest::changed(const std::vector<uint16_t>& before,
                                                  const std::vector<uint16_t>& after)
{
    std::vector<std::pair<int, int>> points;
    // Index 2051 is the point (3, 2).
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
        if (before[i] != after[i]) points.emplace_back(static_cast<int>(i % 1024), static_cast<int>(i / 1024));
    return points;
}
