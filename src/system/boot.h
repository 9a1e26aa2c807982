// Starting guest programs: executable files, CD identification and boot.
#pragma once

#include <cstdint>

extern char CdromLabel[33];
extern char CdromId[10];

int isoFindFile(uint8_t* directory, uint8_t* position, const char* path);
int bootIdentifyDisc();
int bootStartDisc();
int bootLoadDiscFile(const char* path, uint8_t* header);
int bootLoadExe(const char* fileName);
