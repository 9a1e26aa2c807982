// Frames shown in a window: SDL's offscreen video driver gives a real
// OpenGL window without a display, and the pixels are read back.
#include <SDL.h>
#include <SDL_opengl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "gpu_harness.h"
#include "machine.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// The system's OpenGL drivers keep allocations they never free; they are
// not the library's, so the leak checker does not count what is allocated
// while a window is in use.
void ignoreDriverAllocations(bool on)
{
    if (on) {
        __lsan_disable();
    } else {
        __lsan_enable();
    }
}
#else
void ignoreDriverAllocations(bool) {}
#endif

namespace {

class GpuWindow : public GpuTest {
protected:
    void SetUp() override
    {
        GpuTest::SetUp();
        ignoreDriverAllocations(true);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no video: " << SDL_GetError();
        window = SDL_CreateWindow("gpu test", 0, 0, 800, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) GTEST_SKIP() << "no OpenGL window: " << SDL_GetError();
        ASSERT_EQ(chdir(testTempDir("gpu-window").c_str()), 0);
        // Keep the window's size, no pacing.
        std::ofstream("gpu.cfg") << "scale = 0\nframelimit = 0\n";
    }
    void TearDown() override
    {
        lib().GPUclose();
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        ignoreDriverAllocations(false);
        GpuTest::TearDown();
    }
    // The window's pixel at (x, y) from the top left.
    std::vector<uint8_t> shown(int x, int y)
    {
        uint8_t rgba[4] = {};
        glReadPixels(x, 480 - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
    SDL_Window* window = nullptr;
};

TEST_F(GpuWindow, FramesFillTheWindowAtFourToThree)
{
    ASSERT_EQ(lib().GPUopen(window), 0);
    gp1(0x08000001);   // 320 x 240
    gp1(0x03000000);
    fillVram(0, 0, 160, 240, rgb15(31, 0, 0));
    fillVram(160, 0, 160, 240, rgb15(0, 0, 31));
    lib().GPUupdateLace();
    // 800 x 480 shows a 640 x 480 picture from x 80, black bars beside it.
    EXPECT_EQ(shown(40, 240), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(shown(200, 240), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(shown(600, 240), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(shown(760, 240), (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(GpuWindow, TextShowsOverThePicture)
{
    ASSERT_EQ(lib().GPUopen(window), 0);
    gp1(0x08000001);
    gp1(0x03000000);
    uint32_t slot = 3;
    lib().GPUfreeze(GPU_FREEZE_SLOT, reinterpret_cast<GpuFreeze*>(&slot));
    lib().GPUupdateLace();
    int white = 0;
    for (int y = 400; y < 480; ++y)
        for (int x = 80; x < 720; ++x) white += shown(x, y) == std::vector<uint8_t>{255, 255, 255};
    EXPECT_GT(white, 100);
    // The picture itself stays black; only the overlay is drawn.
    EXPECT_EQ(shown(400, 100), (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(GpuWindow, ScaleSettingResizesTheWindow)
{
    std::ofstream("gpu.cfg") << "scale = 3\nframelimit = 0\n";
    ASSERT_EQ(lib().GPUopen(window), 0);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 960);
    EXPECT_EQ(h, 720);
}

TEST_F(GpuWindow, WindowsWithoutOpenGlAreRefused)
{
    SDL_Window* plain = SDL_CreateWindow("plain", 0, 0, 100, 100, SDL_WINDOW_HIDDEN);
    if (!plain) GTEST_SKIP();
    EXPECT_EQ(lib().GPUopen(plain), -1);
    lib().GPUupdateLace();   // still works headless
    SDL_DestroyWindow(plain);
}

}  // namespace
