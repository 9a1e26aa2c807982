// The program's one window and its event pump.
#pragma once

#include <cstdint>

// An SDL window ready for an OpenGL context, or null (the reason is shown).
void* windowCreate(const char* title, int width, int height);
void windowDestroy(void* window);
// Hides the mouse pointer while it is over the window (nothing when null).
void windowHideCursor(void* window);

struct WindowEvents {
    void (*keyDown)(int32_t key);   // SDL key code
    void (*keyUp)(int32_t key);
    void (*quit)();
};
// Takes and dispatches every pending event without waiting.
void windowPump(const WindowEvents& events);
// Whether a display is available for windows.
bool windowAvailable();
