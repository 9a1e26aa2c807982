// The MDEC's arithmetic: dequantisation factors, the fast inverse DCT and
// the conversion of decoded blocks into the output depths.
#pragma once

#include <array>
#include <cstdint>

constexpr int MDEC_BLOCK_VALUES = 64;
using MdecBlock = std::array<int32_t, MDEC_BLOCK_VALUES>;

// Natural position (row * 8 + column) of coefficient k of the coded stream.
extern const std::array<uint8_t, 64> mdecZigzag;

// The dequantisation factor of a table byte for coefficient k.
int32_t mdecQuantFactor(uint8_t byte, int k);

void mdecInverseDct(MdecBlock& block);

// Output of one unit, as the command word's bits 25 (bit 15 of 15-bit
// pixels) and 26 (signed components) ask.
struct MdecOutputForm {
    bool signedOutput;
    bool setBit15;
    bool blackAndWhite;   // colour depths: luminance only
};

// A colour macroblock (Cr, Cb, then the four Y blocks) as 16x16 pixels, row
// after row: 512 bytes of 15-bit or 768 bytes of 24-bit pixels.
void mdecConvertColour(const MdecBlock* blocks, bool rgb15, MdecOutputForm form, uint8_t* out);
// A monochrome block as 8x8 pixels: 32 bytes of 4-bit or 64 bytes of 8-bit.
void mdecConvertMono(const MdecBlock& block, bool fourBit, MdecOutputForm form, uint8_t* out);
