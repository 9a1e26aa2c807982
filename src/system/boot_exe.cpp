#include <cstdio>
#include <cstring>

#include "bus/memory.h"
#include "core/cpu.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "system/boot.h"

namespace {

constexpr uint32_t kHeaderSize = 0x800;
constexpr uint32_t kDefaultStack = 0x801FFF00;

// Whether guest code can start at address: RAM and its mirrors in the
// cached and uncached segments. Anything else (the BIOS's reset vector
// above all) is no place to begin a program.
bool startsInRam(uint32_t address)
{
    const bool segment = address < 0x20000000 || (address >= 0x80000000 && address < 0xC0000000);
    return segment && (address & 0x1FFFFFFF) < 0x800000 && (address & 3) == 0;
}

}  // namespace

int bootLoadExe(const char* fileName, bool* runnable)
{
    if (runnable) *runnable = false;
    std::strcpy(CdromId, "SLUS99999");
    std::strcpy(CdromLabel, "SLUS_999.99");

    std::FILE* f = fileOpenRead(fileName);
    if (!f) {
        showMessage("Error opening file: %s", fileName);
        return 0;
    }
    uint8_t header[kHeaderSize] = {};
    const size_t got = std::fread(header, 1, kHeaderSize, f);
    if (got < 8 || std::memcmp(header, "PS-X EXE", 8) != 0) {
        if (got >= 3 && std::memcmp(header, "CPE", 3) == 0)
            showMessage("Kivo found that you wanna use a CPE file. CPE files not supported");
        else if (got >= 2 && memLoad16(header) == 0x0162)
            showMessage("Kivo found that you wanna use a COFF file. COFF files not supported");
        else
            showMessage("This file is not a psx file");
        std::fclose(f);
        return 1;
    }

    const uint32_t pc = memLoad32(header + 0x10);
    const uint32_t gp = memLoad32(header + 0x14);
    const uint32_t textAddress = memLoad32(header + 0x18);
    const uint32_t textSize = memLoad32(header + 0x1C);
    const uint32_t stack = memLoad32(header + 0x30);

    // Only what the file holds is loaded, and only into the buffer the text
    // address lies in: a text running past the end of RAM is cut there.
    uint8_t* target = memPointer(textAddress);
    const uint32_t room = memSpan(textAddress);
    if (target && got == kHeaderSize) {
        const size_t n = std::fread(target, 1, textSize < room ? textSize : room, f);
        (void)n;
    }
    // What the file holds beyond its header, whether or not it all fitted.
    std::fseek(f, 0, SEEK_END);
    const long fileBytes = std::ftell(f);
    std::fclose(f);
    const uint64_t textHeld = fileBytes > long(kHeaderSize) ? uint64_t(fileBytes) - kHeaderSize : 0;

    // A short file still loads what it has, but is never run silently.
    bool ok = true;
    if (got < kHeaderSize) {
        showMessage("The executable %s is truncated: it holds %zu bytes, less than its 2048-byte header", fileName,
                    got);
        ok = false;
    } else if (textHeld < textSize) {
        showMessage("The executable %s is truncated: its header gives %u bytes of text, the file holds %llu",
                    fileName, unsigned(textSize), static_cast<unsigned long long>(textHeld));
        ok = false;
    }
    if (ok && !startsInRam(pc)) {
        showMessage("The executable %s starts at 0x%08X, outside RAM: it cannot run", fileName, unsigned(pc));
        ok = false;
    }
    if (runnable) *runnable = ok;

    cpuState.pc = pc;
    cpuState.gpr[GP] = gp;
    cpuState.gpr[SP] = stack ? stack : kDefaultStack;
    return 1;
}
