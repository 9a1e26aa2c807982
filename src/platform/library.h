// Dynamic libraries.
#pragma once

void* libOpen(const char* path);
// The export or null; remembers a failed lookup for libLastError.
void* libSymbol(void* handle, const char* name);
// "Error Loading Symbol" after a failed lookup (and forgets it), else null.
const char* libLastError();
void libClose(void* handle);
// The loader's own explanation of the last libOpen failure.
const char* libOpenError();
