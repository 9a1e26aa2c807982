// The SPU's cost at real-time speed: 24 voices (ADPCM with loops, envelopes,
// volume sweeps, pitch modulation and noise) plus reverb and XA input,
// driven through SPUasync in the steps the root counter uses; and the SPU
// as a program that never touches it leaves it (the bundled demo), where
// every voice is quiet, or as one that keeps it on with reverb but plays
// nothing. Reports the share of one core that one second of sound takes.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "adpcm_builder.h"
#include "spu_library.h"

namespace {

constexpr uint32_t TICKS_PER_SECOND = 44100;
constexpr uint32_t ASYNC_STEP = 0x6000 * 2;   // the root counter's call: 24576 cycles

spu_test::SpuLibrary& library()
{
    static spu_test::SpuLibrary lib;
    if (!lib.handle && !lib.load(std::string(KIVO_PLUGIN_DIR) + "/libkivo_spu.so")) std::abort();
    return lib;
}

void write(uint32_t r, uint16_t v) { library().SPUwriteRegister(0x1F801000 | r, v); }

// A large studio's reverb and half the main volume.
void setUpReverb()
{
    const uint16_t studioLarge[32] = {0x00E3, 0x00A9, 0x6F60, 0x4FA8, 0xBCE0, 0x4510, 0xBEF0, 0xA680,
                                      0x5680, 0x52C0, 0x0DFB, 0x0B58, 0x0D09, 0x0A3C, 0x0BD9, 0x0973,
                                      0x0B59, 0x08DA, 0x08D9, 0x05E9, 0x07EC, 0x04B0, 0x06EF, 0x03D2,
                                      0x05EA, 0x031D, 0x031C, 0x0238, 0x0154, 0x00AA, 0x8000, 0x8000};
    write(0xDA2, 0xF204);
    for (int i = 0; i < 32; ++i) write(0xDC0 + 2 * i, studioLarge[i]);
    write(0xD84, 0x3000);
    write(0xD86, 0x3000);
    write(0xD80, 0x3FFF);
    write(0xD82, 0x3FFF);
}

// One second of guest time in the root counter's steps.
void oneSecond()
{
    for (uint32_t units = 0; units < TICKS_PER_SECOND * 768; units += ASYNC_STEP) library().SPUasync(ASYNC_STEP);
}

// Time per second of sound, in percent of one core.
void reportCorePercent(benchmark::State& state)
{
    state.counters["core_percent"] =
        benchmark::Counter(0.01 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void setUpBusySpu()
{
    auto& lib = library();
    lib.SPUinit();
    lib.SPUopen(nullptr);
    // 64 blocks of random sound with a loop over the last 32.
    std::mt19937 rng(1);
    std::vector<spu_test::Block> blocks;
    for (int b = 0; b < 64; ++b) {
        spu_test::Block blk;
        for (auto& byte : blk) byte = static_cast<uint8_t>(rng());
        blk[0] = static_cast<uint8_t>((rng() % 5) << 4 | (rng() % 13));
        blk[1] = b == 32 ? 0x04 : b == 63 ? 0x03 : 0x00;
        blocks.push_back(blk);
    }
    const std::vector<uint16_t> data = spu_test::halfwords(blocks);
    write(0xDA6, 0x1000 >> 3);
    std::vector<uint16_t> copy = data;
    lib.SPUwriteDMAMem(copy.data(), static_cast<int32_t>(copy.size()));

    setUpReverb();
    write(0xDB0, 0x4000);
    write(0xDB2, 0x4000);
    for (uint32_t v = 0; v < 24; ++v) {
        const uint32_t base = 0xC00 + 16 * v;
        write(base + 0x0, v % 3 ? 0x2000 : 0xC000 | 0x20);   // some sweeping volumes
        write(base + 0x2, 0x2000);
        write(base + 0x4, static_cast<uint16_t>(0x0400 + v * 0x0180));
        write(base + 0x6, 0x1000 >> 3);
        write(base + 0x8, 0x3F8F);
        write(base + 0xA, 0x8A0A);
    }
    write(0xD90, 0xAAAA);   // pitch modulation on odd voices
    write(0xD94, 0x0101);   // two noise voices
    write(0xD98, 0xFFFF);   // reverb send on everything
    write(0xD9A, 0x00FF);
    write(0xDAA, 0xC0C5 | 10 << 10);
    write(0xD88, 0xFFFF);
    write(0xD8A, 0x00FF);
}

void BM_SpuOneSecond(benchmark::State& state)
{
    auto& lib = library();
    setUpBusySpu();
    auto xa = std::make_unique<XaDecoder>();
    xa->frequency = 37800;
    xa->stereo = 1;
    xa->samples = 2016;
    for (int i = 0; i < 4032; ++i) xa->pcm[i] = static_cast<int16_t>(i * 37);
    for (auto _ : state) {
        // One second of guest time, with the 13.3 XA sectors a second of double-speed stereo.
        uint32_t units = 0;
        int sector = 0;
        while (units < TICKS_PER_SECOND * 768) {
            lib.SPUasync(ASYNC_STEP);
            units += ASYNC_STEP;
            if (units / (TICKS_PER_SECOND * 768 / 13) > static_cast<uint32_t>(sector)) {
                lib.SPUplayADPCMchannel(xa.get());
                ++sector;
            }
        }
    }
    reportCorePercent(state);
    lib.SPUclose();
    lib.SPUshutdown();
}
BENCHMARK(BM_SpuOneSecond)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_SpuUntouchedOneSecond(benchmark::State& state)
{
    auto& lib = library();
    lib.SPUinit();
    lib.SPUopen(nullptr);
    for (auto _ : state) oneSecond();
    reportCorePercent(state);
    lib.SPUclose();
    lib.SPUshutdown();
}
BENCHMARK(BM_SpuUntouchedOneSecond)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A program that keeps the SPU on, reverb writing, with every voice keyed
// off (a silent menu): the reverb writes zeros over its silent area.
void BM_SpuSilentReverbOneSecond(benchmark::State& state)
{
    auto& lib = library();
    lib.SPUinit();
    lib.SPUopen(nullptr);
    setUpReverb();
    write(0xDAA, 0xC080);
    write(0xD8C, 0xFFFF);
    write(0xD8E, 0x00FF);
    for (auto _ : state) oneSecond();
    reportCorePercent(state);
    lib.SPUclose();
    lib.SPUshutdown();
}
BENCHMARK(BM_SpuSilentReverbOneSecond)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
