/*
 * Holds the default bindings and computes a port's PadData from its mapping and one input
 * snapshot. readPort first settles the analog mode, then gathers the held buttons, and writes them
 * over the neutral record that idlePort fills in. Keys and controller sources meet in inputDown,
 * which serves buttons, the mode toggle and stick directions alike. Only PortState lasts from one
 * read to the next, so each port needs its own, passed to every read.
 */
#include "pad_mapping.h"

#include <algorithm>
#include <cstring>

namespace kivo_pad {

namespace {

// Indexed by Input, so the order must match the enum; a name out of place would label the wrong
// input.
constexpr std::array<std::string_view, INPUT_COUNT> INPUT_NAMES = {
    "Select", "L3", "R3", "Start", "Up", "Right", "Down", "Left", "L2", "R2", "L1", "R1",
    "Triangle", "Circle", "Cross", "Square", "Analog",
    "LeftStickUp", "LeftStickDown", "LeftStickLeft", "LeftStickRight",
    "RightStickUp", "RightStickDown", "RightStickLeft", "RightStickRight",
};

// Indexed by Axis, in the enum's order.
constexpr std::array<std::string_view, AXIS_COUNT> AXIS_NAMES = {"RightX", "RightY", "LeftX", "LeftY"};

// Axis halves count as pressed beyond half their travel.
constexpr int AXIS_PRESSED = 16384;

struct KeyDefault {
    Input input;
    SDL_Scancode key;
};

// The keyboard of port 1. The digits, F1-F9, F12 and the number pad's 0-6
// are the front end's own keys (states, frame limit), so L2, R2, the mode
// toggle and the right stick sit on keys of their own.
constexpr KeyDefault PORT1_KEYS[] = {
    {Input::Up, SDL_SCANCODE_UP},          {Input::Down, SDL_SCANCODE_DOWN},
    {Input::Left, SDL_SCANCODE_LEFT},      {Input::Right, SDL_SCANCODE_RIGHT},
    {Input::Cross, SDL_SCANCODE_X},        {Input::Circle, SDL_SCANCODE_C},
    {Input::Square, SDL_SCANCODE_Z},       {Input::Triangle, SDL_SCANCODE_S},
    {Input::L1, SDL_SCANCODE_Q},           {Input::R1, SDL_SCANCODE_E},
    {Input::L2, SDL_SCANCODE_W},           {Input::R2, SDL_SCANCODE_R},
    {Input::Start, SDL_SCANCODE_RETURN},   {Input::Select, SDL_SCANCODE_BACKSPACE},
    {Input::Select, SDL_SCANCODE_RSHIFT},  {Input::L3, SDL_SCANCODE_F},
    {Input::R3, SDL_SCANCODE_G},           {Input::Analog, SDL_SCANCODE_F10},
    {Input::LeftStickUp, SDL_SCANCODE_I},  {Input::LeftStickLeft, SDL_SCANCODE_J},
    {Input::LeftStickDown, SDL_SCANCODE_K}, {Input::LeftStickRight, SDL_SCANCODE_L},
    {Input::RightStickUp, SDL_SCANCODE_HOME},    {Input::RightStickLeft, SDL_SCANCODE_DELETE},
    {Input::RightStickDown, SDL_SCANCODE_END},   {Input::RightStickRight, SDL_SCANCODE_PAGEDOWN},
};

struct ControllerDefault {
    Input input;
    ControllerBinding binding;
};

constexpr ControllerBinding button(SDL_GameControllerButton b) { return {ControllerBinding::Kind::Button, uint8_t(b)}; }
// SDL reports triggers from 0 upwards, so the positive half is the one that can count as pressed.
constexpr ControllerBinding trigger(SDL_GameControllerAxis a) { return {ControllerBinding::Kind::AxisPositive, uint8_t(a)}; }

// Positional: the face buttons where the console's are.
constexpr ControllerDefault CONTROLLER_BUTTONS[] = {
    {Input::Up, button(SDL_CONTROLLER_BUTTON_DPAD_UP)},
    {Input::Down, button(SDL_CONTROLLER_BUTTON_DPAD_DOWN)},
    {Input::Left, button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)},
    {Input::Right, button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)},
    {Input::Cross, button(SDL_CONTROLLER_BUTTON_A)},
    {Input::Circle, button(SDL_CONTROLLER_BUTTON_B)},
    {Input::Square, button(SDL_CONTROLLER_BUTTON_X)},
    {Input::Triangle, button(SDL_CONTROLLER_BUTTON_Y)},
    {Input::L1, button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER)},
    {Input::R1, button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)},
    {Input::L2, trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT)},
    {Input::R2, trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT)},
    {Input::Start, button(SDL_CONTROLLER_BUTTON_START)},
    {Input::Select, button(SDL_CONTROLLER_BUTTON_BACK)},
    {Input::L3, button(SDL_CONTROLLER_BUTTON_LEFTSTICK)},
    {Input::R3, button(SDL_CONTROLLER_BUTTON_RIGHTSTICK)},
    {Input::Analog, button(SDL_CONTROLLER_BUTTON_GUIDE)},
};

