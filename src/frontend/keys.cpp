/*
 * Turns key presses into actions on the running guest: leaving for the menu, run state, save
 * states, frame limit and snapshot. Each test in keyPressed returns once it has handled its key,
 * so only keys that none of them claims reach the GPU library.
 */
#include "frontend/keys.h"

#include <SDL_keycode.h>

#include "core/cpu.h"
#include "core/emu_config.h"
#include "frontend/commands.h"
#include "platform/messages.h"
#include "plugins/plugins.h"
#include "system/savestate.h"

namespace {

// Frame limit options of the number pad keys 0-6 and the decimal point.
struct FrameLimitKey {
    int32_t key;
    uint32_t option;
};
constexpr FrameLimitKey kFrameLimitKeys[] = {
    {SDLK_KP_0, 7}, {SDLK_KP_1, 1}, {SDLK_KP_2, 2}, {SDLK_KP_3, 3},
    {SDLK_KP_4, 4}, {SDLK_KP_5, 5}, {SDLK_KP_6, 6}, {SDLK_KP_PERIOD, 0},
};

}  // namespace

void keysStopForMenu()
{
    // Clearing running also makes keyPressed ignore keys from now on.
    running = 0;
    cpuRequestStop();
}

void keyPressed(int32_t key)
{
    if (!running) return;
    if (key == SDLK_ESCAPE) {
        returnToMenu();
        return;
    }
    if (key == SDLK_SPACE) {
        runState = 2;
        return;
    }
    if (key == SDLK_p) {
        runState ^= 1;
        return;
    }
    // The digit key codes are consecutive, so key 1 gives slot 0 and key 9 gives slot 8; F1 to F9
    // below load the same numbers.
    if (key >= SDLK_1 && key <= SDLK_9) {
        stateSaveKeySlot(key - SDLK_1);
        return;
    }
    if (key >= SDLK_F1 && key <= SDLK_F9) {
        stateLoadKeySlot(key - SDLK_F1);
        return;
    }
    for (const FrameLimitKey& k : kFrameLimitKeys) {
        if (k.key == key) {
            gpuLib.GPUsetframelimit(k.option);
            return;
        }
    }
    if (key == SDLK_F12) {
        // F12 ends here even when QKeys suppresses the snapshot; the GPU library does not see the
        // key.
        if (!emuConfig.QKeys) gpuLib.GPUmakeSnapshot();
        return;
    }
    // The rest are the GPU library's own (frame rate display, scaling).
    gpuLib.GPUkeypressed(key);
}
