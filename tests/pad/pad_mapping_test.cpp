// The pad library's mapping and settings, driven with made-up host input:
// button bits and polarity, modes, sticks, opposite directions, the default
// keyboard, and the settings file read, written and read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "machine.h"
#include "pad_mapping.h"
#include "pad_settings.h"

namespace {

using namespace kivo_pad;

// Host input under the test's control.
struct FakeHost {
    // One byte per scancode, 0 meaning up and 1 meaning down. The snapshot holds only a pointer to
    // this array, so it has to live as long as the host it belongs to.
    std::array<Uint8, SDL_NUM_SCANCODES> keys{};
    InputSnapshot input;

    // Ties the snapshot to this object's own key array. A copied FakeHost would still point at the
    // original's keys, so the tests build one per case and hand it on by reference.
    FakeHost()
    {
        input.keys = keys.data();
        input.keyCount = int(keys.size());
    }
    // Needs no further step to take effect: the snapshot sees the array through its pointer, so
    // the next read already finds the key down.
    void press(SDL_Scancode k) { keys[k] = 1; }
    void release(SDL_Scancode k) { keys[k] = 0; }
    // Sets only the presence flag. Buttons and axes are written separately into the snapshot, and
    // they count only while this flag is set.
    void attachController() { input.controller = true; }
};

// Performs one poll of a port. The state is passed by reference because the analog mode and the
// memory of a held toggle key have to survive from one call to the next.
PadData read(const PortMapping& m, FakeHost& host, PortState& state)
{
    PadData d;
    // Fills the result with a pattern that is neither 0, 0x80 nor 0xFF, so a field that readPort
    // leaves unwritten fails the comparisons instead of passing by chance.
    std::memset(&d, 0xCC, sizeof d);
    readPort(m, host.input, state, d);
    return d;
}

// The two references below point into this object, so it must stay declared ahead of them. It is
// const, so a test that needs another mapping changes a copy.
const PadSettings defaults = defaultSettings();
const PortMapping& port1 = defaults.ports[0];
const PortMapping& port2 = defaults.ports[1];

TEST(PadMapping, IdlePadIsAllOnesWithCentredSticks)
{
    FakeHost host;
    PortState state;
    const PadData d = read(port1, host, state);
    EXPECT_EQ(d.controllerType, PAD_TYPE_DIGITAL);
    EXPECT_EQ(d.buttonStatus, 0xFFFF);
    // The stick bytes are filled with the rest position even though this port is in digital mode.
    for (uint8_t a : d.analog) EXPECT_EQ(a, 0x80);
    EXPECT_EQ(d.mouseX, 0);
    EXPECT_EQ(d.reserved[0], 0);

    PadData idle;
    // The first member of the state selects analog mode, which idlePort reports as the controller
    // type while all buttons stay released.
    idlePort(PortState{true, false}, idle);
    EXPECT_EQ(idle.controllerType, PAD_TYPE_ANALOG_PAD);
    EXPECT_EQ(idle.buttonStatus, 0xFFFF);
    for (uint8_t a : idle.analog) EXPECT_EQ(a, 0x80);
}

// The default keyboard of port 1, one key at a time: exactly the button's
// bit goes to 0.
TEST(PadMapping, EveryDefaultKeyClearsItsOwnBit)
{
    struct Case {
        SDL_Scancode key;
        uint16_t bit;
    };
    // Backspace and Right Shift share bit 0, so there are 17 rows for 16 bits. Either key alone
    // must be enough to clear it.
    const Case cases[] = {
        {SDL_SCANCODE_BACKSPACE, 0}, {SDL_SCANCODE_RSHIFT, 0}, {SDL_SCANCODE_F, 1}, {SDL_SCANCODE_G, 2},
        {SDL_SCANCODE_RETURN, 3},    {SDL_SCANCODE_UP, 4},     {SDL_SCANCODE_RIGHT, 5}, {SDL_SCANCODE_DOWN, 6},
        {SDL_SCANCODE_LEFT, 7},      {SDL_SCANCODE_W, 8},      {SDL_SCANCODE_R, 9},     {SDL_SCANCODE_Q, 10},
        {SDL_SCANCODE_E, 11},        {SDL_SCANCODE_S, 12},     {SDL_SCANCODE_C, 13},    {SDL_SCANCODE_X, 14},
        {SDL_SCANCODE_Z, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.key));
        FakeHost host;
        // Analog mode is needed for the F and G rows: their bits 1 and 2 are stick clicks, which a
        // digital pad does not report.
        PortState analog{true, false};
        host.press(c.key);
        // Buttons are active low. For Return, bit 3, the mask removes 0x0008 and leaves 0xFFF7;
        // for Z, bit 15, it leaves 0x7FFF.
        EXPECT_EQ(read(port1, host, analog).buttonStatus, uint16_t(0xFFFF & ~(1u << c.bit)));
        // Port 2 has no keys.
        PortState other;
        EXPECT_EQ(read(port2, host, other).buttonStatus, 0xFFFF);
    }
}

