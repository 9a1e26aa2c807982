// A window of the desktop drawn with ImGui over a model: dialogs, the file
// browser, the console. Views are kept on a stack; the top one is modal.
#pragma once

#include <functional>
#include <memory>

class View {
public:
    virtual ~View() = default;
    // Draws one frame; false once the view is closed.
    virtual bool draw() = 0;
    // Escape: what the view's Cancel (or OK, where it has no Cancel) does.
    virtual void cancel() = 0;
};

// Runs action after the frame being drawn, outside ImGui: commands that
// may ask the user (a modal box) or start the guest.
void desktopDefer(std::function<void()> action);

// Ends the program with status once the frame is drawn: the libraries are
// released and the console closed first.
void desktopQuit(int status);

// Carries out a menu command as if it had been chosen.
void desktopCommandById(int id);

// Opens a view above the others (how the NetPlay dialog comes in).
void desktopOpenView(std::unique_ptr<View> view);
// A menu command whose dialog another module provides (CMD_NETPLAY).
void desktopSetCommand(int id, void (*handler)());

// Labels through the language lookup, with the menu's '&' marks removed
// ("&&" stays one '&').
const char* uiText(const char* english);
