// Numbered snapshot files: "snap/kivo_0001.png", "snap/kivo_0002.png", ...
// relative to the working directory.
#pragma once

#include <string>

namespace kivo::gpu {

constexpr const char* SNAPSHOT_DIR = "snap";
constexpr int MAX_SNAPSHOTS = 9999;

// Creates the directory when needed and returns the first free name in
// it, or "" when the directory cannot be made or every number is taken.
std::string nextSnapshotPath(const std::string& dir);

}  // namespace kivo::gpu
