/*
 * Runs a child process with its output in a pipe and collects that output while waiting for a text
 * or for the exit. Both waits drain the pipe through readAvailable, so a talkative child does not
 * block on a full pipe. A set status_ means the child has been reaped; its pid may then belong to
 * another process and must not be signalled.
 */
#include "players.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

PlayerProcess::PlayerProcess(const std::vector<std::string>& args)
{
    int pipeFds[2];
    if (args.empty() || pipe2(pipeFds, O_CLOEXEC) != 0) return;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        execv(argv[0], argv.data());
        // Reached only if execv failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // While the parent held a write end, the pipe would never report its end.
    close(pipeFds[1]);
    out_ = pipeFds[0];
    if (pid_ < 0) {
        close(out_);
        out_ = -1;
    }
}

PlayerProcess::~PlayerProcess()
{
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
}

void PlayerProcess::readAvailable(int timeoutMs)
{
    if (out_ < 0) {
        // Sleeping keeps the callers' loops from spinning once the output has ended.
        if (timeoutMs > 0) usleep(useconds_t(timeoutMs) * 1000);
        return;
    }
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return;
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n > 0) {
        output_.append(buffer, size_t(n));
    } else if (n == 0) {
        close(out_);
        out_ = -1;
    }
}

bool PlayerProcess::waitForText(const std::string& text, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output_.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        readAvailable(20);
        if (out_ < 0 && output_.find(text) == std::string::npos) return false;
    }
    return true;
}

std::optional<int> PlayerProcess::wait(std::chrono::milliseconds limit)
{
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!status_) {
        int raw = 0;
        const pid_t r = waitpid(pid_, &raw, WNOHANG);
        if (r == pid_) {
            // Death by a signal is reported as in a shell: SIGKILL (9) gives 137.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            status_ = -1;
            return std::nullopt;
        }
        readAvailable(20);
    }
    while (out_ >= 0) readAvailable(100);
    return status_;
}

void PlayerProcess::signal(int sig)
{
    if (pid_ > 0 && !status_) kill(pid_, sig);
}

uint16_t announcedPort(const std::string& output)
{
    const size_t at = output.find("waiting for player 2 on ");
    if (at == std::string::npos) return 0;
    const size_t port = output.find(" port ", at);
    if (port == std::string::npos) return 0;
    // Skips the six characters of " port "; strtoul stops at the first non-digit.
    return uint16_t(std::strtoul(output.c_str() + port + 6, nullptr, 10));
}

std::string movieText(const std::vector<uint16_t>& words)
{
    std::string text;
    for (uint16_t w : words) {
        std::string line;
        // The lowest bit comes first and each next one goes in front: 6 gives "0", "10", "110". A
        // zero word gives an empty line.
        for (uint32_t v = w; v; v >>= 1) line.insert(line.begin(), char('0' + (v & 1)));
        text += line + "\n";
    }
    return text;
}
