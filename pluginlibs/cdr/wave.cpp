/*
 * Steps through the RIFF chunks of a file until it reaches the samples, and reports their offset
 * and size. The format chunk must come before the data and must describe CD audio, so the samples
 * can be used without conversion.
 */
#include "wave.h"

#include <cstring>

namespace cd {

namespace {

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

bool waveFind(const FileReader& file, WaveData& data, std::string& error)
{
    const uint64_t fileSize = file.size();
    uint8_t riff[12];
    if (!file.read(0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    bool haveFormat = false;
    for (uint64_t at = 12; at + 8 <= fileSize;) {
        uint8_t chunk[8];
        if (!file.read(at, chunk, sizeof chunk)) break;
        const uint64_t size = le32(chunk + 4);
        const uint64_t body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            uint8_t fmt[16];
            // A longer format chunk is accepted; only its first 16 bytes are looked at.
            if (size < sizeof fmt || !file.read(body, fmt, sizeof fmt)) {
                error = "the WAVE format chunk is cut short";
                return false;
            }
            // The 4 is the bytes per stereo sample: two channels of two bytes.
            if (le16(fmt) != 1 || le16(fmt + 2) != 2 || le32(fmt + 4) != 44100 || le16(fmt + 12) != 4 || le16(fmt + 14) != 16) {
                error = "the WAVE file is not 44100 Hz 16-bit stereo PCM";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = "the WAVE file has no format chunk before its data";
                return false;
            }
            data.offset = body;
            // A data chunk that claims more than the file holds is cut to the file.
            data.size = body + size <= fileSize ? size : fileSize - body;
            return true;
        }
        // Chunks are padded to an even length: one of 5 bytes at 12 puts the next at 26. The sums
        // are 64-bit, so a huge size ends the loop instead of wrapping.
        at = body + size + (size & 1);
    }
    error = "the WAVE file has no data chunk";
    return false;
}

}  // namespace cd
