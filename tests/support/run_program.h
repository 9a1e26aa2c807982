// Runs host programs (kivo-play, kivo-mkdisc, genisoimage) from tests.
#pragma once

#include <string>
#include <vector>

// Runs args[0] (a path, or a name looked up in PATH) with the rest as its
// arguments, without a shell. Standard output goes to output when one is
// named. The exit status, or -1 when it did not start or did not exit.
int runProgram(const std::vector<std::string>& args, const std::string& output = "");
