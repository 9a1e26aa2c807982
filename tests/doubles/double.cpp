/*
 * Keeps the log as one growing string and the answers and call counters together in one table. An
 * export calls record, which raises its counter and then appends a line, and asks value for the
 * result a test has set. Because the table is shared, doubleClear resets the counters and drops
 * the answers at once, so a test must set its answers after clearing.
 */
#include "double.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kMaxLines = 400000;

std::string calls;
int lines = 0;
std::map<std::string, int64_t> values;

}  // namespace

namespace doubles {

void count(const char* name) { values[std::string("calls.") + name]++; }

void record(const char* name, const char* format, ...)
{
    count(name);
    if (lines >= kMaxLines) return;
    lines++;
    calls += name;
    if (format) {
        char text[512];
        va_list ap;
        va_start(ap, format);
        // Arguments longer than 511 characters are cut, not overrun.
        std::vsnprintf(text, sizeof text, format, ap);
        va_end(ap);
        calls += ' ';
        calls += text;
    }
    calls += '\n';
}

int64_t value(const char* name, int64_t fallback)
{
    auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
}

void set(const char* name, int64_t v) { values[name] = v; }

}  // namespace doubles

// Points into the live log, so it holds only until the next recorded call or doubleClear.
PLUGIN_EXPORT const char* doubleCalls() { return calls.c_str(); }

PLUGIN_EXPORT void doubleClear()
{
    calls.clear();
    lines = 0;
    values.clear();
}

PLUGIN_EXPORT void doubleSet(const char* name, int64_t value) { doubles::set(name, value); }

PLUGIN_EXPORT int64_t doubleGet(const char* name) { return doubles::value(name); }
