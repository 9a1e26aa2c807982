#include "frontend/main.h"

#include <cstdio>
#include <string>

#include "frontend/cli.h"
#include "frontend/session.h"

int frontendMain(int argc, char** argv)
{
    CliOptions options;
    std::string error;
    if (!cliParse(argc, argv, options, error)) {
        std::fprintf(stderr, "kivo: %s\n\n%s", error.c_str(), cliUsage(argv[0]).c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(cliUsage(argv[0]).c_str(), stdout);
        return 0;
    }
    return sessionRun(options);
}
