// The ISO9660 file system of the disc, made by genisoimage or xorriso.
#pragma once

#include <string>

#include "mkdisc_options.h"

namespace mkdisc {

// Stages the boot files, the system area and the XA placeholders in
// workDir and runs the ISO tool (with an argument vector, no shell) to
// write the image to isoPath. Throws std::runtime_error on failure.
void buildIso(const Options& options, const std::string& workDir, const std::string& isoPath);

// The sectors an XA source file holds; throws when it is not a whole
// number of 2336-byte sectors.
uint64_t xaSectorCount(const std::string& hostPath);

}  // namespace mkdisc
