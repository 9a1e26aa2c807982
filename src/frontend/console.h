// The console: everything written with consolePrintf while the PsxOut
// setting is on, kept for the "Psx Output" window and echoed to the terminal.
#pragma once

#include <string>

// Opens it when PsxOut is on (or forced: --console) and it is not open yet.
void consoleOpen(bool force = false);
void consoleClose();
bool consoleIsOpen();
// What the console has received, the oldest text dropped past a limit.
const std::string& consoleText();
