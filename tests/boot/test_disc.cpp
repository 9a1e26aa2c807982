/*
 * Builds the inputs of the boot tests and looks into the results. makeExe and buildIso produce an
 * executable and a disc image; rootSector, findRecord and recordExtent walk the image's
 * directories, the sector from one step leading to the next. TestCdrom then puts the test
 * library's read functions into the global cdrLib while it lives.
 */
#include "test_disc.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/library.h"
#include "run_program.h"

namespace {

uint32_t get32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Stores little-endian whatever the host's byte order. The four bytes must already exist, as the
// vector is not grown.
void put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}

template <typename Fn>
Fn symbol(void* library, const char* name)
{
    return reinterpret_cast<Fn>(libSymbol(library, name));
}

}  // namespace

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool writeFile(const std::string& path, const Bytes& data)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return bool(out);
}

Bytes makeExe(uint32_t pc, uint32_t gp, uint32_t textAddress, const Bytes& body, uint32_t stack)
{
    // Rounds up to whole sectors: a body of 2049 bytes takes 4096, an empty one 0. The header
    // stores this padded size, not the body's own.
    const size_t padded = (body.size() + kIsoSector - 1) / kIsoSector * kIsoSector;
    Bytes exe(kIsoSector + padded, 0);
    std::memcpy(exe.data(), "PS-X EXE", 8);
    put32(exe, 0x10, pc);
    put32(exe, 0x14, gp);
    put32(exe, 0x18, textAddress);
    put32(exe, 0x1C, uint32_t(padded));
    put32(exe, 0x30, stack);
    std::copy(body.begin(), body.end(), exe.begin() + kIsoSector);
    return exe;
}

std::string buildIso(const std::string& dir, const std::string& label, const std::vector<DiscFile>& files)
{
    const std::string root = dir + "/root";
    std::error_code ec;
    // Files left by an earlier build in the same directory would otherwise end up in the new
    // image.
    std::filesystem::remove_all(root, ec);
    std::filesystem::create_directories(root, ec);
    for (const DiscFile& f : files)
        if (!writeFile(root + "/" + f.path, f.data)) return "";
    const std::string iso = dir + "/disc.iso";
    if (runProgram({"genisoimage", "-quiet", "-o", iso, "-V", label, root}) != 0) return "";
    return iso;
}

// Sector 16 holds the primary volume descriptor. The root's directory record starts at byte 156 in
// it, with the extent 2 bytes further on.
uint32_t rootSector(const Bytes& iso) { return get32(iso, 16 * kIsoSector + 158); }

uint32_t recordExtent(const Bytes& iso, size_t record) { return get32(iso, record + 2); }

size_t findRecord(const Bytes& iso, uint32_t sector, const std::string& name)
{
    size_t at = size_t(sector) * kIsoSector;
    const size_t end = at + kIsoSector;
    // A record starts with its own length, which leads to the next one; a length of 0 ends the
    // list. The search stays within this one sector.
    while (at < end && iso[at] != 0) {
        const size_t length = iso[at + 32];
        if (std::string(reinterpret_cast<const char*>(&iso[at + 33]), length) == name) return at;
        at += iso[at];
    }
    return 0;
}

// The table is copied before anything can fail, so the destructor can restore it after an early
// return too. cdrLib changes only once the image is open, and only in the two read entries.
TestCdrom::TestCdrom(const std::string& image) : saved_(cdrLib)
{
    library_ = libOpen(KIVO_TEST_CDR);
    if (!library_) return;
    auto setPath = symbol<CDRsetImagePathFn>(library_, "CDRsetImagePath");
    auto open = symbol<CDRopenFn>(library_, "CDRopen");
    auto readTrack = symbol<CDRreadTrackFn>(library_, "CDRreadTrack");
    auto getBuffer = symbol<CDRgetBufferFn>(library_, "CDRgetBuffer");
    if (!setPath || !open || !readTrack || !getBuffer) return;
    setPath(image.c_str());
    if (open() != 0) return;
    cdrLib.CDRreadTrack = readTrack;
    cdrLib.CDRgetBuffer = getBuffer;
    ok_ = true;
}

TestCdrom::~TestCdrom()
{
    // Restored before the library is closed, so that cdrLib never points into unloaded code.
    cdrLib = saved_;
    if (library_) libClose(library_);
}
