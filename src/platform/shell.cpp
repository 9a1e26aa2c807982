#include "platform/shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <csignal>

extern char** environ;

int shellOpenDocument(const char* path)
{
    // The opener is not waited for: it is left to the system once it ends.
    std::signal(SIGCHLD, SIG_IGN);
    char opener[] = "xdg-open";
    char* argv[] = {opener, const_cast<char*>(path), nullptr};
    pid_t pid;
    return posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) == 0 ? 0 : -1;
}
