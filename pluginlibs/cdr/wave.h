// RIFF/WAVE files holding CD audio: where their samples are.
#pragma once

#include <cstdint>
#include <string>

#include "file_reader.h"

namespace cd {

struct WaveData {
    uint64_t offset = 0;   // of the first sample in the file
    uint64_t size = 0;     // bytes of samples
};

// Walks the chunks of a WAVE file (any order, unknown ones skipped) and
// finds its samples; they must be 44100 Hz, 16-bit, stereo PCM. On failure
// returns false with the reason in error.
bool waveFind(const FileReader& file, WaveData& data, std::string& error);

}  // namespace cd
