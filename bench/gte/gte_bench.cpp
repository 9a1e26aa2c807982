// RTPT and NCDT, the heaviest projection and lighting commands, called as
// the recompiler calls them: calls per second and time per call.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/cpu.h"
#include "core/gte.h"

namespace {

// A scene-like register file: a rotated view, a light, depth cueing.
void setUpScene()
{
    std::memset(cpuState.gteData, 0, sizeof cpuState.gteData);
    std::memset(cpuState.gteControl, 0, sizeof cpuState.gteControl);
    uint32_t* c = cpuState.gteControl;
    uint32_t* d = cpuState.gteData;
    c[GTE_R11R12] = 0x00000EC8;  // about 22 degrees around Y
    c[GTE_R13R21] = 0x00000620;
    c[GTE_R22R23] = 0x00001000;
    c[GTE_R31R32] = 0x0000F9E0;
    c[GTE_R33] = 0x00000EC8;
    c[GTE_TRZ] = 0x800;
    c[GTE_OFX] = 160 << 16;
    c[GTE_OFY] = 120 << 16;
    c[GTE_H] = 0x100;
    c[GTE_DQA] = 0xFF00;
    c[GTE_DQB] = 0x01400000;
    c[GTE_L11L12] = 0x0B500B50;
    c[GTE_L13L21] = 0x0000F000;
    c[GTE_L33] = 0x0800;
    c[GTE_LR1LR2] = 0x00001000;
    c[GTE_LG2LG3] = 0x00001000;
    c[GTE_LB3] = 0x1000;
    c[GTE_RBK] = c[GTE_GBK] = c[GTE_BBK] = 0x200;
    c[GTE_RFC] = 0x80;
    c[GTE_GFC] = 0x90;
    c[GTE_BFC] = 0xA0;
    d[GTE_VXY0] = 0xFF9C0064;
    d[GTE_VZ0] = 0x0032;
    d[GTE_VXY1] = 0x0064FF9C;
    d[GTE_VZ1] = 0xFFCE;
    d[GTE_VXY2] = 0x00500050;
    d[GTE_VZ2] = 0x0100;
    d[GTE_RGB] = 0x30808080;
    d[GTE_IR0] = 0x0800;
}

void BM_RTPT(benchmark::State& state)
{
    setUpScene();
    cpuState.code = 0x4A280030;
    for (auto _ : state) {
        gteRTPT();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RTPT);

void BM_NCDT(benchmark::State& state)
{
    setUpScene();
    // Normals of unit length in 1.3.12.
    cpuState.gteData[GTE_VXY0] = 0x00000B50;
    cpuState.gteData[GTE_VZ0] = 0x0B50;
    cpuState.gteData[GTE_VXY1] = 0x10000000;
    cpuState.gteData[GTE_VZ1] = 0;
    cpuState.gteData[GTE_VXY2] = 0x093D093D;
    cpuState.gteData[GTE_VZ2] = 0x093D;
    cpuState.code = 0x4AF80416;
    for (auto _ : state) {
        gteNCDT();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NCDT);

}  // namespace

BENCHMARK_MAIN();