// Follows the order of Axis. No axis is reversed, since SDL's values also grow to the right and
// downwards.
constexpr std::array<AxisBinding, AXIS_COUNT> CONTROLLER_AXES = {{
    {SDL_CONTROLLER_AXIS_RIGHTX, false},
    {SDL_CONTROLLER_AXIS_RIGHTY, false},
    {SDL_CONTROLLER_AXIS_LEFTX, false},
    {SDL_CONTROLLER_AXIS_LEFTY, false},
}};

// The directions that move each axis towards 0x00 and towards 0xFF.
struct AxisKeys {
    Input low;
    Input high;
};
// Follows the order of Axis, as axisByte looks the pair up by that index.
constexpr std::array<AxisKeys, AXIS_COUNT> AXIS_KEYS = {{
    {Input::RightStickLeft, Input::RightStickRight},
    {Input::RightStickUp, Input::RightStickDown},
    {Input::LeftStickLeft, Input::LeftStickRight},
    {Input::LeftStickUp, Input::LeftStickDown},
}};

// Leaves the key lists empty; defaultSettings adds keys to the first port alone.
PortMapping defaultPort(int controller)
{
    PortMapping port;
    port.controller = controller;
    for (const ControllerDefault& d : CONTROLLER_BUTTONS) port.buttons[size_t(d.input)].push_back(d.binding);
    port.axes = CONTROLLER_AXES;
    return port;
}

// A default snapshot has no key array, and a scancode outside the array counts as not pressed.
bool keyDown(const InputSnapshot& in, SDL_Scancode key) { return in.keys && key >= 0 && key < in.keyCount && in.keys[key]; }

bool controllerDown(const InputSnapshot& in, const ControllerBinding& b)
{
    // Without a controller no controller binding is down, whatever its index.
    if (!in.controller) return false;
    switch (b.kind) {
    case ControllerBinding::Kind::Button:
        return b.index < in.controllerButtons.size() && in.controllerButtons[b.index];
    case ControllerBinding::Kind::AxisPositive:
        return b.index < in.controllerAxes.size() && in.controllerAxes[b.index] > AXIS_PRESSED;
    case ControllerBinding::Kind::AxisNegative:
        return b.index < in.controllerAxes.size() && in.controllerAxes[b.index] < -AXIS_PRESSED;
    }
    return false;
}

// Any one source is enough: with Backspace and right Shift both bound to Select, either holds it,
// and letting go of one while the other is down does not release it.
bool inputDown(const PortMapping& m, const InputSnapshot& in, Input input)
{
    const size_t i = size_t(input);
    return std::any_of(m.keys[i].begin(), m.keys[i].end(), [&](SDL_Scancode k) { return keyDown(in, k); }) ||
           std::any_of(m.buttons[i].begin(), m.buttons[i].end(),
                       [&](const ControllerBinding& b) { return controllerDown(in, b); });
}

