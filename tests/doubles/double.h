// What every test double shares: a log of the calls the host made, and a
// table of named values that set the double's answers and count its calls.
// Each double is its own shared library, so each has its own log and table.
#pragma once

#include <cstdint>

#include "plugin_interface.h"

// The test's side, looked up with dlsym in the loaded double:
// the calls so far, one line each ("GPUopen", "GPUwriteDataMem 800 ..."),
PLUGIN_EXPORT const char* doubleCalls();
// forget the calls and every value,
PLUGIN_EXPORT void doubleClear();
// set a value the double answers with,
PLUGIN_EXPORT void doubleSet(const char* name, int64_t value);
// and read one back (counters are "calls.<export>"; 0 when unset).
PLUGIN_EXPORT int64_t doubleGet(const char* name);

// The double's side.
namespace doubles {

// Appends one line to the log (the log keeps the first 400000 lines; the
// counters count every call) and counts the call under "calls.<name>".
void record(const char* name, const char* format = nullptr, ...) __attribute__((format(printf, 2, 3)));
// Counts a call without a log line (for calls made thousands of times).
void count(const char* name);
int64_t value(const char* name, int64_t fallback = 0);
void set(const char* name, int64_t v);

}  // namespace doubles
