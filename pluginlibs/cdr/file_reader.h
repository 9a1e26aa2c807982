// A read-only file opened once and read at offsets (no shared position).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cd {

class FileReader {
public:
    FileReader() = default;
    ~FileReader();
    FileReader(FileReader&& other) noexcept;
    FileReader& operator=(FileReader&& other) noexcept;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Opens a regular file; false with the reason in error.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return fd_ >= 0; }
    uint64_t size() const { return size_; }
    const std::string& path() const { return path_; }
    // Reads exactly size bytes at offset; false when the file has fewer.
    bool read(uint64_t offset, void* data, size_t size) const;
    // Reads what there is up to size bytes and zero-fills the rest; the count read.
    size_t readPadded(uint64_t offset, void* data, size_t size) const;

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    std::string path_;
};

}  // namespace cd
