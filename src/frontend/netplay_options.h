// The --netplay settings of a run: the lines that override net.cfg, handed
// to the network library after every load of the libraries.
#pragma once

#include <string>

// Keeps the lines (empty: none); with lines, network play that is off
// plays through Kivo's own network library.
void netplaySetOptions(const std::string& lines);
// 0, or -1 (said on standard error) when the library cannot take the
// lines. Nothing to do without lines.
int netplayApplyOptions();