TEST(PadMapping, StartAndCross)
{
    FakeHost host;
    PortState state;
    host.press(SDL_SCANCODE_RETURN);
    host.press(SDL_SCANCODE_X);
    // Start is bit 3 (0x0008) and Cross is bit 14 (0x4000), so 0xFFFF loses 0x4008 and becomes
    // 0xBFF7. Pressing one key must not disturb the other's bit.
    EXPECT_EQ(read(port1, host, state).buttonStatus, 0xBFF7);
}

TEST(PadMapping, StickClicksOnlyInAnalogMode)
{
    FakeHost host;
    host.press(SDL_SCANCODE_F);
    host.press(SDL_SCANCODE_G);
    // A default state is digital. The same two held keys are read again with a second state, so
    // the mode is the only difference between the two results.
    PortState digital;
    EXPECT_EQ(read(port1, host, digital).buttonStatus, 0xFFFF);
    PortState analog{true, false};
    // Bits 1 and 2 together are 0x0006, and 0xFFFF without them is 0xFFF9.
    EXPECT_EQ(read(port1, host, analog).buttonStatus, 0xFFF9);
}

TEST(PadMapping, OppositeDirections)
{
    FakeHost host;
    host.press(SDL_SCANCODE_UP);
    host.press(SDL_SCANCODE_DOWN);
    host.press(SDL_SCANCODE_LEFT);
    PortState state;
    // Only Left, bit 7, remains: 0xFFFF less 0x0080 is 0xFF7F.
    EXPECT_EQ(read(port1, host, state).buttonStatus, 0xFF7F) << "Up and Down cancel, Left stays";
    PortMapping both = port1;
    both.cancelOpposites = false;
    // With cancelling off all three directions come through: Up 0x0010, Down 0x0040 and Left
    // 0x0080 add up to 0x00D0, which leaves 0xFF2F.
    EXPECT_EQ(read(both, host, state).buttonStatus, 0xFF2F);
}

TEST(PadMapping, AnalogToggleFlipsOnThePress)
{
    FakeHost host;
    // All four reads share this state, because the flip depends on whether the key was already
    // down at the previous read.
    PortState state;
    host.press(SDL_SCANCODE_F10);
    EXPECT_EQ(read(port1, host, state).controllerType, PAD_TYPE_ANALOG_PAD);
    EXPECT_EQ(read(port1, host, state).controllerType, PAD_TYPE_ANALOG_PAD) << "holding the key flips once";
    host.release(SDL_SCANCODE_F10);
    // The release itself flips nothing, but this read is needed: without it the state would never
    // see the key up, and the next press would look like the same one still held.
    EXPECT_EQ(read(port1, host, state).controllerType, PAD_TYPE_ANALOG_PAD);
    host.press(SDL_SCANCODE_F10);
    EXPECT_EQ(read(port1, host, state).controllerType, PAD_TYPE_DIGITAL);
}

