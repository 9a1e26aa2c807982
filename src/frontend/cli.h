// The command line: what a user or a test asks a run to do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct CliOptions {
    bool headless = false;
    bool help = false;
    std::string exe;            // PS-X EXE to run
    std::string cd;             // disc image to boot
    std::string bios;           // BIOS image; empty: the built-in BIOS
    bool interpreter = false;
    std::optional<uint32_t> cycles;
    std::optional<uint32_t> frames;
    bool console = false;
    uint32_t trace = 0;
    std::string pluginDir;      // empty: Plugin/ beside the program
    std::string gpu = "libkivo_gpu.so";
    std::string spu = "libkivo_spu.so";
    std::string cdr = "libkivo_cdr.so";
    std::string pad1 = "libkivo_pad.so";
    std::string pad2 = "libkivo_pad.so";
    std::string net = "Disabled";
    std::string netplay;        // network library settings lines from --netplay
    std::string dataDir;        // empty: the program's directory
    std::string mcd1;
    std::string mcd2;
    std::optional<int> psxType;   // forced NTSC (0) or PAL (1)
    std::string screenshot;
    std::string vram;
    std::string wav;
    std::string saveState;
    std::string loadState;
};

// Parses argv into options; on an error returns false with the message.
bool cliParse(int argc, char** argv, CliOptions& options, std::string& error);

// The text of --help.
std::string cliUsage(const char* program);
