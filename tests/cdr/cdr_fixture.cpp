/*
 * Drives the CD-ROM library through its exported functions and makes the image bytes it is tested
 * with. The first use of cdr() loads the plug-in and binds its entries, and the open, read and
 * track helpers all go through that one table. The library holds the current disc and the last
 * sector read, so an image must be opened before readView, and lastQ refers to the read before it.
 * On the file side, taggedFile cuts the stored part out of taggedSector's raw sectors, and tagOf
 * finds the same tag again in a view, which starts 12 bytes into the raw sector.
 */
#include "cdr_fixture.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace {

// Fn is deduced from the table field, so the cast always matches the field's declared type. A
// missing export throws here instead of leaving a null pointer to be called later.
template <typename Fn>
void bind(void* handle, Fn& entry, const char* name)
{
    entry = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!entry) throw std::runtime_error(std::string("libkivo_cdr.so lacks ") + name);
}

CdrExports load()
{
    const std::string path = std::string(KIVO_PLUGIN_DIR) + "/libkivo_cdr.so";
    // RTLD_NOW makes an unresolved symbol fail here, not in the middle of a test. The handle stays
    // open because the bound pointers lead into the library.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(dlerror());
    CdrExports e{};
// One name gives both the field and the symbol string, so the two cannot drift apart.
#define BIND(name) bind(handle, e.name, #name)
    BIND(PSEgetLibType);
    BIND(PSEgetLibName);
    BIND(PSEgetLibVersion);
    BIND(CDRinit);
    BIND(CDRshutdown);
    BIND(CDRopen);
    BIND(CDRclose);
    BIND(CDRgetTN);
    BIND(CDRgetTD);
    BIND(CDRreadTrack);
    BIND(CDRgetBuffer);
    BIND(CDRgetBufferSub);
    BIND(CDRgetStatus);
    BIND(CDRplay);
    BIND(CDRstop);
    BIND(CDRgetDriveLetter);
    BIND(CDRconfigure);
    BIND(CDRtest);
    BIND(CDRabout);
    BIND(CDRsetImagePath);
    BIND(CDRgetLastError);
    BIND(CDRreadCDDA);
#undef BIND
    e.CDRinit();
    return e;
}

uint8_t bcd(int n) { return uint8_t((n / 10) << 4 | n % 10); }

}  // namespace

const CdrExports& cdr()
{
    static const CdrExports exports = load();
    return exports;
}

int32_t openImage(const std::string& path)
{
    // A test may leave its image open, so the old one is closed before the path changes.
    cdr().CDRclose();
    cdr().CDRsetImagePath(path.c_str());
    const int32_t result = cdr().CDRopen();
    // As the host does: a failed open is reported with the library's words.
    if (result < 0) std::fprintf(stderr, "%s\n", cdr().CDRgetLastError());
    return result;
}

std::vector<uint8_t> readView(int32_t abs)
{
    // For example, 477 becomes 00:06:27, passed as the bytes 0x00, 0x06, 0x27.
    uint8_t time[3] = {bcd(abs / 4500), bcd(abs / 75 % 60), bcd(abs % 75)};
    if (cdr().CDRreadTrack(time) != 0) return {};
    const uint8_t* p = cdr().CDRgetBuffer();
    if (!p) return {};
    return std::vector<uint8_t>(p, p + 2340);
}

std::vector<uint8_t> lastQ()
{
    const uint8_t* p = cdr().CDRgetBufferSub();
    if (!p) return {};
    return std::vector<uint8_t>(p + 11, p + 23);
}

int32_t trackStart(uint8_t track)
{
    uint8_t b[3];
    if (cdr().CDRgetTD(track, b) != 0) return -1;
    // The entry answers frame, second, minute in plain binary, not BCD: 27, 6, 0 gives 477.
    return b[2] * 4500 + b[1] * 75 + b[0];
}

std::vector<uint8_t> taggedSector(uint8_t file, uint32_t index, bool audio)
{
    std::vector<uint8_t> s(RAW);
    for (int k = 0; k < RAW; k++) s[k] = uint8_t(file * 37 + index * 11 + k * 3);
    if (!audio) {
        const uint8_t sync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
        std::copy(sync, sync + 12, s.begin());
        // The header address is that of a file starting at 00:02:00, wherever a sheet later places
        // it.
        const int32_t abs = int32_t(index) + 150;
        s[12] = bcd(abs / 4500);
        s[13] = bcd(abs / 75 % 60);
        s[14] = bcd(abs % 75);
        s[15] = 0x02;
        const uint8_t sub[4] = {0, 0, 0x08, 0};
        std::copy(sub, sub + 4, s.begin() + 16);
        std::copy(sub, sub + 4, s.begin() + 20);
    }
    // The tag overwrites the pattern last, at raw offset 24; the index keeps its low 24 bits.
    s[24] = file;
    s[25] = uint8_t(index);
    s[26] = uint8_t(index >> 8);
    s[27] = uint8_t(index >> 16);
    return s;
}

std::vector<uint8_t> taggedFile(uint8_t file, uint32_t count, int size, bool audio)
{
    // The stored part of each sector: a 2048-byte file keeps the user data
    // from raw offset 24, a 2336-byte one everything from offset 16.
    const int from = size == RAW ? 0 : size == 2048 ? 24 : 16;
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < count; i++) {
        const std::vector<uint8_t> s = taggedSector(file, i, audio);
        out.insert(out.end(), s.begin() + from, s.begin() + from + size);
    }
    return out;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void writeText(const std::string& path, const std::string& text)
{
    writeBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

Tag tagOf(const std::vector<uint8_t>& view)
{
    // A failed read gives an empty view; file 0xFF keeps it distinct from a synthesised sector's
    // 0.
    if (view.size() < 16) return {0xFF, 0};
    return {view[12], uint32_t(view[13]) | uint32_t(view[14]) << 8 | uint32_t(view[15]) << 16};
}

std::string mkdiscPath() { return std::string(KIVO_BUILD_DIR) + "/tools/kivo-mkdisc"; }

