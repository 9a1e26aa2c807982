/*
 * Owns one file descriptor and reads from it at explicit offsets, so no call depends on an earlier
 * one's position. The size is taken once in open() and bounds the reads after it. read() accepts
 * or refuses a range as a whole and leaves the transfer to readPadded().
 */
#include "file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/files.h"

namespace cd {

FileReader::~FileReader()
{
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so just one object closes the descriptor.
FileReader::FileReader(FileReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), path_(std::move(other.path_))
{
}

FileReader& FileReader::operator=(FileReader&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        path_ = std::move(other.path_);
    }
    return *this;
}

bool FileReader::open(const std::string& path, std::string& error)
{
    // Never blocks: a FIFO or device under an image's name is refused.
    const int fd = fileOpenReadFd(path.c_str());
    if (fd < 0) {
        error = errno == EINVAL ? path + " is not a regular file" : "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    *this = FileReader();
    // Reached only once the new file is open and measured, so a failed open keeps the previous
    // file.
    fd_ = fd;
    size_ = uint64_t(st.st_size);
    path_ = path;
    return true;
}

bool FileReader::read(uint64_t offset, void* data, size_t size) const
{
    // Compares with size_ - offset because offset + size could wrap around.
    return offset <= size_ && size <= size_ - offset && readPadded(offset, data, size) == size;
}

size_t FileReader::readPadded(uint64_t offset, void* data, size_t size) const
{
    auto* out = static_cast<uint8_t*>(data);
    size_t done = 0;
    // pread may return less than asked, so it is repeated until the request or the file ends.
    while (fd_ >= 0 && done < size && offset + done < size_) {
        const ssize_t n = ::pread(fd_, out + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    std::memset(out + done, 0, size - done);
    return done;
}

}  // namespace cd
