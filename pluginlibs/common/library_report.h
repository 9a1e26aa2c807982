// What a library's configure, test and about entries tell the user.
#pragma once

#include <string>

// A message box while SDL shows windows, otherwise standard output.
void libraryReport(const char* title, const std::string& text);
