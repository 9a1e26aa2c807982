// Opening a document with the desktop's own program for it.
#pragma once

// Starts the opener for path (a program, never a shell, so that nothing in
// the name is run as a command); 0 when it started.
int shellOpenDocument(const char* path);
