// Kivo processes for the network play tests and benchmark: each started
// with its output read through a pipe, every wait bounded, and every
// process still running killed when its owner goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PlayerProcess {
public:
    // Starts args[0] with the rest as arguments; standard output and error
    // both go to output().
    explicit PlayerProcess(const std::vector<std::string>& args);
    ~PlayerProcess();
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Reads output until it holds text or the limit passes.
    bool waitForText(const std::string& text, std::chrono::milliseconds limit);
    // The exit status, or nothing when the process did not end in time (it
    // is then killed).
    std::optional<int> wait(std::chrono::milliseconds limit);
    void signal(int sig);
    const std::string& output() const { return output_; }

private:
    void readAvailable(int timeoutMs);

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
    std::optional<int> status_;
};

// The port a hosting kivo-play announced ("... port N"), or 0.
uint16_t announcedPort(const std::string& output);

// Lines of a movie file: each button word in base 2.
std::string movieText(const std::vector<uint16_t>& words);
