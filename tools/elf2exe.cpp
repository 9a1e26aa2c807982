// kivo-elf2exe: turns a little-endian MIPS ELF executable into a PS-X EXE.
//
// The loadable segments become the body (from the lowest load address,
// padded to a multiple of 2048 bytes); memory past the file contents of the
// last segment is described as BSS in the header.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kStackTop = 0x801FFFF0;
constexpr size_t kHeaderSize = 0x800;
constexpr char kRegion[] = "Sony Computer Entertainment Inc. for North America area";

// Reads four bytes, lowest first: 10 00 01 80 gives 0x80010010. Each byte is widened before its
// shift, since a promoted int would shift a high top byte into the sign bit. Nothing checks the
// range here; main does so before it reads.
uint32_t get32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

uint16_t get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}

// Returns the exit status, so that main can report and leave in one statement.
int fail(const std::string& message)
{
    std::fprintf(stderr, "kivo-elf2exe: %s\n", message.c_str());
    return 1;
}

// The fields of a program header at offsets 4, 8, 16 and 20; the physical address at 12 is left
// out.
struct Segment {
    uint32_t offset, vaddr, fileSize, memSize;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return fail("usage: kivo-elf2exe INPUT.elf OUTPUT.exe");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return fail(std::string("cannot open ") + argv[1]);
    std::vector<uint8_t> elf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // 52 bytes is the size of a 32-bit ELF header, which puts the fixed offsets read below in
    // range. The literal is split because the E would otherwise be taken as a further hex digit of
    // \x7f.
    if (elf.size() < 52 || std::memcmp(elf.data(), "\x7f" "ELF", 4) != 0) return fail("not an ELF file");
    if (elf[4] != 1 || elf[5] != 1) return fail("not a 32-bit little-endian ELF file");
    if (get16(elf, 18) != 8) return fail("not a MIPS executable");

    const uint32_t entry = get32(elf, 24);
    const uint32_t phoff = get32(elf, 28);
    const uint16_t phentsize = get16(elf, 42);
    const uint16_t phnum = get16(elf, 44);
    // The sum is made in 64 bits, as a large phoff could wrap in 32 and pass. An entry needs 32
    // bytes for the fields read from it.
    if (phentsize < 32 || uint64_t(phoff) + uint64_t(phnum) * phentsize > elf.size())
        return fail("program headers run past the end of the file");

    std::vector<Segment> segments;
    for (uint16_t i = 0; i < phnum; i++) {
        size_t ph = phoff + size_t(i) * phentsize;
        if (get32(elf, ph) != 1 || get32(elf, ph + 20) == 0) continue;  // PT_LOAD with memory
        Segment s{get32(elf, ph + 4), get32(elf, ph + 8), get32(elf, ph + 16), get32(elf, ph + 20)};
        if (uint64_t(s.offset) + s.fileSize > elf.size()) return fail("segment runs past the end of the file");
        segments.push_back(s);
    }
    if (segments.empty()) return fail("no loadable segment");

    uint32_t base = UINT32_MAX, fileEnd = 0, memEnd = 0;
    for (const Segment& s : segments) {
        base = std::min(base, s.vaddr);
        // fileEnd is where stored bytes stop and memEnd where used memory stops; the difference
        // becomes the BSS.
        fileEnd = std::max(fileEnd, s.vaddr + s.fileSize);
        memEnd = std::max(memEnd, s.vaddr + s.memSize);
    }
    if (base < 0x80010000 || memEnd > 0x80200000) return fail("program does not fit between 0x80010000 and the end of RAM");

    // Zero-filled, so gaps between segments load as zeros.
    std::vector<uint8_t> body(fileEnd - base, 0);
    for (const Segment& s : segments)
        std::copy_n(elf.begin() + s.offset, s.fileSize, body.begin() + (s.vaddr - base));
    // Rounds up to whole 2048-byte blocks: 2304 bytes become 4096, and 4096 stay 4096.
    body.resize((body.size() + 2047) / 2048 * 2048, 0);

    std::vector<uint8_t> header(kHeaderSize, 0);
    std::memcpy(header.data(), "PS-X EXE", 8);
    put32(header, 0x10, entry);
    put32(header, 0x18, base);
    // The size counts the padded body without the header.
    put32(header, 0x1C, uint32_t(body.size()));
    if (memEnd > fileEnd) {
        put32(header, 0x28, fileEnd);
        // The length is rounded up to whole words: 0x101 becomes 0x104. The start stays at the
        // unpadded fileEnd, so the BSS may overlap the zeros that pad the body.
        put32(header, 0x2C, (memEnd - fileEnd + 3) & ~3u);
    }
    put32(header, 0x30, kStackTop);
    std::memcpy(header.data() + 0x4C, kRegion, sizeof kRegion - 1);

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    out.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
    out.close();
    // Tested after close, so that a failure to flush the last buffered bytes is reported too.
    if (!out) return fail(std::string("cannot write ") + argv[2]);
    return 0;
}
