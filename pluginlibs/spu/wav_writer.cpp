/*
 * Streams stereo frames into a temporary WAV file and moves it over the target path on closing.
 * Opening writes a header with a data size of zero to hold its 44 bytes; each write appends frames
 * and counts their bytes, and closing rewrites the header from that count. A failed write is
 * remembered until closing, which then deletes the temporary file.
 */
#include "wav_writer.h"

#include <array>
#include <cstdio>

#include <unistd.h>

#include "platform/files.h"

namespace spu {

namespace {

constexpr uint32_t HEADER_BYTES = 44;
constexpr uint32_t SAMPLE_RATE = 44100;
constexpr uint32_t CHANNELS = 2;
constexpr uint32_t BYTES_PER_FRAME = 4;
// The RIFF sizes are 32-bit: stop before the file's size would overflow them.
constexpr uint32_t MAX_DATA_BYTES = 0xFFFFFFFFu - HEADER_BYTES - BYTES_PER_FRAME;

void put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Low half first, so 0x11223344 is stored as 44 33 22 11 whatever the host's byte order.
void put32(uint8_t* p, uint32_t v)
{
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

std::array<uint8_t, HEADER_BYTES> header(uint32_t dataBytes)
{
    std::array<uint8_t, HEADER_BYTES> h{};
    uint8_t* p = h.data();
    auto tag = [](uint8_t* at, const char* text) {
        for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(text[i]);
    };
    tag(p, "RIFF");
    // The RIFF size leaves out the first 8 bytes: one 4-byte frame gives 40.
    put32(p + 4, dataBytes + HEADER_BYTES - 8);
    tag(p + 8, "WAVE");
    tag(p + 12, "fmt ");
    put32(p + 16, 16);
    put16(p + 20, 1);   // PCM
    put16(p + 22, CHANNELS);
    put32(p + 24, SAMPLE_RATE);
    put32(p + 28, SAMPLE_RATE * BYTES_PER_FRAME);
    put16(p + 32, BYTES_PER_FRAME);
    put16(p + 34, 16);
    tag(p + 36, "data");
    put32(p + 40, dataBytes);
    return h;
}

}  // namespace

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::string& path)
{
    close();
    // The recording grows beside the old file, which it replaces only once
    // it is complete: a full disk or a crash leaves the old one as it was.
    const std::string temp = fileTempName(path.c_str());
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    const auto h = header(0);
    if (std::fwrite(h.data(), 1, h.size(), f) != h.size()) {
        std::fclose(f);
        std::remove(temp.c_str());
        return false;
    }
    // Members change only once the header is written, so a failed open leaves the writer closed.
    file_ = f;
    path_ = path;
    tempPath_ = temp;
    dataBytes_ = 0;
    failed_ = false;
    return true;
}

void WavWriter::write(const StereoFrame* frames, uint32_t count)
{
    if (!file_ || failed_ || count == 0) return;
    // Dividing the room left avoids overflow in count * 4; frames beyond it are dropped without
    // setting failed_.
    if (count > (MAX_DATA_BYTES - dataBytes_) / BYTES_PER_FRAME) count = (MAX_DATA_BYTES - dataBytes_) / BYTES_PER_FRAME;
    uint8_t buffer[4096 * BYTES_PER_FRAME];
    while (count > 0) {
        const uint32_t n = count < 4096 ? count : 4096;
        for (uint32_t i = 0; i < n; ++i) {
            put16(buffer + 4 * i, static_cast<uint16_t>(frames[i].left));
            put16(buffer + 4 * i + 2, static_cast<uint16_t>(frames[i].right));
        }
        if (std::fwrite(buffer, BYTES_PER_FRAME, n, file_) != n) {
            // Sticky: later writes return at once.
            failed_ = true;
            return;
        }
        dataBytes_ += n * BYTES_PER_FRAME;
        frames += n;
        count -= n;
    }
}

bool WavWriter::close()
{
    if (!file_) return true;
    bool ok = !failed_;
    const auto h = header(dataBytes_);
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), file_) != h.size()) ok = false;
    // fsync sees only what fflush has handed to the system, and both must precede the replacement
    // so that the path never names unwritten data.
    if (std::fflush(file_) != 0 || fsync(fileno(file_)) != 0) ok = false;
    if (std::fclose(file_) != 0) ok = false;
    // Cleared even on failure, so a second close, such as the destructor's, does nothing.
    file_ = nullptr;
    if (!ok) {
        std::remove(tempPath_.c_str());
        return false;
    }
    return fileReplace(tempPath_.c_str(), path_.c_str()) == 0;
}

}  // namespace spu
