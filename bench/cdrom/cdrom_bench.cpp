// Speed of the CD-ROM path: XA sectors decoded per second, and sectors per
// second that the image library serves from raw sectors and from 2048-byte
// blocks whose raw sectors it synthesises (with EDC and ECC). A drive at double
// speed needs 150 sectors a second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cdr_fixture.h"
#include "devices/xa.h"
#include "image_builder.h"
#include "machine.h"
#include "xa_encoder.h"

namespace {

void xaDecode(benchmark::State& state)
{
    const XaFormat format{state.range(0) != 0, 4, 37800};
    XaEncoder encoder(format);
    std::vector<int16_t> wave(size_t(encoder.valuesPerSector()));
    for (size_t i = 0; i < wave.size(); i++) wave[i] = int16_t(8000 * std::sin(double(i) / 13.0));
    const std::vector<uint8_t> sector = encoder.encode(wave.data(), 1, 1);
    auto decoder = std::make_unique<XaDecoder>();
    xaDecodeAudioSector(decoder.get(), sector.data(), 1);
    for (auto _ : state) {
        xaDecodeAudioSector(decoder.get(), sector.data(), 0);
        benchmark::DoNotOptimize(decoder->pcm[100]);
    }
    state.counters["sectors/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(xaDecode)->Arg(0)->Arg(1)->ArgNames({"stereo"})->Unit(benchmark::kMicrosecond);

// Reads 1000 consecutive sectors per iteration; range 0: raw sectors, 1:
// 2048-byte blocks whose raw sectors are synthesised.
void libraryRead(benchmark::State& state)
{
    constexpr uint32_t SECTORS = 1000;
    const bool cooked = state.range(0) != 0;
    const std::string dir = testTempDir(cooked ? "bench-cooked" : "bench-raw");
    writeFiles(dir, {{"disc.bin", 1, {{SECTORS, cooked ? Stored::Cooked : Stored::Mode2Raw}}}});
    writeText(dir + "/disc.cue", std::string("FILE \"disc.bin\" BINARY\n  TRACK 01 ") + (cooked ? "MODE1/2048" : "MODE2/2352") +
                                     "\n    INDEX 01 00:00:00\n");
    if (openImage(dir + "/disc.cue") != 0) {
        state.SkipWithError("the image does not open");
        return;
    }
    for (auto _ : state) {
        for (uint32_t s = 0; s < SECTORS; s++) benchmark::DoNotOptimize(readView(int32_t(150 + s)).data());
    }
    cdr().CDRclose();
    state.counters["sectors/s"] = benchmark::Counter(SECTORS, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(libraryRead)->Arg(0)->Arg(1)->ArgNames({"cooked"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
