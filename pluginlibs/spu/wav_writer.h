// Records the mixed output into a WAV file: 44100 Hz, 16-bit, stereo. The
// header's sizes are fixed up when the file is closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "mixer.h"

namespace spu {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Starts a new file (closing the previous one); false when it cannot be created.
    bool open(const std::string& path);
    void write(const StereoFrame* frames, uint32_t count);
    // Fixes up the header, closes and puts the file in place; false when any
    // write failed (the old file at the path then stays as it was).
    bool close();
    bool isOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    uint32_t frames() const { return dataBytes_ / 4; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string tempPath_;
    uint32_t dataBytes_ = 0;
    bool failed_ = false;
};

}  // namespace spu
