// Reads the 44100 Hz 16-bit stereo WAV files the SPU library writes, and
// measures what the tests need from them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace spu_test {

struct Wav {
    bool valid = false;
    std::string error;
    std::vector<int16_t> left, right;
};

inline uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Checks the header against the file's real size and format.
inline Wav readWav(const std::string& path)
{
    Wav w;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        w.error = "cannot open " + path;
        return w;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    const uint8_t* h = bytes.data();
    if (bytes.size() < 44 || std::string(reinterpret_cast<const char*>(h), 4) != "RIFF" ||
        std::string(reinterpret_cast<const char*>(h + 8), 8) != "WAVEfmt " ||
        std::string(reinterpret_cast<const char*>(h + 36), 4) != "data") {
        w.error = "not a canonical WAV file";
        return w;
    }
    if (le32(h + 4) != bytes.size() - 8) w.error = "RIFF size does not match the file";
    else if (le32(h + 40) != bytes.size() - 44) w.error = "data size does not match the file";
    else if (le32(h + 16) != 16 || le16(h + 20) != 1 || le16(h + 22) != 2 || le32(h + 24) != 44100 ||
             le32(h + 28) != 44100 * 4 || le16(h + 32) != 4 || le16(h + 34) != 16)
        w.error = "not 44100 Hz 16-bit stereo PCM";
    if (!w.error.empty()) return w;
    for (size_t i = 44; i + 4 <= bytes.size(); i += 4) {
        w.left.push_back(static_cast<int16_t>(le16(&bytes[i])));
        w.right.push_back(static_cast<int16_t>(le16(&bytes[i + 2])));
    }
    w.valid = true;
    return w;
}

// Frequency from the rising zero crossings between the first and the last.
inline double frequency(const std::vector<int16_t>& s, size_t from, size_t to)
{
    size_t first = 0, last = 0, count = 0;
    for (size_t i = from + 1; i < to && i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (!count) first = i;
            last = i;
            ++count;
        }
    }
    return count < 2 ? 0.0 : (count - 1) * 44100.0 / double(last - first);
}

// Index range [first, last] of samples whose magnitude exceeds the threshold.
inline std::pair<long, long> audibleSpan(const std::vector<int16_t>& s, int threshold)
{
    long first = -1, last = -1;
    for (size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) > threshold) {
            if (first < 0) first = long(i);
            last = long(i);
        }
    }
    return {first, last};
}

}  // namespace spu_test
