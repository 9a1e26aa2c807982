/*
 * Parses the command line, then hands over to the headless session or the desktop, whose result
 * becomes the exit code. Bad arguments print the usage on standard error and give 2; help gives 0.
 */
#include "frontend/main.h"

#include <cstdio>
#include <string>

#include "frontend/cli.h"
#include "frontend/commands.h"
#include "frontend/desktop.h"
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
        std::printf("%s\nkeys while a game runs:\n%s", cliUsage(argv[0]).c_str(), keysHelp());
        return 0;
    }
    return options.headless ? sessionRun(options) : desktopRun(options);
}
