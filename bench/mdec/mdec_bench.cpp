// Decoding speed of the MDEC: one 320x240 video frame (300 macroblocks)
// decoded from guest RAM into guest RAM, in both output depths.
#include <benchmark/benchmark.h>

#include "bus/io.h"
#include "bus/memory.h"
#include "core/cpu.h"
#include "devices/mdec.h"
#include "machine.h"
#include "mdec_encoder.h"

namespace {

constexpr uint32_t kStream = 0x80100000;
constexpr uint32_t kTables = 0x80010000;
// The stream has 0x40000 bytes before it would run into the output. The larger output, 300 * 192
// words or 230400 bytes, ends at 0x80178400, inside the 2 MB of RAM.
constexpr uint32_t kOutput = 0x80140000;
constexpr uint32_t kMacroblocks = 300;

void decodeFrame(benchmark::State& state)
{
    const bool rgb15 = state.range(0) != 0;
    TestMachine machine;
    const auto tables = mdecTestQuantTables();
    const auto stream = mdecEncode(mdecTestPicture(), 1);
    for (size_t i = 0; i < tables.size(); i++) memWrite8(kTables + uint32_t(i), tables[i]);
    for (size_t i = 0; i < stream.size(); i++) memWrite16(kStream + uint32_t(2 * i), stream[i]);
    mdecWriteCommand(0x40000001);
    // One block of 0x20 words carries 128 table bytes. This runs once, before timing starts, and
    // every frame decoded below relies on it.
    mdecDmaIn(kTables, 0x00010020, 0x01000201);

    const uint32_t words = kMacroblocks * (rgb15 ? 128 : 192);
    // Halfwords round up to whole words, so 5 halfwords give 3 words.
    const uint32_t in = uint32_t(stream.size() + 1) / 2;
    for (auto _ : state) {
        mdecWriteCommand((rgb15 ? 0x38000000 : 0x30000000) | in);
        mdecDmaIn(kStream, in << 16 | 1, 0x01000201);
        // The transfer is started by a direct call, so the busy bit is set here by hand; the loop
        // below would end at once if it were clear.
        memStore32(IoBlock + ioChcr(1), 0x01000200);
        mdecDmaOut(kOutput, (words / 32) << 16 | 32, 0x01000200);
        // Each macroblock's output appears when its working time is over.
        while (memLoad32(IoBlock + ioChcr(1)) & 0x01000000) {
            // No guest code runs here, so the cycle counter has to be moved on by hand for events
            // to fall due.
            cpuState.cycle += 4096;
            cpuTestEvents();
        }
        benchmark::DoNotOptimize(ram[kOutput & 0x1FFFFF]);
    }
    state.counters["macroblocks/s"] =
        benchmark::Counter(double(kMacroblocks), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["frames/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(decodeFrame)->Arg(1)->Arg(0)->ArgNames({"rgb15"})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
