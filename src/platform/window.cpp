#include "platform/window.h"

#include <SDL.h>

#include "platform/messages.h"

namespace {
bool videoReady = false;

bool initVideo()
{
    if (videoReady) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
    videoReady = true;
    return true;
}
}  // namespace

// SDL falls back to drivers that show nothing (offscreen, dummy) when no
// display answers; a window there is no window for the user, unless they
// asked for that driver themselves.
bool windowAvailable()
{
    if (!initVideo()) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    const bool invisible = SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (invisible && !(asked && SDL_strcmp(asked, driver) == 0)) {
        SDL_SetError("no display answered");
        return false;
    }
    return true;
}

void* windowCreate(const char* title, int width, int height)
{
    if (!initVideo()) {
        showMessage("Could not open a window: %s", SDL_GetError());
        return nullptr;
    }
    SDL_Window* w = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!w) showMessage("Could not open a window: %s", SDL_GetError());
    return w;
}

void windowDestroy(void* window)
{
    if (window) SDL_DestroyWindow(static_cast<SDL_Window*>(window));
}

void windowHideCursor(void* window)
{
    if (window) SDL_ShowCursor(SDL_DISABLE);
}
