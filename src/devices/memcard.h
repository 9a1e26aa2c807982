// Memory card images and their files (raw, 64-byte and 3904-byte headers).
#pragma once

#include <cstdint>

constexpr uint32_t CARD_SIZE = 131072;
constexpr uint32_t CARD_FRAME_SIZE = 128;
constexpr uint32_t CARD_FRAMES = 1024;
constexpr uint32_t CARD_BLOCK_SIZE = 8192;

extern uint8_t cardImage1[CARD_SIZE];
extern uint8_t cardImage2[CARD_SIZE];

struct CardBlockInfo {
    char title[49];
    uint8_t sjisTitle[96];
    char id[13];
    char name[21];
    int32_t iconCount;
    uint16_t icons[3][256];
    uint8_t flags;
};

void cardLoad(int card, char (&path)[256]);
void cardLoadBoth(char (&path1)[256], char (&path2)[256]);
int cardCreate(const char* path);
int cardSaveWhole(const char* path, const uint8_t* image);
int cardSavePart(const char* path, const uint8_t* image, uint32_t offset, uint32_t length);
void cardReadBlockInfo(int card, int block, CardBlockInfo* info);
