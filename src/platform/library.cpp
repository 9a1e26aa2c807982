/*
 * Loads shared libraries through dlopen and keeps two separate error records: the loader's text
 * from the last failed open, and a flag for the last symbol lookup.
 */
#include "platform/library.h"

#include <dlfcn.h>

#include <string>

namespace {
bool symbolMissing = false;
std::string openError;
}

void* libOpen(const char* path)
{
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = dlerror();
        openError = e ? e : "";
    }
    return handle;
}

void* libSymbol(void* handle, const char* name)
{
    void* p = handle ? dlsym(handle, name) : nullptr;
    // A successful lookup also clears an earlier failure that nobody read.
    symbolMissing = (p == nullptr);
    return p;
}

const char* libLastError()
{
    if (!symbolMissing) return nullptr;
    symbolMissing = false;
    return "Error Loading Symbol";
}

void libClose(void* handle)
{
    if (handle) dlclose(handle);
}

const char* libOpenError() { return openError.c_str(); }
