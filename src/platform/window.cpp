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

bool windowAvailable() { return initVideo(); }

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
