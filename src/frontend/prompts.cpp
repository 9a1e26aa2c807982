/*
 * Routes both kinds of prompt through one shared handler pointer, tested on each call, so either
 * works before a handler is set.
 */
#include "frontend/prompts.h"

#include <cstdio>

namespace {
PromptHandler handler = nullptr;
}

void promptsSetHandler(PromptHandler h) { handler = h; }

void promptBox(const char* title, const char* text)
{
    if (handler) handler(title, text, false);
    else std::fprintf(stderr, "%s: %s\n", title, text);
}

bool promptYesNo(const char* title, const char* text) { return handler && handler(title, text, true); }
