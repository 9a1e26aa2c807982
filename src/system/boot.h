// Starting guest programs: executable files, CD identification and boot.
#pragma once

#include <cstdint>

extern char CdromLabel[33];
extern char CdromId[10];

int isoFindFile(uint8_t* directory, uint8_t* position, const char* path);
int bootIdentifyDisc();
int bootStartDisc();
int bootLoadDiscFile(const char* path, uint8_t* header);
// runnable, when given, tells whether the file loaded whole and can start:
// false for other kinds of file, truncated files and entry points outside RAM.
int bootLoadExe(const char* fileName, bool* runnable = nullptr);
