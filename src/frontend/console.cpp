/*
 * Collects console output in memory and echoes it to standard output once consoleOpen has
 * installed receive as the sink. Closing keeps the collected text.
 */
#include "frontend/console.h"

#include <cstdio>

#include "core/emu_config.h"
#include "platform/messages.h"

namespace {

constexpr size_t kKeep = 256 * 1024;

bool open = false;
std::string text;

void receive(const char* chunk)
{
    text += chunk;
    // A text of 262145 bytes is cut to its newest 131072, so that not every later chunk needs an
    // erase.
    if (text.size() > kKeep) text.erase(0, text.size() - kKeep / 2);
    std::fputs(chunk, stdout);
    std::fflush(stdout);
}

}  // namespace

void consoleOpen(bool force)
{
    if ((!emuConfig.PsxOut && !force) || open) return;
    open = true;
    messagesSetConsoleSink(receive);
}

void consoleClose()
{
    open = false;
    messagesSetConsoleSink(nullptr);
}

bool consoleIsOpen() { return open; }
const std::string& consoleText() { return text; }
