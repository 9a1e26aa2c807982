// The raw disc image and its cue sheet.
#pragma once

#include <string>

#include "mkdisc_options.h"

namespace mkdisc {

// Wraps the ISO image as track 1 (raw Mode 2 sectors), puts the XA files'
// sectors in place and appends the audio tracks; writes the .bin and the
// .cue named by the options. Throws std::runtime_error on failure.
void writeDisc(const Options& options, const std::string& isoPath);

}  // namespace mkdisc
