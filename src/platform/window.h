// The program's one window.
#pragma once

#include <cstdint>

// An SDL window ready for an OpenGL context, or null (the reason is shown).
void* windowCreate(const char* title, int width, int height);
void windowDestroy(void* window);
// Hides the mouse pointer while it is over the window (nothing when null).
void windowHideCursor(void* window);

// Whether a display is available for windows the user can see.
bool windowAvailable();
