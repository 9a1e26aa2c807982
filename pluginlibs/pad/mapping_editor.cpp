/*
 * Turns a wait for input into a binding by comparing successive snapshots. start stores the target
 * and what was already held; offer then looks for something newly pressed, writes it into the
 * settings and ends the wait. Without a match the wait goes on.
 */
#include "mapping_editor.h"

namespace kivo_pad {

namespace {

// Beyond half its travel a stick or trigger counts as pushed, as it does
// for a binding while playing.
constexpr int PUSHED = 16384;

// Gives 1, -1 or 0, so 20000 is 1, -20000 is -1 and a slightly drifting stick is 0.
int pushedDirection(int16_t value) { return value >= PUSHED ? 1 : value <= -PUSHED ? -1 : 0; }

}  // namespace

void MappingEditor::start(const Target& target, const InputSnapshot& now)
{
    waiting_ = target;
    before_ = now;
}

void MappingEditor::clear(const Target& target)
{
    PortMapping& p = settings_.ports[target.port];
    switch (target.kind) {
    case Kind::Key: p.keys[target.index].clear(); break;
    case Kind::Button: p.buttons[target.index].clear(); break;
    case Kind::Axis: p.axes[target.index] = {NO_AXIS, false}; break;
    }
}

// Buttons are searched before axes and low indexes first, so one source results even when several
// change at once.
std::optional<ControllerBinding> MappingEditor::newControllerSource(const InputSnapshot& now) const
{
    if (!now.controller) return std::nullopt;
    for (size_t b = 0; b < now.controllerButtons.size(); ++b)
        if (now.controllerButtons[b] && !before_.controllerButtons[b])
            return ControllerBinding{ControllerBinding::Kind::Button, uint8_t(b)};
    for (size_t a = 0; a < now.controllerAxes.size(); ++a) {
        const int d = pushedDirection(now.controllerAxes[a]);
        // Comparing directions lets a stick swung straight from one side to the other count as a
        // new push.
        if (d != 0 && d != pushedDirection(before_.controllerAxes[a]))
            return ControllerBinding{d > 0 ? ControllerBinding::Kind::AxisPositive
                                           : ControllerBinding::Kind::AxisNegative,
                                     uint8_t(a)};
    }
    return std::nullopt;
}

bool MappingEditor::offer(SDL_Scancode pressedKey, const InputSnapshot& now)
{
    if (!waiting_) return false;
    const Target t = *waiting_;
    PortMapping& p = settings_.ports[t.port];
    bool bound = false;
    switch (t.kind) {
    case Kind::Key:
        if (pressedKey != SDL_SCANCODE_UNKNOWN) {
            // The new key replaces the whole list, including any further keys the input had.
            p.keys[t.index] = {pressedKey};
            bound = true;
        }
        break;
    case Kind::Button:
        if (const auto source = newControllerSource(now)) {
            p.buttons[t.index] = {*source};
            bound = true;
        }
        break;
    case Kind::Axis:
        // The direction pushed is the axis's positive one (right or down).
        if (const auto source = newControllerSource(now); source && source->kind != ControllerBinding::Kind::Button) {
            // A stick pushed left or up reads negative, so the axis is stored as inverted and that
            // push becomes the console's positive direction.
            p.axes[t.index] = {source->index, source->kind == ControllerBinding::Kind::AxisNegative};
            bound = true;
        }
        break;
    }
    // Moving the baseline on lets a button held at the start bind once it is released and pressed
    // again.
    before_ = now;
    if (bound) waiting_.reset();
    return bound;
}

}  // namespace kivo_pad
