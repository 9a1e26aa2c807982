// libkivo_pad.so as the host sees it: identification, the exports it has
// and has not, one instance serving both ports with counted init/open
// calls, the settings file, the idle pad when headless, and game
// controllers plugged in and out while it runs (SDL's virtual controllers
// behind the dummy video driver; the test pumps the events like the front
// end does).
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "machine.h"
#include "pad_mapping.h"
#include "pad_settings.h"
#include "platform/library.h"
#include "plugins/plugin_interface.h"

namespace {

struct PadExports {
    PSEgetLibTypeFn PSEgetLibType;
    PSEgetLibNameFn PSEgetLibName;
    PSEgetLibVersionFn PSEgetLibVersion;
    PADinitFn PADinit;
    PADshutdownFn PADshutdown;
    PADopenFn PADopen;
    PADcloseFn PADclose;
    PADqueryFn PADquery;
    PADreadPort1Fn PADreadPort1;
    PADreadPort2Fn PADreadPort2;
    PADconfigureFn PADconfigure;
    PADtestFn PADtest;
    PADaboutFn PADabout;
};

class PadLibrary : public ::testing::Test {
protected:
    void* handle = nullptr;
    PadExports pad{};
    std::string dir;
    char oldCwd[4096] = {};

    template <typename Fn>
    void bind(Fn& entry, const char* name)
    {
        entry = reinterpret_cast<Fn>(libSymbol(handle, name));
        ASSERT_NE(entry, nullptr) << name;
    }

    void SetUp() override
    {
        dir = testTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        handle = libOpen(KIVO_PLUGIN_DIR "/libkivo_pad.so");
        ASSERT_NE(handle, nullptr) << libOpenError();
        bind(pad.PSEgetLibType, "PSEgetLibType");
        bind(pad.PSEgetLibName, "PSEgetLibName");
        bind(pad.PSEgetLibVersion, "PSEgetLibVersion");
        bind(pad.PADinit, "PADinit");
        bind(pad.PADshutdown, "PADshutdown");
        bind(pad.PADopen, "PADopen");
        bind(pad.PADclose, "PADclose");
        bind(pad.PADquery, "PADquery");
        bind(pad.PADreadPort1, "PADreadPort1");
        bind(pad.PADreadPort2, "PADreadPort2");
        bind(pad.PADconfigure, "PADconfigure");
        bind(pad.PADtest, "PADtest");
        bind(pad.PADabout, "PADabout");
    }

    void TearDown() override
    {
        if (handle) libClose(handle);
        ASSERT_EQ(chdir(oldCwd), 0);
    }

    // Both ports of one library instance, as the host binds the same file.
    void initBoth()
    {
        ASSERT_EQ(pad.PADinit(1), 0);
        ASSERT_EQ(pad.PADinit(2), 0);
    }
    void openBoth(WindowHandle window)
    {
        ASSERT_EQ(pad.PADopen(window), 0);
        ASSERT_EQ(pad.PADopen(window), 0);
    }
    void closeAndShutdownBoth()
    {
        EXPECT_EQ(pad.PADclose(), 0);
        EXPECT_EQ(pad.PADclose(), 0);
        EXPECT_EQ(pad.PADshutdown(), 0);
        EXPECT_EQ(pad.PADshutdown(), 0);
    }

    PadData port(int n)
    {
        PadData d;
        std::memset(&d, 0xCC, sizeof d);
        EXPECT_EQ(n == 1 ? pad.PADreadPort1(&d) : pad.PADreadPort2(&d), 0);
        return d;
    }

