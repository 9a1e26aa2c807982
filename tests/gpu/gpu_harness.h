// Drives the built GPU library through its exports, as the host does, with
// small helpers for GP0/GP1 word streams and VRAM read-back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "plugins/plugin_interface.h"
#include "png_read.h"

struct GpuExports {
    PSEgetLibTypeFn PSEgetLibType;
    PSEgetLibNameFn PSEgetLibName;
    PSEgetLibVersionFn PSEgetLibVersion;
    GPUinitFn GPUinit;
    GPUshutdownFn GPUshutdown;
    GPUopenFn GPUopen;
    GPUcloseFn GPUclose;
    GPUreadDataFn GPUreadData;
    GPUreadDataMemFn GPUreadDataMem;
    GPUreadStatusFn GPUreadStatus;
    GPUwriteDataFn GPUwriteData;
    GPUwriteDataMemFn GPUwriteDataMem;
    GPUwriteStatusFn GPUwriteStatus;
    GPUdmaChainFn GPUdmaChain;
    GPUupdateLaceFn GPUupdateLace;
    GPUkeypressedFn GPUkeypressed;
    GPUdisplayTextFn GPUdisplayText;
    GPUmakeSnapshotFn GPUmakeSnapshot;
    GPUfreezeFn GPUfreeze;
    GPUgetScreenPicFn GPUgetScreenPic;
    GPUshowScreenPicFn GPUshowScreenPic;
    GPUclearDynarecFn GPUclearDynarec;
    GPUconfigureFn GPUconfigure;
    GPUtestFn GPUtest;
    GPUaboutFn GPUabout;
    GPUsetframelimitFn GPUsetframelimit;
    GPUwriteScreenshotFn GPUwriteScreenshot;
    GPUwriteVramFn GPUwriteVram;
    GPUsetCycleCounterFn GPUsetCycleCounter;
    GPUdmaProgressFn GPUdmaProgress;
};

// The library, loaded once per test program from the build's Plugin/.
const GpuExports& gpuLibrary();


// Each test starts with a freshly initialised GPU, reset, with the whole of
// VRAM as the drawing area and no offset.
class GpuTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void gp0(std::initializer_list<uint32_t> words);
    void gp0(const std::vector<uint32_t>& words);
    void gp1(uint32_t word) { lib().GPUwriteStatus(word); }
    uint32_t status() { return lib().GPUreadStatus(); }
    const GpuExports& lib() const { return gpuLibrary(); }

    // Drawing area (inclusive corners) and offset.
    void area(int x1, int y1, int x2, int y2);
    void offset(int x, int y);

    // Pixels through GP0(C0h) and GPUREAD, row by row.
    std::vector<uint16_t> readVram(uint32_t x, uint32_t y, uint32_t w, uint32_t h);
    uint16_t pixel(uint32_t x, uint32_t y) { return readVram(x, y, 1, 1)[0]; }
    // Pixels through GP0(A0h).
    void writeVram(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const std::vector<uint16_t>& pixels);
    void fillVram(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint16_t value);
    // The whole of VRAM, through a save state.
    std::vector<uint16_t> vram();

    // Coordinates of the pixels that differ between two VRAM images.
    static std::vector<std::pair<int, int>> changed(const std::vector<uint16_t>& before,
                                                    const std::vector<uint16_t>& after);
};

constexpr uint32_t vertex(int x, int y) { return (static_cast<uint32_t>(y) & 0xFFFF) << 16 | (static_cast<uint32_t>(x) & 0xFFFF); }
constexpr uint16_t rgb15(uint32_t r, uint32_t g, uint32_t b, uint32_t mask = 0)
{
    return static_cast<uint16_t>(r | g << 5 | b << 10 | mask << 15);
}
