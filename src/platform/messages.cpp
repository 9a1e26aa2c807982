#include "platform/messages.h"

#include <cstdio>

namespace {

constexpr size_t kBufferSize = 520;

void printBox(const char* text) { std::fprintf(stderr, "Kivo Msg: %s\n", text); }

MessageSink boxSink = printBox;
MessageSink consoleSink = nullptr;
PumpHandler pumpHandler = nullptr;

}  // namespace

void showMessage(const char* format, ...)
{
    char text[kBufferSize];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (boxSink) boxSink(text);
}

void consolePrintf(const char* format, ...)
{
    if (!consoleSink) return;
    char text[kBufferSize];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    consoleSink(text);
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
