#include "pad_input.h"

namespace kivo_pad {

namespace {

// The device of the game controller with that number among the connected
// ones. When the other port holds it (the numbers moved up as a controller
// before it was unplugged), the first controller nobody holds; -1: none.
int pickDevice(int joysticks, int controllerNumber, SDL_JoystickID otherId)
{
    int number = 0;
    int firstFree = -1;
    bool numberTaken = false;
    for (int device = 0; device < joysticks; ++device) {
        if (!SDL_IsGameController(device)) continue;
        const bool taken = otherId >= 0 && SDL_JoystickGetDeviceInstanceID(device) == otherId;
        if (number++ == controllerNumber) {
            if (!taken) return device;
            numberTaken = true;
        }
        if (!taken && firstFree < 0) firstFree = device;
    }
    return numberTaken ? firstFree : -1;
}

}  // namespace

bool HostInput::open()
{
    if (!controllersReady_) controllersReady_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    return controllersReady_;
}

void HostInput::close()
{
    for (Slot& slot : slots_) drop(slot);
    if (controllersReady_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    controllersReady_ = false;
}

void HostInput::drop(Slot& slot)
{
    if (slot.controller) SDL_GameControllerClose(slot.controller);
    slot = Slot{};
}

// Looks for the controller again only when the set of devices changed.
void HostInput::attach(size_t port, int controllerNumber)
{
    Slot& slot = slots_[port];
    const int joysticks = SDL_NumJoysticks();
    if (joysticks == slot.joysticksSeen) return;
    slot.joysticksSeen = joysticks;
    const Slot& other = slots_[1 - port];
    const int device = pickDevice(joysticks, controllerNumber, other.controller ? other.id : -1);
    if (device < 0) return;
    slot.controller = SDL_GameControllerOpen(device);
    if (slot.controller) slot.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(slot.controller));
}

InputSnapshot HostInput::snapshot(size_t port, int controllerNumber)
{
    InputSnapshot in;
    in.keys = SDL_GetKeyboardState(&in.keyCount);
    if (!controllersReady_ || port >= slots_.size()) return in;
    Slot& slot = slots_[port];
    if (slot.controller && !SDL_GameControllerGetAttached(slot.controller)) drop(slot);
    if (!slot.controller && controllerNumber >= 0) attach(port, controllerNumber);
    if (!slot.controller) return in;
    in.controller = true;
    for (size_t b = 0; b < in.controllerButtons.size(); ++b)
        in.controllerButtons[b] = SDL_GameControllerGetButton(slot.controller, SDL_GameControllerButton(b)) != 0;
    for (size_t a = 0; a < in.controllerAxes.size(); ++a)
        in.controllerAxes[a] = SDL_GameControllerGetAxis(slot.controller, SDL_GameControllerAxis(a));
    return in;
}

}  // namespace kivo_pad