TEST(PadMapping, KeyboardSticksJumpToTheEnds)
{
    struct Case {
        SDL_Scancode key;
        std::array<uint8_t, 4> analog;   // right X, right Y, left X, left Y
    };
    // On both sticks left and up give 0x00, right and down give 0xFF. Each row also checks that
    // the three other axes stay at 0x80.
    const Case cases[] = {
        {SDL_SCANCODE_UNKNOWN, {0x80, 0x80, 0x80, 0x80}},
        {SDL_SCANCODE_L, {0x80, 0x80, 0xFF, 0x80}},
        {SDL_SCANCODE_J, {0x80, 0x80, 0x00, 0x80}},
        {SDL_SCANCODE_I, {0x80, 0x80, 0x80, 0x00}},
        {SDL_SCANCODE_K, {0x80, 0x80, 0x80, 0xFF}},
        {SDL_SCANCODE_PAGEDOWN, {0xFF, 0x80, 0x80, 0x80}},
        {SDL_SCANCODE_DELETE, {0x00, 0x80, 0x80, 0x80}},
        {SDL_SCANCODE_HOME, {0x80, 0x00, 0x80, 0x80}},
        {SDL_SCANCODE_END, {0x80, 0xFF, 0x80, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.key));
        FakeHost host;
        // The unknown scancode stands for the row with no key held, so nothing is pressed for it.
        if (c.key != SDL_SCANCODE_UNKNOWN) host.press(c.key);
        PortState analog{true, false};
        const PadData d = read(port1, host, analog);
        // Both sides become vectors because comparing the raw array would compare addresses;
        // vectors compare by content and are printed in full on a failure.
        EXPECT_EQ(std::vector<uint8_t>(d.analog, d.analog + 4), std::vector<uint8_t>(c.analog.begin(), c.analog.end()));
        EXPECT_EQ(d.buttonStatus, 0xFFFF) << "stick keys press no button";
    }
    // Both directions at once leave the axis to the stick, centred here.
    FakeHost host;
    host.press(SDL_SCANCODE_J);
    host.press(SDL_SCANCODE_L);
    PortState analog{true, false};
    // Index 2 is left X. Had one key simply won, the byte would be 0x00 or 0xFF.
    EXPECT_EQ(read(port1, host, analog).analog[2], 0x80);
}

TEST(PadMapping, StickBytes)
{
    struct Case {
        int16_t host;
        uint8_t console;
    };
    // The expected bytes equal the high byte of the host value plus 32768: 16384 gives 49152 / 256
    // = 192, or 0xC0, and -1 gives 32767 / 256 = 127, or 0x7F. The rows at -256, 255 and 256 sit
    // on step edges, where rounding to nearest would show up.
    for (const Case c : {Case{-32768, 0x00}, Case{-32767, 0x00}, Case{-256, 0x7F}, Case{-1, 0x7F}, Case{0, 0x80},
                         Case{255, 0x80}, Case{256, 0x81}, Case{16384, 0xC0}, Case{32767, 0xFF}}) {
        EXPECT_EQ(stickByte(c.host), c.console) << c.host;
    }
}

TEST(PadMapping, GameControllerButtonsTriggersAndSticks)
{
    FakeHost host;
    host.attachController();
    host.input.controllerButtons[SDL_CONTROLLER_BUTTON_A] = true;      // Cross
    host.input.controllerButtons[SDL_CONTROLLER_BUTTON_DPAD_LEFT] = true;
    // A trigger counts as a button once it passes about half of its 32767 range. 20000 is beyond
    // that point and the 16000 of the other trigger is just short of it, so R2's bit must stay 1.
    host.input.controllerAxes[SDL_CONTROLLER_AXIS_TRIGGERLEFT] = 20000;   // L2, past half
    host.input.controllerAxes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT] = 16000;  // R2, not yet
    host.input.controllerAxes[SDL_CONTROLLER_AXIS_LEFTX] = 32767;
    host.input.controllerAxes[SDL_CONTROLLER_AXIS_LEFTY] = -32768;
    host.input.controllerAxes[SDL_CONTROLLER_AXIS_RIGHTX] = 16384;
    PortState analog{true, false};
    // Both default mappings read the same controller, so one snapshot must give the same result on
    // either port.
    for (const PortMapping* m : {&port1, &port2}) {
        const PadData d = read(*m, host, analog);
        // The cleared bits are Left 0x0080, Cross 0x4000 and L2 0x0100, which leaves 0xBE7F.
        EXPECT_EQ(d.buttonStatus, uint16_t(0xFFFF & ~0x0080 & ~0x4000 & ~0x0100));
        // Right X at 16384 gives 0xC0, right Y was never set and rests at 0x80, and left X and Y
        // sit at their ends, 0xFF and 0x00.
        EXPECT_EQ(std::vector<uint8_t>(d.analog, d.analog + 4), (std::vector<uint8_t>{0xC0, 0x80, 0xFF, 0x00}));
    }

    // A key wins over the stick on its axis.
    host.press(SDL_SCANCODE_J);
    // The stick is still fully right, which would give 0xFF. The 0x00 can only come from the J
    // key.
    EXPECT_EQ(read(port1, host, analog).analog[2], 0x00);

    // Reversed axes and axis halves as buttons.
    PortMapping custom = port2;
    // J is still held here, so the custom mapping is copied from port 2, which has no keys. From
    // port 1 the key would hide what the reversed axis does.
    custom.axes[size_t(Axis::LeftX)] = {SDL_CONTROLLER_AXIS_LEFTX, true};
    custom.buttons[size_t(Input::Square)] = {{ControllerBinding::Kind::AxisNegative, SDL_CONTROLLER_AXIS_LEFTY}};
    const PadData d = read(custom, host, analog);
    // Left X is still at 32767, which unreversed gives 0xFF.
    EXPECT_EQ(d.analog[2], 0x00);
    // Left Y at -32768 lies in the negative half, so it presses Square, bit 15. The same axis goes
    // on moving the stick: a half bound as a button does not take it away.
    EXPECT_EQ(d.buttonStatus & 0x8000, 0);

    // Without a controller its last state counts for nothing.
    host.input.controller = false;
    EXPECT_EQ(read(port2, host, analog).buttonStatus, 0xFFFF);
    EXPECT_EQ(read(port2, host, analog).analog[2], 0x80);
}

