// Memory card images and their files (raw, 64-byte and 3904-byte headers).
#pragma once

#include <cstdint>

constexpr uint32_t CARD_SIZE = 131072;
constexpr uint32_t CARD_FRAME_SIZE = 128;
constexpr uint32_t CARD_FRAMES = 1024;
constexpr uint32_t CARD_BLOCK_SIZE = 8192;
constexpr int CARD_BLOCKS = 16;

// Files with a header in front of the image, recognised by their size.
constexpr uint32_t CARD_VGS_HEADER_SIZE = 64;     // ".mem", ".vgs"
constexpr uint32_t CARD_GME_HEADER_SIZE = 3904;   // ".gme"
constexpr uint32_t CARD_VGS_FILE_SIZE = CARD_SIZE + CARD_VGS_HEADER_SIZE;
constexpr uint32_t CARD_GME_FILE_SIZE = CARD_SIZE + CARD_GME_HEADER_SIZE;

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

// Block state bytes of a directory frame (high nibble: in use or free).
constexpr uint8_t CARD_BLOCK_IN_USE = 0x50;
constexpr uint8_t CARD_BLOCK_FREE = 0xA0;
constexpr uint8_t CARD_BLOCK_FIRST = 0x01;
constexpr uint8_t CARD_BLOCK_MIDDLE = 0x02;
constexpr uint8_t CARD_BLOCK_LAST = 0x03;

// cardImage1 or cardImage2 for card 1 or 2, else null.
uint8_t* cardImageOf(int card);
// Fills a 131072-byte image with a newly formatted card.
void cardFormatImage(uint8_t* image);

// Loads card 1 or 2 from path, creating a formatted file when there is none;
// an empty path is first set to the default "memcards/Mcd00N.mcr". A file
// that cannot be read is reported and the image keeps its contents.
void cardLoad(int card, char (&path)[256]);
void cardLoadBoth(char (&path1)[256], char (&path2)[256]);
// Whole-file writes in the format the name asks for; they replace the old
// file only once the new one is complete. A failure is reported; 0 or -1.
int cardCreate(const char* path);
int cardSaveWhole(const char* path, const uint8_t* image);
// Stores the change of image bytes offset .. offset+length-1 (which must lie
// in the image) into the card's file, at the offset its size gives. The file
// is replaced whole, so that a program killed meanwhile leaves the old card
// or the new one; a missing file or one shorter than a card is written anew
// in the format its name asks for. A failure is reported and nothing in
// memory changes; 0 or -1.
int cardSavePart(const char* path, const uint8_t* image, uint32_t offset, uint32_t length);
// How many card saves have failed since the program started: a run that
// lost a save must not end as a success.
uint32_t cardFailedSaves();
// Block 1-15 of card 1 or 2; any other block or card gives a zeroed record.
void cardReadBlockInfo(int card, int block, CardBlockInfo* info);