uint8_t axisByte(const PortMapping& m, const InputSnapshot& in, Axis axis)
{
    // Keys give full deflection and win over the stick.
    const AxisKeys keys = AXIS_KEYS[size_t(axis)];
    const bool low = inputDown(m, in, keys.low);
    const bool high = inputDown(m, in, keys.high);
    // Exactly one direction down decides the byte. With both down they cancel each other and the
    // stick is read instead.
    if (low != high) return low ? 0x00 : 0xFF;
    const AxisBinding b = m.axes[size_t(axis)];
    // NO_AXIS lies beyond the axis array, so this test also gives an unbound axis the centre
    // value.
    if (!in.controller || b.axis >= in.controllerAxes.size()) return 0x80;
    // Reversed about the rest position, so a stick at rest stays at 0x80.
    const int16_t v = in.controllerAxes[b.axis];
    // Negating -32768 gives 32768, which does not fit int16_t; the cap at 32767 keeps full
    // deflection at 0xFF instead of wrapping round to 0x00.
    return stickByte(b.inverted ? int16_t(std::min(-int(v), 32767)) : v);
}

}  // namespace

std::string_view inputName(Input input) { return INPUT_NAMES[size_t(input)]; }
std::string_view axisName(Axis axis) { return AXIS_NAMES[size_t(axis)]; }

PadSettings defaultSettings()
{
    PadSettings s;
    s.ports[0] = defaultPort(0);
    s.ports[1] = defaultPort(1);
    // Appending lets an input occur twice in the table, as Select does.
    for (const KeyDefault& k : PORT1_KEYS) s.ports[0].keys[size_t(k.input)].push_back(k.key);
    return s;
}

// Keeps the high byte and shifts it to be unsigned: -32768 gives -128 + 128 = 0x00, 0 gives 0x80
// and 32767 gives 127 + 128 = 0xFF.
uint8_t stickByte(int16_t value) { return uint8_t(std::clamp((value >> 8) + 0x80, 0, 0xFF)); }

void readPort(const PortMapping& mapping, const InputSnapshot& input, PortState& state, PadData& data)
{
    const bool toggle = inputDown(mapping, input, Input::Analog);
    // Only the change from up to down flips the mode, so a toggle held over many reads flips it
    // once.
    if (toggle && !state.analogHeld) state.analog = !state.analog;
    state.analogHeld = toggle;

    std::array<bool, BUTTON_COUNT> held{};
    for (size_t i = 0; i < BUTTON_COUNT; ++i) held[i] = inputDown(mapping, input, Input(i));
    // Works on the merged state, so Up from a key and Down from a controller cancel too. Both are
    // released together, so neither direction wins.
    auto cancel = [&](Input a, Input b) {
        if (held[size_t(a)] && held[size_t(b)]) held[size_t(a)] = held[size_t(b)] = false;
    };
    if (mapping.cancelOpposites) {
        cancel(Input::Up, Input::Down);
        cancel(Input::Left, Input::Right);
    }
    // The stick clicks exist in analog mode only.
    if (!state.analog) held[size_t(Input::L3)] = held[size_t(Input::R3)] = false;

    // Must follow the toggle, so that the type reported is already that of the new mode, and
    // precede the button bits, which it would otherwise reset.
    idlePort(state, data);
    for (size_t i = 0; i < BUTTON_COUNT; ++i)
        if (held[i]) data.buttonStatus = uint16_t(data.buttonStatus & ~(1u << i));
    // In digital mode the analog bytes keep the 0x80 that idlePort wrote.
    if (state.analog)
        for (size_t a = 0; a < AXIS_COUNT; ++a) data.analog[a] = axisByte(mapping, input, Axis(a));
}

// Takes the mode from the state without changing it, so an idle pad still reports the type it was
// last switched to.
void idlePort(const PortState& state, PadData& data)
{
    // Clears the whole record first, so fields not set below are zero rather than left from an
    // earlier read.
    std::memset(&data, 0, sizeof data);
    data.controllerType = state.analog ? PAD_TYPE_ANALOG_PAD : PAD_TYPE_DIGITAL;
    data.buttonStatus = 0xFFFF;
    std::memset(data.analog, 0x80, sizeof data.analog);
}

}  // namespace kivo_pad
