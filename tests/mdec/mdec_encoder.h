// A test encoder for the MDEC: forward DCT, quantisation, zig-zag order and
// run-length words, the way video encoders produce the console's streams.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct MdecPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;   // 3 bytes a pixel, row after row
};

// A 320x240 test picture: gradients, bars and a disc.
MdecPicture mdecTestPicture();

// The quantisation tables the encoder uses, in the byte layout of the
// set-tables command (64 luminance bytes, then 64 chrominance bytes).
std::array<uint8_t, 128> mdecTestQuantTables();

// Encodes the picture as macroblocks, column by column of macroblocks from
// the left (as the console's videos are stored), with quantiser scale q.
std::vector<uint16_t> mdecEncode(const MdecPicture& picture, int q);

// Places decoded macroblocks (15-bit or 24-bit, in the encoder's order)
// back into a picture of the given size.
MdecPicture mdecAssemble(const std::vector<uint8_t>& output, bool rgb15, int width, int height);

// Peak signal-to-noise ratio of b against a, in dB.
double mdecPsnr(const MdecPicture& a, const MdecPicture& b);
