// Speed of a game over the network: two headless kivo-play processes on the
// loopback address, player 2 reaching player 1 directly or through a relay
// that holds every message 25 ms each way (a 50 ms round trip). The
// counter "fps" is the frames per second both sides kept up together;
// a console runs 60 (NTSC), so anything above that is full speed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "delay_proxy.h"
#include "machine.h"
#include "players.h"
#include "run_program.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kFrames = 1200;

std::vector<std::string> args(const std::string& dir, const std::string& disc, std::vector<std::string> netplay)
{
    std::vector<std::string> a = {std::string(KIVO_BUILD_DIR) + "/kivo-play", "--headless", "--data-dir", dir,
                                  "--cd", disc, "--frames", std::to_string(kFrames)};
    a.insert(a.end(), netplay.begin(), netplay.end());
    return a;
}

void twoPlayers(benchmark::State& state)
{
    const auto oneWay = std::chrono::milliseconds(state.range(0));
    const std::string dir = testTempDir("net-bench");
    const std::string disc = dir + "/disc.cue";
    if (runProgram({std::string(KIVO_BUILD_DIR) + "/tools/kivo-mkdisc", "--boot", guestProgram("net_pads"), "-o",
                    disc}) != 0) {
        state.SkipWithError("no disc");
        return;
    }
    mkdir((dir + "/host").c_str(), 0755);
    mkdir((dir + "/guest").c_str(), 0755);
    double seconds = 0;
    for (auto _ : state) {
        PlayerProcess host(args(dir + "/host", disc, {"--netplay", "host:0"}));
        if (!host.waitForText(" port ", 30s)) {
            state.SkipWithError("the host did not listen");
            return;
        }
        const uint16_t port = announcedPort(host.output());
        std::unique_ptr<DelayProxy> proxy;
        if (oneWay.count() > 0) proxy = std::make_unique<DelayProxy>(port, oneWay);
        const uint16_t target = proxy ? proxy->port() : port;
        const auto start = std::chrono::steady_clock::now();
        PlayerProcess guest(args(dir + "/guest", disc, {"--netplay", "connect", "127.0.0.1:" + std::to_string(target)}));
        const auto hostStatus = host.wait(300s), guestStatus = guest.wait(60s);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (hostStatus != 0 || guestStatus != 0) {
            state.SkipWithError(("a player failed: " + host.output() + guest.output()).c_str());
            return;
        }
    }
    state.counters["fps"] = benchmark::Counter(double(kFrames) * double(state.iterations()) / seconds);
}

BENCHMARK(twoPlayers)->ArgName("oneWayMs")->Arg(0)->Arg(25)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
