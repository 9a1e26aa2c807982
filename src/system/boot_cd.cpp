// KIVO-SCAFFOLD: placeholder until this module is built; every function here is replaced.
#include "system/boot.h"
char CdromLabel[33];
char CdromId[10];
int isoFindFile(uint8_t*, uint8_t*, const char*) { return -1; }
int bootIdentifyDisc() { return -1; }
int bootStartDisc() { return -1; }
int bootLoadDiscFile(const char*, uint8_t*) { return -1; }
