// The three services every module uses to talk to the user.
#pragma once

#include <cstdarg>

// A message box titled "Kivo Msg".
void showMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text to the console window; nothing without one.
void consolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Dispatches every pending window message without waiting: at the end of
// each vertical blank.
void pumpWindowMessages();
// The variant of the pause loops (the guest is paused, no frame passes); it
// stops early at a quit request.
void pumpWindowMessagesPaused();

// Ends the guest's run and shows the menu again: after Escape, a lost
// connection or an unrecoverable recompiler error. The run returns promptly
// (the caller's frames are left behind); nothing happens without a handler.
void returnToMenu();

// Where the services go. The front end installs its own; the defaults
// print message boxes to standard error and have no console.
using MessageSink = void (*)(const char* text);
using PumpHandler = void (*)(bool paused);
void messagesSetBoxSink(MessageSink sink);
void messagesSetConsoleSink(MessageSink sink);   // null: no console
void messagesSetPump(PumpHandler handler);        // null: nothing to pump
bool messagesHaveConsole();
using MenuHandler = void (*)();
void messagesSetMenuHandler(MenuHandler handler);
