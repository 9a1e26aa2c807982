// The windowed front end: start-up with the settings file, the main window
// with its menu and dialogs, running the guest and coming back to the menu.
#pragma once

#include "frontend/cli.h"

// The program's exit status. Without a display it says so and returns 1.
int desktopRun(const CliOptions& options);
