// The questions dialogs put to the user: a box with OK, or Yes/No. The
// desktop draws them as modal boxes; tests answer them.
#pragma once

// yesNo false: an OK box, whose answer is ignored.
using PromptHandler = bool (*)(const char* title, const char* text, bool yesNo);
void promptsSetHandler(PromptHandler handler);   // null: boxes go to stderr, questions are answered No

void promptBox(const char* title, const char* text);
bool promptYesNo(const char* title, const char* text);
