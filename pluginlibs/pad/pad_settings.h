// The pad library's settings file: the mapping of both ports as text, one
// binding a line ("port1.key.Cross = X"). A binding name given in the file
// replaces that input's defaults; repeating the line adds a binding, an
// empty value leaves the input unbound.
#pragma once

#include <string>
#include <vector>

#include "pad_mapping.h"

namespace kivo_pad {

// The file in the working directory (the data directory).
constexpr const char* SETTINGS_FILE = "pad.cfg";
// Longer files are not settings files.
constexpr size_t SETTINGS_MAX_SIZE = 64 * 1024;

// Applies the text over settings; every line that cannot be used is
// skipped and described in problems ("line 3: ...").
void parseSettings(const std::string& text, PadSettings& settings, std::vector<std::string>& problems);
std::string formatSettings(const PadSettings& settings);

// A binding as the file writes it ("a", "+lefttrigger", "-righty"); an
// unbound axis is empty.
std::string bindingText(const ControllerBinding& b);
std::string axisText(const AxisBinding& b);

// The defaults with the file's lines applied; a missing file is no problem.
PadSettings loadSettings(const char* path, std::vector<std::string>& problems);
// Writes the whole file through a temporary file that then replaces it.
// 0 or -1.
int saveSettings(const char* path, const PadSettings& settings);

}  // namespace kivo_pad
