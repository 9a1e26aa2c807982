// Starting guest programs: executable files, CD identification and boot.
#pragma once

#include <cstdint>

extern char CdromLabel[33];
extern char CdromId[10];

// A file on the disc: its first sector (numbered from the start of the
// data, without the two-second lead-in) and its length in bytes.
struct IsoEntry {
    uint32_t sector;
    uint32_t size;
};

int isoFindFile(uint8_t* directory, uint8_t* position, const char* path);
// Looks a path (directories separated by backslashes) up from the root.
int bootFindDiscFile(const char* path, IsoEntry& entry);
// The 2048 user-data bytes of one sector; -1 when it cannot be read.
int bootReadDiscSector(uint32_t sector, uint8_t* data);
int bootIdentifyDisc();
int bootStartDisc();
// Why the last bootStartDisc failed, in words for the user ("" after a boot).
const char* bootLastError();
int bootLoadDiscFile(const char* path, uint8_t* header);
// runnable, when given, tells whether the file loaded whole and can start:
// false for other kinds of file, truncated files and entry points outside RAM.
int bootLoadExe(const char* fileName, bool* runnable = nullptr);
