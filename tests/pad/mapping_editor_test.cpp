// The mapping editor's logic: what each kind of target takes from the host's
// input, that input held before Set does not count, and Clear.
#include <gtest/gtest.h>

#include "mapping_editor.h"

namespace {

using namespace kivo_pad;
using Target = MappingEditor::Target;
using Kind = MappingEditor::Kind;

// A connected controller with nothing pressed: the resting state that the other snapshots start
// from.
InputSnapshot controller()
{
    InputSnapshot s;
    s.controller = true;
    return s;
}

InputSnapshot withButton(SDL_GameControllerButton b)
{
    InputSnapshot s = controller();
    s.controllerButtons[b] = true;
    return s;
}

InputSnapshot withAxis(SDL_GameControllerAxis a, int16_t value)
{
    InputSnapshot s = controller();
    s.controllerAxes[a] = value;
    return s;
}

const size_t CROSS = size_t(Input::Cross);
const size_t L2 = size_t(Input::L2);
const size_t LEFT_Y = size_t(Axis::LeftY);

// One offer to a waiting editor: the key and the controller state it is given, and whether the
// target should take them.
struct Case {
    const char* what;
    Target target;
    SDL_Scancode key;
    InputSnapshot input;
    bool binds;
};

TEST(MappingEditor, EachTargetTakesItsOwnKindOfInput)
{
    // The axis values lie on both sides of the push that counts: 16000 is too little for a button,
    // while 20000 and more in either direction is enough. In the case without a controller the
    // button stays pressed, so only the missing controller can be the reason for refusing it.
    const Case cases[] = {
        {"key from the keyboard", {0, Kind::Key, CROSS}, SDL_SCANCODE_K, controller(), true},
        {"key ignores controller", {0, Kind::Key, CROSS}, SDL_SCANCODE_UNKNOWN, withButton(SDL_CONTROLLER_BUTTON_A), false},
        {"button from a button", {1, Kind::Button, CROSS}, SDL_SCANCODE_UNKNOWN, withButton(SDL_CONTROLLER_BUTTON_B), true},
        {"button from a trigger", {0, Kind::Button, CROSS}, SDL_SCANCODE_UNKNOWN, withAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 30000), true},
        {"button from a stick half", {0, Kind::Button, L2}, SDL_SCANCODE_UNKNOWN, withAxis(SDL_CONTROLLER_AXIS_RIGHTY, -20000), true},
        {"button ignores the keyboard", {0, Kind::Button, CROSS}, SDL_SCANCODE_K, controller(), false},
        {"button ignores a small push", {0, Kind::Button, CROSS}, SDL_SCANCODE_UNKNOWN, withAxis(SDL_CONTROLLER_AXIS_LEFTX, 16000), false},
        {"button needs a controller", {0, Kind::Button, CROSS}, SDL_SCANCODE_UNKNOWN, [] { auto s = withButton(SDL_CONTROLLER_BUTTON_A); s.controller = false; return s; }(), false},
        {"axis from a stick", {1, Kind::Axis, LEFT_Y}, SDL_SCANCODE_UNKNOWN, withAxis(SDL_CONTROLLER_AXIS_RIGHTX, 32767), true},
        {"axis ignores a button", {1, Kind::Axis, LEFT_Y}, SDL_SCANCODE_UNKNOWN, withButton(SDL_CONTROLLER_BUTTON_A), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MappingEditor editor(defaultSettings());
        // Starting from an idle controller means that nothing counts as held, so the first offer
        // can bind at once.
        editor.start(c.target, controller());
        // A copy, not a reference, as the offer may change the editor's settings.
        const PadSettings before = editor.settings();
        EXPECT_EQ(editor.offer(c.key, c.input), c.binds);
        // Refused input leaves the editor waiting for the next offer; a binding ends the wait.
        EXPECT_EQ(editor.waiting().has_value(), !c.binds);
        EXPECT_EQ(editor.settings() == before, !c.binds);
    }
}

TEST(MappingEditor, BindingsReplaceTheOldOnes)
{
    MappingEditor editor(defaultSettings());
    // References into the editor's settings, so the checks below see each new binding without
    // fetching them again.
    const PortMapping& p1 = editor.settings().ports[0];
    const PortMapping& p2 = editor.settings().ports[1];

    editor.start({0, Kind::Key, CROSS}, {});
    editor.offer(SDL_SCANCODE_K, {});
    // Comparing the whole list shows that the new key replaced the default ones and was not added
    // to them.
    EXPECT_EQ(p1.keys[CROSS], std::vector<SDL_Scancode>{SDL_SCANCODE_K});

    editor.start({1, Kind::Button, L2}, controller());
    editor.offer(SDL_SCANCODE_UNKNOWN, withAxis(SDL_CONTROLLER_AXIS_RIGHTY, -20000));
    EXPECT_EQ(p2.buttons[L2],
              (std::vector<ControllerBinding>{{ControllerBinding::Kind::AxisNegative, SDL_CONTROLLER_AXIS_RIGHTY}}));

    // Pushed up or left, the axis is bound reversed.
    editor.start({1, Kind::Axis, LEFT_Y}, controller());
    // The lowest 16-bit value has no positive counterpart in int16_t, so the size of a push has to
    // be worked out in a wider type.
    editor.offer(SDL_SCANCODE_UNKNOWN, withAxis(SDL_CONTROLLER_AXIS_RIGHTX, -32768));
    EXPECT_EQ(p2.axes[LEFT_Y], (AxisBinding{SDL_CONTROLLER_AXIS_RIGHTX, true}));
    editor.start({1, Kind::Axis, LEFT_Y}, controller());
    editor.offer(SDL_SCANCODE_UNKNOWN, withAxis(SDL_CONTROLLER_AXIS_LEFTY, 32767));
    EXPECT_EQ(p2.axes[LEFT_Y], (AxisBinding{SDL_CONTROLLER_AXIS_LEFTY, false}));
    // The other port is untouched.
    EXPECT_EQ(p1.axes, defaultSettings().ports[0].axes);
}

TEST(MappingEditor, InputHeldAtSetCountsOnlyOnceReleasedAndPressedAgain)
{
    MappingEditor editor(defaultSettings());
    const InputSnapshot held = withButton(SDL_CONTROLLER_BUTTON_A);
    editor.start({0, Kind::Button, CROSS}, held);
    // The button held at the start is refused, the idle snapshot then marks it as released, and
    // the same press is taken the third time.
    EXPECT_FALSE(editor.offer(SDL_SCANCODE_UNKNOWN, held));
    EXPECT_FALSE(editor.offer(SDL_SCANCODE_UNKNOWN, controller()));
    EXPECT_TRUE(editor.offer(SDL_SCANCODE_UNKNOWN, held));
    EXPECT_EQ(editor.settings().ports[0].buttons[CROSS],
              (std::vector<ControllerBinding>{{ControllerBinding::Kind::Button, SDL_CONTROLLER_BUTTON_A}}));

    // A stick already pushed must come back before it binds an axis.
    const InputSnapshot pushed = withAxis(SDL_CONTROLLER_AXIS_LEFTX, 30000);
    editor.start({0, Kind::Axis, LEFT_Y}, pushed);
    EXPECT_FALSE(editor.offer(SDL_SCANCODE_UNKNOWN, pushed));
    EXPECT_FALSE(editor.offer(SDL_SCANCODE_UNKNOWN, controller()));
    EXPECT_TRUE(editor.offer(SDL_SCANCODE_UNKNOWN, pushed));
}

TEST(MappingEditor, ClearUnbindsAndCancelStopsWaiting)
{
    MappingEditor editor(defaultSettings());
    editor.clear({0, Kind::Key, CROSS});
    editor.clear({0, Kind::Button, CROSS});
    editor.clear({0, Kind::Axis, LEFT_Y});
    const PortMapping& p = editor.settings().ports[0];
    EXPECT_TRUE(p.keys[CROSS].empty());
    EXPECT_TRUE(p.buttons[CROSS].empty());
    // An axis has a single binding and no list to empty, so NO_AXIS without reversal stands for
    // unbound.
    EXPECT_EQ(p.axes[LEFT_Y], (AxisBinding{NO_AXIS, false}));
    // L2 in the same port keeps its keys: only the named target is cleared.
    EXPECT_EQ(p.keys[L2], defaultSettings().ports[0].keys[L2]);

    editor.start({0, Kind::Key, L2}, {});
    editor.cancel();
    // After cancel() no target is waiting, so a key that would have been bound is refused and the
    // old binding stays.
    EXPECT_FALSE(editor.offer(SDL_SCANCODE_K, {}));
    EXPECT_EQ(p.keys[L2], defaultSettings().ports[0].keys[L2]);
}

}  // namespace
