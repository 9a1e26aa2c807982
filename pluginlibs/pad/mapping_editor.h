// The mapping editor's logic apart from its drawing: which binding waits
// for the next host input, and what that input binds. Keys come from the
// keyboard; controller buttons, trigger or stick halves from the port's game
// controller; console axes from a stick pushed beyond half its travel.
#pragma once

#include <optional>
#include <utility>

#include "pad_mapping.h"

namespace kivo_pad {

class MappingEditor {
public:
    enum class Kind { Key, Button, Axis };
    struct Target {
        size_t port;
        Kind kind;
        size_t index;   // an Input, or an Axis for Kind::Axis
        bool operator==(const Target&) const = default;
    };

    explicit MappingEditor(PadSettings settings) : settings_(std::move(settings)) {}

    const PadSettings& settings() const { return settings_; }
    PortMapping& port(size_t p) { return settings_.ports[p]; }
    const std::optional<Target>& waiting() const { return waiting_; }

    // The next input that goes down binds the target; another start
    // replaces it. Input held at the start does not count.
    void start(const Target& target, const InputSnapshot& now);
    void cancel() { waiting_.reset(); }
    // Unbinds every source of the target.
    void clear(const Target& target);

    // One look at the host's input; true when it bound the waiting target.
    bool offer(SDL_Scancode pressedKey, const InputSnapshot& now);

private:
    std::optional<ControllerBinding> newControllerSource(const InputSnapshot& now) const;

    PadSettings settings_;
    std::optional<Target> waiting_;
    InputSnapshot before_;
};

}  // namespace kivo_pad
