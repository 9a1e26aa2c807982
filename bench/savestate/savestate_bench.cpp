// Time to save and load a whole machine state: the demo running with the
// bundled libraries, written to and read back from a gzip file.
#include <benchmark/benchmark.h>

#include <string>

#include "machine.h"
#include "system/savestate.h"

namespace {

void saveAndLoad(benchmark::State& state)
{
    MachineConfig config;
    config.plugins = true;
    TestMachine machine(config);
    if (!machine.ok() || !machine.loadExe("demo")) {
        state.SkipWithError("the machine did not start");
        return;
    }
    machine.runCycles(20'000'000);
    const std::string path = testTempDir("savestate-bench") + "/state.gz";
    for (auto _ : state) {
        if (stateSave(path.c_str()) != 0 || stateLoad(path.c_str()) != 0) {
            state.SkipWithError("save or load failed");
            return;
        }
    }
}

BENCHMARK(saveAndLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
