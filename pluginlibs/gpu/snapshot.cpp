/*
 * Probes numbered names upward from 1, leaving the file itself to the caller.
 */
#include "snapshot.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace kivo::gpu {

std::string nextSnapshotPath(const std::string& dir)
{
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return {};
    struct stat info;
    // EEXIST also covers a plain file of that name.
    if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
    for (int n = 1; n <= MAX_SNAPSHOTS; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/kivo_%04d.png", n);
        const std::string path = dir + name;
        // lstat counts a dangling link as taken.
        if (lstat(path.c_str(), &info) != 0 && errno == ENOENT) return path;
    }
    return {};
}

}  // namespace kivo::gpu
