/*
 * Falls back to flushed standard output both without SDL video and when the message box itself
 * fails.
 */
#include "library_report.h"

#include <SDL.h>

#include <cstdio>

void libraryReport(const char* title, const std::string& text)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) &&
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text.c_str(), nullptr) == 0)
        return;
    std::printf("%s\n%s\n", title, text.c_str());
    std::fflush(stdout);
}
