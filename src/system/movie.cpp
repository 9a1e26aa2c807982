// A movie is "movie.txt": one line per poll of the first controller, the
// button word in base 2 without leading zeros (0 is an empty line), each
// line ended by a line feed. Reading is safe against any content:
// - a line is consumed whole, however long it is, and counts as one poll;
//   its first 16 characters decide the value and the rest is ignored;
// - any character other than "0" and "1" among those (a carriage return,
//   a zero byte, any binary junk) makes the line invalid: -1;
// - a last line without its line feed is dropped (0), as is the end of the
//   file.
// In playback "tmp.tmp" receives each consumed line byte for byte, so that
// its size is always the read position in "movie.txt"; loading a slot copy
// depends on that.
#include "system/movie.h"

#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/messages.h"

namespace {

constexpr const char* kMovieFile = "movie.txt";
constexpr const char* kPlayedFile = "tmp.tmp";
constexpr int kDigits = 16;
constexpr size_t kChunk = 4096;

std::FILE* movieFile = nullptr;    // record: written; playback: read
std::FILE* playedFile = nullptr;   // playback: the lines played so far

bool recording() { return MovieMode == 1; }

void closeFile(std::FILE*& f)
{
    if (f) std::fclose(f);
    f = nullptr;
}

struct Copy {
    long long bytes;   // read from the source
    bool written;      // all of them reached the destination
};

// Copies the rest of src into dst (which may be null: the copy is then only
// counted). Errors are reported on the console and the copy goes on to the
// end of the source.
Copy copyStream(std::FILE* src, std::FILE* dst)
{
    char buffer[kChunk];
    Copy c = {0, dst != nullptr};
    bool readError = false;
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, src);
        if (std::ferror(src) && !readError) {
            readError = true;
            consolePrintf("MOVIE: Error reading source file.\n");
        }
        if (n == 0) break;
        c.bytes += static_cast<long long>(n);
        if (dst && std::fwrite(buffer, 1, n, dst) != n) c.written = false;
    }
    if (dst && std::fflush(dst) != 0) c.written = false;
    if (!c.written) consolePrintf("MOVIE: Error writing destination file.\n");
    return c;
}

// Replaces path with the whole of src. The copy goes to a temporary file
// that replaces path only when it was written completely, so a failed
// copy leaves the old file as it was.
void copyInto(std::FILE* src, const char* path)
{
    dirCreateForFile(path);
    const std::string temp = fileTempName(path);
    std::FILE* dst = std::fopen(temp.c_str(), "wb");
    if (!dst) {
        consolePrintf("MOVIE: Error writing destination file.\n");
        return;
    }
    const Copy c = copyStream(src, dst);
    const bool closed = std::fclose(dst) == 0;
    if (c.written && !closed) consolePrintf("MOVIE: Error writing destination file.\n");
    if (c.written && closed) fileReplace(temp.c_str(), path);
    else std::remove(temp.c_str());
}

void copyFileInto(const char* from, const char* path)
{
    std::FILE* src = std::fopen(from, "rb");
    if (!src) {
        consolePrintf("MOVIE: Error reading source file.\n");
        return;
    }
    copyInto(src, path);
    std::fclose(src);
}

// Mirrors the bytes start..end of the movie (the line just consumed) into
// "tmp.tmp"; the movie's position ends at end again.
void mirrorLine(long start, long end)
{
    if (!playedFile || std::fseek(movieFile, start, SEEK_SET) != 0) return;
    char buffer[kChunk];
    for (long left = end - start; left > 0;) {
        const size_t want = size_t(left) < sizeof buffer ? size_t(left) : sizeof buffer;
        const size_t n = std::fread(buffer, 1, want, movieFile);
        if (n == 0) break;
        std::fwrite(buffer, 1, n, playedFile);
        left -= long(n);
    }
    std::fseek(movieFile, end, SEEK_SET);
    std::fflush(playedFile);
}

void recordStateCopy(int mode, const char* path)
{
    closeFile(movieFile);
    if (mode == 1) {
        if (std::FILE* src = std::fopen(path, "rb")) {
            copyInto(src, kMovieFile);
            std::fclose(src);
        }
    } else {
        copyFileInto(kMovieFile, path);
    }
    movieFile = std::fopen(kMovieFile, "ab");
}

void playbackStateCopy(int mode, const char* path)
{
    closeFile(playedFile);
    if (mode == 1) {
        std::FILE* src = std::fopen(path, "rb");
        if (!src) {
            playedFile = std::fopen(kPlayedFile, "ab");
            return;
        }
        playedFile = std::fopen(kPlayedFile, "wb");
        const Copy c = copyStream(src, playedFile);
        std::fclose(src);
        if (movieFile) std::fseek(movieFile, long(c.bytes), SEEK_SET);
        return;
    }
    copyFileInto(kPlayedFile, path);
    playedFile = std::fopen(kPlayedFile, "ab");
}

}  // namespace

void movieOpen()
{
    closeFile(movieFile);
    closeFile(playedFile);
    if (recording()) {
        movieFile = std::fopen(kMovieFile, "wb");
    } else {
        movieFile = std::fopen(kMovieFile, "rb");
        playedFile = std::fopen(kPlayedFile, "wb");
    }
}

void movieClose()
{
    closeFile(movieFile);
    closeFile(playedFile);
    if (!recording()) std::remove(kPlayedFile);
}

void movieWriteButtons(uint16_t word)
{
    if (!recording() || !movieFile) return;
    char digits[kDigits + 1];
    int n = 0;
    for (uint32_t v = word; v > 0; v >>= 1) digits[n++] = char('0' + (v & 1));
    char line[kDigits + 2];
    for (int i = 0; i < n; i++) line[i] = digits[n - 1 - i];
    line[n] = '\n';
    std::fwrite(line, 1, size_t(n + 1), movieFile);
    std::fflush(movieFile);
}

int movieReadButtons()
{
    if (recording() || !movieFile) return 0;
    const long start = std::ftell(movieFile);
    if (start < 0) return 0;
    int value = 0;
    int length = 0;
    bool valid = true;
    for (;;) {
        const int c = std::fgetc(movieFile);
        if (c == EOF) return 0;
        if (c == '\n') break;
        if (length++ >= kDigits || !valid) continue;
        if (c != '0' && c != '1') {
            valid = false;
            continue;
        }
        value = 2 * value + (c - '0');
        if (value == 0) valid = false;   // a leading zero
    }
    mirrorLine(start, std::ftell(movieFile));
    return valid ? value : -1;
}

void movieStateCopy(int mode, const char* path)
{
    if (recording()) recordStateCopy(mode, path);
    else playbackStateCopy(mode, path);
}