TEST(PadMapping, ReversedAxesMirrorAboutTheRestPosition)
{
    struct Case {
        int16_t host;
        uint8_t console;
    };
    FakeHost host;
    host.attachController();
    PortMapping custom = port2;
    custom.axes[size_t(Axis::LeftY)] = {SDL_CONTROLLER_AXIS_LEFTY, true};
    PortState analog{true, false};
    // The host value is mirrored before it becomes a byte, so rest stays at 0x80; flipping the
    // finished byte as 255 - 0x80 would give 0x7F. For 256 the mirrored value is -256, giving
    // 0x7F. For -32768 it would be 32768, one beyond the int16_t range, and the result must be the
    // end 0xFF and not wrap round to 0x00.
    for (const Case c : {Case{0, 0x80}, Case{-1, 0x80}, Case{1, 0x7F}, Case{256, 0x7F}, Case{-256, 0x81},
                         Case{32767, 0x00}, Case{-32768, 0xFF}}) {
        host.input.controllerAxes[SDL_CONTROLLER_AXIS_LEFTY] = c.host;
        // The Axis value doubles as the index into the analog bytes, so the enum must keep the
        // order right X, right Y, left X, left Y.
        EXPECT_EQ(read(custom, host, analog).analog[size_t(Axis::LeftY)], c.console) << c.host;
    }
}

TEST(PadMapping, GuideButtonTogglesAnalogMode)
{
    FakeHost host;
    host.attachController();
    PortState state;
    host.input.controllerButtons[SDL_CONTROLLER_BUTTON_GUIDE] = true;
    // Port 2 has no toggle key, so the change from digital to analog can only come from the Guide
    // button.
    EXPECT_EQ(read(port2, host, state).controllerType, PAD_TYPE_ANALOG_PAD);
}

// ---- Settings ---------------------------------------------------------------

PadSettings blank()
{
    // Despite the function's name the result is full of filler. A setting that the writer leaves
    // out or the parser ignores keeps its filler and so breaks the comparison after a round trip.
    PadSettings s;
    for (PortMapping& p : s.ports) {
        p.controller = 7;
        p.startAnalog = true;
        p.cancelOpposites = false;
        for (auto& k : p.keys) k = {SDL_SCANCODE_A};
        // Inputs that a controller cannot bind are left empty. The parser rejects lines for them,
        // so filler put there could never be replaced and every comparison would fail.
        for (size_t i = 0; i < INPUT_COUNT; ++i)
            if (controllerBindsInput(Input(i))) p.buttons[i] = {{ControllerBinding::Kind::Button, SDL_CONTROLLER_BUTTON_X}};
        p.axes.fill({SDL_CONTROLLER_AXIS_TRIGGERLEFT, true});
    }
    return s;
}