    static void expectIdle(const PadData& d, uint8_t type = PAD_TYPE_DIGITAL)
    {
        EXPECT_EQ(d.controllerType, type);
        EXPECT_EQ(d.buttonStatus, 0xFFFF);
        for (uint8_t a : d.analog) EXPECT_EQ(a, 0x80);
    }
};

TEST_F(PadLibrary, IdentifiesAsAPadLibraryForBothPorts)
{
    EXPECT_EQ(pad.PSEgetLibType(), PSE_LT_PAD);
    ASSERT_NE(pad.PSEgetLibName(), nullptr);
    EXPECT_GT(std::strlen(pad.PSEgetLibName()), 0u);
    EXPECT_EQ(pad.PSEgetLibVersion() >> 16, 1u);
    EXPECT_EQ(pad.PADquery(), 3);
    // The host's own start-poll and poll build the replies (and carry the
    // movie hook), so the library must not have them.
    EXPECT_EQ(libSymbol(handle, "PADstartPoll"), nullptr);
    EXPECT_EQ(libSymbol(handle, "PADpoll"), nullptr);
    libLastError();
}

TEST_F(PadLibrary, HeadlessIsAnIdlePad)
{
    EXPECT_EQ(pad.PADinit(0), -1);
    EXPECT_EQ(pad.PADinit(3), -1);
    initBoth();
    expectIdle(port(1));   // before open
    openBoth(nullptr);
    expectIdle(port(1));
    expectIdle(port(2));
    EXPECT_EQ(pad.PADreadPort1(nullptr), -1);
    closeAndShutdownBoth();
    // Extra calls after the last shutdown are harmless.
    EXPECT_EQ(pad.PADclose(), 0);
    EXPECT_EQ(pad.PADshutdown(), 0);
}

TEST_F(PadLibrary, SettingsFileIsReadAtTheFirstInit)
{
    std::ofstream("pad.cfg") << "port1.analog = 1\n";
    initBoth();
    openBoth(nullptr);
    expectIdle(port(1), PAD_TYPE_ANALOG_PAD);
    expectIdle(port(2), PAD_TYPE_DIGITAL);
    closeAndShutdownBoth();
}

std::string readText(const char* path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(PadLibrary, ConfigureWritesASettingsFileWhenThereIsNone)
{
    initBoth();
    EXPECT_EQ(pad.PADconfigure(), 0);
    EXPECT_EQ(readText("pad.cfg"), kivo_pad::formatSettings(kivo_pad::defaultSettings()));
    EXPECT_EQ(pad.PADtest(), 0);
    EXPECT_EQ(pad.PADshutdown(), 0);
    EXPECT_EQ(pad.PADshutdown(), 0);
}

TEST_F(PadLibrary, ConfigureKeepsAnExistingFileAsItIs)
{
    const std::string mine = "# mine\n\nport1.cancelOpposites = 0   \n";
    std::ofstream("pad.cfg") << mine;
    initBoth();
    EXPECT_EQ(pad.PADconfigure(), 0);
    EXPECT_EQ(readText("pad.cfg"), mine);
    EXPECT_EQ(pad.PADshutdown(), 0);
    EXPECT_EQ(pad.PADshutdown(), 0);
}

TEST_F(PadLibrary, TestFailsOnABrokenSettingsFile)
{
    EXPECT_EQ(pad.PADtest(), 0) << "no file is fine";
    std::ofstream("pad.cfg") << "port1.key.Cross = NoSuchKey\n";
    EXPECT_EQ(pad.PADtest(), -1);
}

// ---- Game controllers -------------------------------------------------------

class PadControllers : public PadLibrary {
protected:
    SDL_Window* window = nullptr;

    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The dummy window never has the focus, without which SDL drops
        // controller presses.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        window = SDL_CreateWindow("pad test", 0, 0, 64, 64, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        PadLibrary::SetUp();
    }

    void TearDown() override
    {
        PadLibrary::TearDown();
        SDL_DestroyWindow(window);
        SDL_Quit();
    }

    static void pump()
    {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
    }

    // The library opens a new controller at the next read; SDL reports its
    // axes from the following pump on.
    void settle()
    {
        port(1);
        port(2);
        pump();
    }

    struct Virtual {
        int device;
        SDL_Joystick* joystick;
    };

    // A game controller whose buttons and axes the test sets. Its device
    // index is only good until the next plug event.
    static Virtual plugIn()
    {
        const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                     SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(device, 0) << SDL_GetError();
        SDL_Joystick* j = SDL_JoystickOpen(device);
        EXPECT_NE(j, nullptr) << SDL_GetError();
        // Triggers at rest (virtual axes start in the middle of their range).
        SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        pump();
        return {device, j};
    }

    static void unplug(const Virtual& v)
    {
        const SDL_JoystickID id = SDL_JoystickInstanceID(v.joystick);
        SDL_JoystickClose(v.joystick);
        for (int d = 0; d < SDL_NumJoysticks(); ++d) {
            if (SDL_JoystickGetDeviceInstanceID(d) == id) {
                ASSERT_EQ(SDL_JoystickDetachVirtual(d), 0);
            }
        }
    }

};

TEST_F(PadControllers, ControllersComeAndGoWhileOpen)
{
    initBoth();
    openBoth(window);
    pump();
    expectIdle(port(1));
    expectIdle(port(2));

    // Plugged in after open: port 1 takes the first controller.
    const Virtual first = plugIn();
    SDL_JoystickSetVirtualButton(first.joystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(first.joystick, SDL_CONTROLLER_BUTTON_START, 1);
    settle();
    EXPECT_EQ(port(1).buttonStatus, 0xBFF7);
    expectIdle(port(2));

    // The second controller goes to port 2.
    const Virtual second = plugIn();
    SDL_JoystickSetVirtualButton(second.joystick, SDL_CONTROLLER_BUTTON_B, 1);
    SDL_JoystickSetVirtualAxis(second.joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000);
    settle();
    EXPECT_EQ(port(2).buttonStatus, uint16_t(0xFFFF & ~0x2000 & ~0x0200));
    EXPECT_EQ(port(1).buttonStatus, 0xBFF7);

    // Guide on port 2 turns on analog mode there only; the sticks count.
    SDL_JoystickSetVirtualButton(second.joystick, SDL_CONTROLLER_BUTTON_GUIDE, 1);
    SDL_JoystickSetVirtualAxis(second.joystick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(second.joystick, SDL_CONTROLLER_AXIS_RIGHTY, -32768);
    pump();
    PadData d = port(2);
    EXPECT_EQ(d.controllerType, PAD_TYPE_ANALOG_PAD);
    EXPECT_EQ(std::vector<uint8_t>(d.analog, d.analog + 4), (std::vector<uint8_t>{0x80, 0x00, 0xFF, 0x80}));
    EXPECT_EQ(port(1).controllerType, PAD_TYPE_DIGITAL);

    // Unplugging the first frees port 1; port 2 keeps its controller and
    // port 1 does not take it over.
    unplug(first);
    pump();
    expectIdle(port(1));
    EXPECT_EQ(port(2).buttonStatus & 0x2000, 0);

    // Open and close are counted: one close leaves the other port open.
    EXPECT_EQ(pad.PADclose(), 0);
    EXPECT_EQ(port(2).buttonStatus & 0x2000, 0);
    EXPECT_EQ(pad.PADclose(), 0);
    expectIdle(port(2), PAD_TYPE_ANALOG_PAD);

    // A controller plugged in before the next open is found at once.
    unplug(second);
    const Virtual third = plugIn();
    SDL_JoystickSetVirtualButton(third.joystick, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
    pump();
    openBoth(window);
    EXPECT_EQ(port(1).buttonStatus, 0xFFEF);
    closeAndShutdownBoth();
    unplug(third);
}

TEST_F(PadControllers, AReplugGivesPlayerOneAControllerAgain)
{
    initBoth();
    openBoth(window);
    const Virtual first = plugIn();
    settle();
    const Virtual second = plugIn();
    SDL_JoystickSetVirtualButton(second.joystick, SDL_CONTROLLER_BUTTON_B, 1);
    settle();
    EXPECT_EQ(port(2).buttonStatus & 0x2000, 0);

    // Player 1's controller comes out and goes back in: it is numbered after
    // port 2's now, and port 1 takes it rather than staying without one.
    unplug(first);
    pump();
    expectIdle(port(1));
    const Virtual again = plugIn();
    SDL_JoystickSetVirtualButton(again.joystick, SDL_CONTROLLER_BUTTON_START, 1);
    settle();
    EXPECT_EQ(port(1).buttonStatus, 0xFFF7);
    EXPECT_EQ(port(2).buttonStatus, uint16_t(0xFFFF & ~0x2000));
    closeAndShutdownBoth();
    unplug(second);
    unplug(again);
}

}  // namespace
