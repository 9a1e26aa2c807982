// Host input through SDL: the keyboard state and one game controller per
// port, picked up and dropped as they are plugged in and out. The front end
// pumps SDL's events; this side only reads the state they leave.
#pragma once

#include <SDL.h>

#include <array>

#include "pad_mapping.h"

namespace kivo_pad {

class HostInput {
public:
    HostInput() = default;
    HostInput(const HostInput&) = delete;
    HostInput& operator=(const HostInput&) = delete;
    ~HostInput() { close(); }

    // Starts SDL's game controller support; false when it is not available
    // (the keyboard still works).
    bool open();
    void close();

    // The state of port 0 or 1, served by the game controller with that
    // number among the connected ones (-1: none).
    InputSnapshot snapshot(size_t port, int controllerNumber);

private:
    struct Slot {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID id = -1;
        int joysticksSeen = -1;   // SDL_NumJoysticks at the last search
    };

    void drop(Slot& slot);
    void attach(size_t port, int controllerNumber);

    bool controllersReady_ = false;
    std::array<Slot, 2> slots_;
};

}  // namespace kivo_pad
