// KIVO-SCAFFOLD: placeholder until this module is built; every function here is replaced.
#include "devices/xa.h"
int xaDecodeAudioSector(XaDecoder*, const uint8_t*, int) { return -1; }