TEST(PadSettings, WrittenTextReadsBackAsTheSameMapping)
{
    const std::string text = formatSettings(defaults);
    PadSettings s = blank();
    std::vector<std::string> problems;
    parseSettings(text, s, problems);
    // The streamed part runs only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_TRUE(s == defaults) << text;

    // A mapping with unbound inputs and reversed axes too.
    PadSettings odd = defaults;
    // An unbound input must still get a line in the text. Otherwise the A key that blank() put
    // there would survive the reading.
    odd.ports[0].keys[size_t(Input::Cross)].clear();
    odd.ports[1].buttons[size_t(Input::L2)] = {{ControllerBinding::Kind::AxisNegative, SDL_CONTROLLER_AXIS_RIGHTY}};
    odd.ports[1].axes[size_t(Axis::LeftY)] = {SDL_CONTROLLER_AXIS_LEFTY, true};
    odd.ports[1].axes[size_t(Axis::RightX)] = {NO_AXIS, false};
    odd.ports[1].controller = -1;
    PadSettings back = blank();
    parseSettings(formatSettings(odd), back, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_TRUE(back == odd) << formatSettings(odd);
}

TEST(PadSettings, FirstLineReplacesLaterLinesAdd)
{
    PadSettings s = defaultSettings();
    std::vector<std::string> problems;
    // The text also varies its layout: a comment, leading and trailing blanks, no spaces around
    // the equals sign, a CRLF ending, and a key name that itself contains a space.
    parseSettings("# my keys\n"
                  "port1.key.Cross = A\n"
                  "  port1.key.Cross=Keypad 2  \r\n"
                  "port1.key.Select =\n"
                  "port2.key.Start = Space\n"
                  "port2.pad.L1 = lefttrigger\n"
                  "port2.pad.L1 = -leftx\n"
                  "port2.pad.Cross = b\n"
                  "port2.axis.RightY = -righty\n"
                  "port2.controller = 3\n"
                  "port1.analog = 1\n"
                  "port1.cancelOpposites = 0\n",
                  s, problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    const PortMapping& p1 = s.ports[0];
    const PortMapping& p2 = s.ports[1];
    // The first Cross line drops the default X and sets A, the second appends Keypad 2. The list
    // keeps the order of the lines.
    EXPECT_EQ(p1.keys[size_t(Input::Cross)], (std::vector<SDL_Scancode>{SDL_SCANCODE_A, SDL_SCANCODE_KP_2}));
    // An empty value is a valid setting: it removes the default keys and is not reported.
    EXPECT_TRUE(p1.keys[size_t(Input::Select)].empty());
    EXPECT_EQ(p1.keys[size_t(Input::Circle)], std::vector<SDL_Scancode>{SDL_SCANCODE_C}) << "untouched inputs keep defaults";
    EXPECT_EQ(p2.keys[size_t(Input::Start)], std::vector<SDL_Scancode>{SDL_SCANCODE_SPACE});
    // For a button, an axis name without a sign means its positive half and a minus means its
    // negative half.
    EXPECT_EQ(p2.buttons[size_t(Input::L1)],
              (std::vector<ControllerBinding>{{ControllerBinding::Kind::AxisPositive, SDL_CONTROLLER_AXIS_TRIGGERLEFT},
                                              {ControllerBinding::Kind::AxisNegative, SDL_CONTROLLER_AXIS_LEFTX}}));
    EXPECT_EQ(p2.buttons[size_t(Input::Cross)],
              (std::vector<ControllerBinding>{{ControllerBinding::Kind::Button, SDL_CONTROLLER_BUTTON_B}}));
    // On an axis line the same minus sign means reversed, not half an axis.
    EXPECT_EQ(p2.axes[size_t(Axis::RightY)], (AxisBinding{SDL_CONTROLLER_AXIS_RIGHTY, true}));
    EXPECT_EQ(p2.controller, 3);
    EXPECT_TRUE(p1.startAnalog);
    EXPECT_FALSE(p1.cancelOpposites);
}

TEST(PadSettings, LinesThatCannotBeUsedAreReportedAndSkipped)
{
    PadSettings s = defaultSettings();
    std::vector<std::string> problems;
    parseSettings("port1.key.Cross = NoSuchKey\n"
                  "port3.key.Cross = A\n"
                  "port1.key.Jump = A\n"
                  "port1.pad.LeftStickUp = dpup\n"
                  "port1.pad.Cross = +nosuchaxis\n"
                  "port1.axis.LeftZ = leftx\n"
                  "port1.controller = 16\n"
                  "port1.controller = 1x\n"
                  "port1.analog = yes\n"
                  "just words\n"
                  "port1.key.Circle = " + std::string(300, 'A') + "\n"
                  "port1.key.Triangle = T\n",
                  s, problems);
    // Eleven of the twelve lines are bad and each gives one problem, so problems[i] belongs to
    // line i + 1. The assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(problems.size(), 11u);
    EXPECT_EQ(problems[0], "line 1: unknown key");
    EXPECT_EQ(problems[3], "line 4: unknown controller input");
    EXPECT_EQ(problems[9], "line 10: expected name = value");
    EXPECT_EQ(problems[10], "line 11: too long");
    // A line with an unknown key must not count as the first line for Cross. If it cleared the
    // list before checking the name, the defaults would be lost here.
    EXPECT_TRUE(s.ports[0].keys[size_t(Input::Cross)] == defaults.ports[0].keys[size_t(Input::Cross)]);
    // Neither 16 nor 1x may change the number; accepting the leading digit of 1x would leave 1.
    EXPECT_EQ(s.ports[0].controller, 0);
    EXPECT_EQ(s.ports[0].keys[size_t(Input::Triangle)], std::vector<SDL_Scancode>{SDL_SCANCODE_T})
        << "lines after bad ones still count";
}

TEST(PadSettings, AnyBytesAreSafe)
{
    std::string junk;
    // The sequence is the same on every run, so a failure can be repeated. The largest product,
    // 19999 * 7919, still fits an int. The first byte is 0, so code treating the text as a C
    // string would stop at once.
    for (int i = 0; i < 20000; ++i) junk += char((i * 7919 + (i >> 5)) & 0xFF);
    // The leading newline ends the last junk line. After it come lines with an empty name, port or
    // value; only the Cross line is usable.
    junk += "\nport1.key.Cross=\n=\n==\nport1.=x\nport\nport1\nport1.key.=A\n";
    PadSettings s = defaultSettings();
    std::vector<std::string> problems;
    parseSettings(junk, s, problems);
    EXPECT_FALSE(problems.empty());
    // Shows that parsing got through all the junk to the end, since the line that empties Cross
    // comes after it.
    EXPECT_TRUE(s.ports[0].keys[size_t(Input::Cross)].empty());
}

class PadSettingsFile : public ::testing::Test {
protected:
    // Named after the running test, so the tests of this fixture ask for different directories and
    // the file count below is not disturbed by the other one.
    std::string dir = testTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
};

TEST_F(PadSettingsFile, SaveAndLoad)
{
    const std::string path = dir + "/pad.cfg";
    std::vector<std::string> problems;
    EXPECT_TRUE(loadSettings(path.c_str(), problems) == defaults) << "a missing file gives the defaults";
    EXPECT_TRUE(problems.empty());

    PadSettings s = defaults;
    s.ports[1].startAnalog = true;
    s.ports[0].keys[size_t(Input::Start)] = {SDL_SCANCODE_SPACE};
    ASSERT_EQ(saveSettings(path.c_str(), s), 0);
    EXPECT_TRUE(loadSettings(path.c_str(), problems) == s);
    EXPECT_TRUE(problems.empty());
    // Nothing but the file itself is left behind.
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
    // Whatever a save writes on the way must be gone once it returns; a leftover temporary would
    // make this 2.
    EXPECT_EQ(files, 1u);

    // A missing directory is an error for the caller to handle; saving does not create it.
    EXPECT_EQ(saveSettings((dir + "/missing/pad.cfg").c_str(), s), -1);
}

TEST_F(PadSettingsFile, OversizedFileIsRefused)
{
    const std::string path = dir + "/pad.cfg";
    {
        // The inner block closes the stream, so everything is on disk before the file is loaded.
        std::ofstream out(path);
        // The first line is valid and the filler alone reaches the limit, so the file exceeds it
        // by 17 bytes. Reading only the part that fits would switch port 1 to analog and fail the
        // comparison with the defaults.
        out << "port1.analog = 1\n" << std::string(SETTINGS_MAX_SIZE, '#');
    }
    std::vector<std::string> problems;
    EXPECT_TRUE(loadSettings(path.c_str(), problems) == defaults);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("too large"), std::string::npos);
}

}  // namespace
