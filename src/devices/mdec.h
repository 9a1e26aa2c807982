// The MDEC motion decoder and its DMA channels 0 and 1.
#pragma once

#include <cstdint>

#include "devices/mdec_decode.h"
#include "system/state_stream.h"

constexpr uint32_t MDEC_FIFO_WORDS = 32;
constexpr uint32_t MDEC_OUTPUT_BYTES = 768;   // the largest unit: a 24-bit macroblock

// The work in flight: the command being received, the input FIFO, the
// block being decoded, the output waiting to be read and the DMA
// transfers that feed and drain them. Saved in the state block's reserved
// room; a block written before it existed holds zeros there, an idle unit.
struct MdecUnit {
    uint32_t version;        // 1; 0 in a block without the unit
    uint32_t control;        // request enables: bit 30 data in, bit 29 data out
    uint32_t receiving;      // 1 while the last command written expects parameter words
    uint32_t counter;        // status bits 0-15: parameter words still expected minus 1
    uint32_t inCommands;     // bit n: input FIFO slot n holds a command word
    uint32_t tableBytes;     // quantisation table bytes received so far
    uint32_t inHead;         // input FIFO: first word, count, and 1 when the
    uint32_t inCount;        // first word's low halfword is used up
    uint32_t inHalf;
    uint32_t inFifo[MDEC_FIFO_WORDS];
    uint32_t block;          // block of the macroblock being received: Cr, Cb, Y1-Y4
    int32_t coefficient;     // position in the block, -1 before its DC word
    int32_t scale;           // quantiser scale of the block
    MdecBlock values;
    MdecBlock decoded[6];    // inverse-transformed blocks of the macroblock
    uint32_t decoding;       // 1 while a finished unit is still being worked on (until the event)
    uint32_t outSize;        // output bytes waiting and how many were read
    uint32_t outRead;
    uint8_t output[MDEC_OUTPUT_BYTES];
    uint32_t inWords;        // DMA0: words still to move from the input position
    uint32_t outActive;      // DMA1: 1 while moving, its next address, words left and
    uint32_t outAddress;     // the bytes of memory behind that address
    uint32_t outWords;
    uint32_t outRoom;
    uint32_t lastWord;       // the output port's last word
};

static_assert(sizeof(MdecUnit) <= 4096, "the unit lives in the state block's reserved room");

struct MdecState {
    uint32_t command;         // register 0: the last command word
    uint32_t status;          // register 1 as last read
    uint32_t inputPosition;   // offset into guest RAM of the next word DMA0 moves
    uint32_t inputSize;       // low 16 bits of the last decode command
    int32_t luminance[64];    // dequantisation factors, zig-zag order
    int32_t chrominance[64];
    MdecUnit unit;
};

extern MdecState mdecState;

void mdecWriteCommand(uint32_t value);
void mdecWriteControl(uint32_t value);
uint32_t mdecReadData();
uint32_t mdecReadStatus();
void mdecDmaIn(uint32_t madr, uint32_t bcr, uint32_t chcr);
void mdecDmaOut(uint32_t madr, uint32_t bcr, uint32_t chcr);
void mdecOutDone();
void mdecResetUnit();
// The save-state block; the input position is kept as its offset into
// guest RAM.
int mdecStateFreeze(StateStream stream, int mode);
