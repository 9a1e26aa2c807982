#include <cstdio>
#include <cstring>

#include "bus/memory.h"
#include "core/cpu.h"
#include "platform/messages.h"
#include "system/boot.h"

namespace {

constexpr uint32_t kHeaderSize = 0x800;
constexpr uint32_t kDefaultStack = 0x801FFF00;

}  // namespace

int bootLoadExe(const char* fileName)
{
    std::strcpy(CdromId, "SLUS99999");
    std::strcpy(CdromLabel, "SLUS_999.99");

    std::FILE* f = std::fopen(fileName, "rb");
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
        memCodeStored(target, uint32_t(n));
    }
    std::fclose(f);

    cpuState.pc = pc;
    cpuState.gpr[GP] = gp;
    cpuState.gpr[SP] = stack ? stack : kDefaultStack;
    return 1;
}
