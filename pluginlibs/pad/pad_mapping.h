// What the pad library maps: the console pad's inputs, their bindings to
// host keys and game controller buttons and axes, and the step that turns
// one snapshot of host input into the PadData record of a port.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "plugin_interface.h"

namespace kivo_pad {

// Every input of a DualShock the host can drive. The sixteen buttons come
// first, in the order of their bits in the button word.
enum class Input : uint8_t {
    Select, L3, R3, Start, Up, Right, Down, Left, L2, R2, L1, R1, Triangle, Circle, Cross, Square,
    Analog,   // toggles analog mode
    LeftStickUp, LeftStickDown, LeftStickLeft, LeftStickRight,
    RightStickUp, RightStickDown, RightStickLeft, RightStickRight,
};
constexpr size_t INPUT_COUNT = size_t(Input::RightStickRight) + 1;
constexpr size_t BUTTON_COUNT = 16;

// The four analog axes in the order PadData carries them.
enum class Axis : uint8_t { RightX, RightY, LeftX, LeftY };
constexpr size_t AXIS_COUNT = 4;

std::string_view inputName(Input input);
std::string_view axisName(Axis axis);
// Whether a game controller binds this input (the stick directions come
// from the controller's axes instead).
constexpr bool controllerBindsInput(Input input) { return input <= Input::Analog; }

// A game controller source for a button: a button, or one half of an axis
// that counts as pressed beyond half its travel.
struct ControllerBinding {
    enum class Kind : uint8_t { Button, AxisPositive, AxisNegative } kind;
    uint8_t index;   // SDL_GameControllerButton or SDL_GameControllerAxis
    bool operator==(const ControllerBinding&) const = default;
};

// A game controller axis feeding a console axis, possibly reversed.
struct AxisBinding {
    uint8_t axis;   // SDL_GameControllerAxis, or NO_AXIS
    bool inverted;
    bool operator==(const AxisBinding&) const = default;
};
constexpr uint8_t NO_AXIS = 0xFF;

struct PortMapping {
    int controller = -1;          // which connected game controller, -1 none
    bool startAnalog = false;     // the mode after the library starts
    bool cancelOpposites = true;  // Up+Down or Left+Right held give neither
    std::array<std::vector<SDL_Scancode>, INPUT_COUNT> keys;
    std::array<std::vector<ControllerBinding>, INPUT_COUNT> buttons;
    std::array<AxisBinding, AXIS_COUNT> axes;
    bool operator==(const PortMapping&) const = default;
};

struct PadSettings {
    std::array<PortMapping, 2> ports;
    bool operator==(const PadSettings&) const = default;
};

// Port 1 on the keyboard and the first game controller, port 2 on the
// second game controller only, so two players do not share keys.
PadSettings defaultSettings();

// One moment of host input for a port.
struct InputSnapshot {
    const Uint8* keys = nullptr;   // SDL_GetKeyboardState, indexed by scancode
    int keyCount = 0;
    bool controller = false;       // a game controller is attached
    std::array<bool, SDL_CONTROLLER_BUTTON_MAX> controllerButtons{};
    std::array<int16_t, SDL_CONTROLLER_AXIS_MAX> controllerAxes{};
};

// What a port remembers between reads.
struct PortState {
    bool analog = false;
    bool analogHeld = false;   // the toggle was down at the last read
};

// Host stick value to the console's 0x00..0xFF with 0x80 at rest.
uint8_t stickByte(int16_t value);

// Fills the record of one read: buttons (active low), the analog bytes, and
// the controller type of the current mode; the toggle flips the mode on the
// read where it goes down.
void readPort(const PortMapping& mapping, const InputSnapshot& input, PortState& state, PadData& data);

// The record of a pad nobody touches.
void idlePort(const PortState& state, PadData& data);

}  // namespace kivo_pad
