// KIVO-SCAFFOLD: placeholder until this module is built; every function here is replaced.
#include "devices/memcard.h"
uint8_t cardImage1[CARD_SIZE];
uint8_t cardImage2[CARD_SIZE];
void cardLoad(int, char (&)[256]) {}
void cardLoadBoth(char (&)[256], char (&)[256]) {}
int cardCreate(const char*) { return -1; }
int cardSaveWhole(const char*, const uint8_t*) { return -1; }
int cardSavePart(const char*, const uint8_t*, uint32_t, uint32_t) { return -1; }
void cardReadBlockInfo(int, int, CardBlockInfo*) {}
