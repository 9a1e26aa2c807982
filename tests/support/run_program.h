// Runs host programs (kivo-play, kivo-mkdisc, genisoimage) from tests.
#pragma once

#include <string>
#include <vector>

// Runs args[0] (a path, or a name looked up in PATH) with the rest as its
// arguments, without a shell. Standard output goes to output when one is
// named. The exit status, or -1 when it did not start or did not exit.
int runProgram(const std::vector<std::string>& args, const std::string& output = "");

struct ProgramRun {
    int status = -1;       // exit status; 128 + N when killed by signal N; -1 not started
    std::string output;    // standard output and standard error together
};

struct ProgramOptions {
    std::string workingDir;   // empty: the test's own
    int signalAfterMs = 0;    // > 0: send `signal` this long after the start
    int signal = 0;
    int deadlineMs = 120000;  // still running then: killed, status -1
};

// Runs args like runProgram with both output streams captured. A hang
// fails the test at the deadline instead of stalling it.
ProgramRun runProgramCaptured(const std::vector<std::string>& args, const ProgramOptions& options = {});
