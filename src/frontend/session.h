// One headless run of the machine as the command line asks for it.
#pragma once

#include "frontend/cli.h"

// Loads the libraries, runs the guest until it is stopped, writes the
// outputs asked for and shuts down; the program's exit status.
int sessionRun(const CliOptions& options);
