// The command line of kivo-mkdisc.
#pragma once

#include <string>
#include <vector>

namespace mkdisc {

struct Graft {
    std::string discPath;   // upper-case 8.3 components separated by '/'
    std::string hostPath;
};

struct Options {
    bool help = false;
    std::string output;           // the .cue; the .bin goes beside it
    std::string tree;             // host directory copied to the disc's root
    std::string bootExe;          // host PS-X EXE booted through SYSTEM.CNF
    std::string bootName = "PSX.EXE";
    std::string stack = "801FFFF0";
    std::string volumeId = "KIVODISC";
    std::string region;           // "", "us", "eu" or "jp"
    std::string isoTool;          // "", "genisoimage" or "xorriso"
    std::vector<Graft> files;
    std::vector<Graft> xaFiles;   // host files of 2336-byte Mode 2 sectors
    std::vector<std::string> audioTracks;
};

// Parses the arguments; on an error returns false with the message.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);

std::string usage();

}  // namespace mkdisc
