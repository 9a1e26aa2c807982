// Test discs: files written by the test into a directory, made into an ISO
// image with genisoimage and served through the test CD-ROM library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/plugins.h"

using Bytes = std::vector<uint8_t>;

struct DiscFile {
    std::string path;   // below the disc's root, with '/'
    Bytes data;
};

Bytes bytesOf(const std::string& text);
Bytes readFile(const std::string& path);
bool writeFile(const std::string& path, const Bytes& data);

// A PS-X EXE: the 2048-byte header, then the body padded to whole sectors.
Bytes makeExe(uint32_t pc, uint32_t gp, uint32_t textAddress, const Bytes& body, uint32_t stack);

// Writes the files below dir/root and builds dir/disc.iso with the volume
// label; returns the image's path, or "" when genisoimage failed.
std::string buildIso(const std::string& dir, const std::string& label, const std::vector<DiscFile>& files);

// Offset in the image of the directory record named `name` (ISO name, with
// its version) in the directory whose extent is `sector`; 0 when absent.
size_t findRecord(const Bytes& iso, uint32_t sector, const std::string& name);
uint32_t rootSector(const Bytes& iso);
// The extent of the record at offset.
uint32_t recordExtent(const Bytes& iso, size_t record);

constexpr size_t kIsoSector = 2048;

// The test CD-ROM library, opened on an image and bound into cdrLib for the
// lifetime of the object; the previous entries come back afterwards.
class TestCdrom {
public:
    explicit TestCdrom(const std::string& image);
    ~TestCdrom();
    TestCdrom(const TestCdrom&) = delete;
    TestCdrom& operator=(const TestCdrom&) = delete;
    bool ok() const { return ok_; }

private:
    void* library_ = nullptr;
    CdrLibrary saved_;
    bool ok_ = false;
};
