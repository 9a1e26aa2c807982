/*
 * Formats printf-style messages and hands them to replaceable handlers held in file-level
 * pointers. Message boxes go to stderr until another sink is set; console text, window pumping and
 * the menu request do nothing while their pointer is null. The text passed to a sink lives only
 * for that call.
 */
#include "platform/messages.h"

#include <cstdio>
#include <string>

namespace {

// The whole text, however long the names in it are.
std::string formatText(const char* format, va_list ap)
{
    // Measuring uses up a va_list, so it runs on a copy and leaves ap for the real pass. A length
    // of 3 gives a 4-byte buffer, whose terminator pop_back then drops.
    va_list again;
    va_copy(again, ap);
    const int length = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    if (length <= 0) return {};
    std::string text(size_t(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, ap);
    text.pop_back();
    return text;
}

void printBox(const char* text) { std::fprintf(stderr, "Kivo Msg: %s\n", text); }

MessageSink boxSink = printBox;
MessageSink consoleSink = nullptr;
PumpHandler pumpHandler = nullptr;
MenuHandler menuHandler = nullptr;

}  // namespace

void showMessage(const char* format, ...)
{
    if (!boxSink) return;
    va_list ap;
    va_start(ap, format);
    const std::string text = formatText(format, ap);
    va_end(ap);
    boxSink(text.c_str());
}

void consolePrintf(const char* format, ...)
{
    if (!consoleSink) return;
    va_list ap;
    va_start(ap, format);
    const std::string text = formatText(format, ap);
    va_end(ap);
    consoleSink(text.c_str());
}

void pumpWindowMessages()
{
    if (pumpHandler) pumpHandler(false);
}

void pumpWindowMessagesPaused()
{
    if (pumpHandler) pumpHandler(true);
}

void messagesSetBoxSink(MessageSink sink) { boxSink = sink; }
void messagesSetConsoleSink(MessageSink sink) { consoleSink = sink; }
void messagesSetPump(PumpHandler handler) { pumpHandler = handler; }
bool messagesHaveConsole() { return consoleSink != nullptr; }

void returnToMenu()
{
    if (menuHandler) menuHandler();
}

void messagesSetMenuHandler(MenuHandler handler) { menuHandler = handler; }
