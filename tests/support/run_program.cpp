/*
 * Starts host programs with posix_spawnp and turns their wait status into one int. runProgram
 * blocks until the child ends. runProgramCaptured polls instead, so that it can send a signal on
 * time and enforce a deadline; both output streams go to a temporary file that it reads back once
 * the child is gone.
 */
#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

int runProgram(const std::vector<std::string>& args, const std::string& output)
{
    if (args.empty()) return -1;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // The strings stay owned by args; the null pointer marks the end of the vector for
    // posix_spawnp.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // Death by a signal gives -1 here, while runProgramCaptured reports it as 128 + N.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

long long nowMs()
{
    timespec t;
    // A monotonic clock keeps changes of the wall clock out of the measured delays.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

}  // namespace

ProgramRun runProgramCaptured(const std::vector<std::string>& args, const ProgramOptions& options)
{
    ProgramRun run;
    if (args.empty()) return run;
    char name[] = "/tmp/kivo-run-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return run;
    // The open descriptor keeps the file alive, so no return path has to delete it.
    unlink(name);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    // Both streams share one file offset, so their writes follow each other instead of
    // overwriting.
    posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
    if (!options.workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workingDir.c_str());
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        close(fd);
        return run;
    }
    const long long start = nowMs();
    // With no signal asked for, it counts as already sent.
    bool signalled = options.signalAfterMs <= 0;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        const long long elapsed = nowMs() - start;
        if (!signalled && elapsed >= options.signalAfterMs) {
            kill(pid, options.signal);
            signalled = true;
        }
        if (elapsed >= options.deadlineMs) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            // Overwrites the SIGKILL status, so that a missed deadline leaves run.status at -1 and
            // not 137.
            status = -1;
            break;
        }
        usleep(10000);
    }
    if (status != -1) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The child wrote through this same file offset, which now stands past its output.
    lseek(fd, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) run.output.append(buffer, size_t(n));
    close(fd);
    return run;
}
