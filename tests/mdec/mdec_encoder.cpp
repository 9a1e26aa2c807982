/*
 * Turns an RGB picture into the words an MDEC decodes, and turns decoded output back into a
 * picture whose loss can be measured. Encoding splits the picture into 16x16 macroblocks, converts
 * each to two halved colour-difference blocks and four luminance blocks, and sends each block
 * through the DCT, quantisation and run-length coding. Assembly walks the macroblocks in the same
 * column-by-column order, so the two loops must change together. The decoder has to be loaded with
 * the tables given out here, because the encoder divides by the same values.
 */
#include "mdec_encoder.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::array<int, 64> kZigzag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// A flat-ish JPEG-like table: fine steps for low frequencies.
constexpr std::array<uint8_t, 64> kQuant = {
    2,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
};

using Block = std::array<double, 64>;

// The JPEG forward DCT. The decoder's dequantised coefficient is
// 4 f(u) f(v) F(u, v) (the AAN factors live in its tables), so a coded AC
// value v stands for F = v * byte * q / 8 and a DC value for F = dc * byte.
Block forwardDct(const Block& in)
{
    // The first index is the row in both samples and coefficients. A flat block of value s sums to
    // 64s, which the two zero-frequency factors and the division by 4 turn into a DC of 8s.
    Block out{};
    for (int u = 0; u < 8; u++) {
        for (int v = 0; v < 8; v++) {
            double sum = 0;
            for (int x = 0; x < 8; x++)
                for (int y = 0; y < 8; y++)
                    sum += in[x * 8 + y] * std::cos((2 * x + 1) * u * M_PI / 16) * std::cos((2 * y + 1) * v * M_PI / 16);
            const double cu = u ? 1 : 1 / std::sqrt(2.0), cv = v ? 1 : 1 / std::sqrt(2.0);
            out[u * 8 + v] = sum * cu * cv / 4;
        }
    }
    return out;
}

// Appends one block: a word with scale and DC, a word for each nonzero AC value, and the end code.
// q must be 1 to 63: it fills six bits, and 0 would make the step zero.
void encodeBlock(const Block& samples, int q, std::vector<uint16_t>& out)
{
    const Block c = forwardDct(samples);
    // The DC is not scaled by q. A flat block of -128 gives -1024 / 2 = -512, just inside the ten
    // signed bits.
    int dc = int(std::lround(c[0] / kQuant[0]));
    dc = std::clamp(dc, -512, 511);
    out.push_back(uint16_t((q << 10) | (dc & 0x3FF)));
    int run = 0;
    for (int k = 1; k < 64; k++) {
        // The table is in zig-zag order, so it is indexed by k while the coefficient needs
        // kZigzag[k]. For k = 1 and q = 1 the step is 16 / 8 = 2, and a coefficient of 10 is coded
        // as 5.
        const double step = double(kQuant[k]) * q / 8.0;
        int v = int(std::lround(c[kZigzag[k]] / step));
        v = std::clamp(v, -512, 511);
        if (v == 0) {
            run++;
            continue;
        }
        // Zeros skipped in the upper six bits, the value in the lower ten: two zeros and then -1
        // give 0x0BFF.
        out.push_back(uint16_t((run << 10) | (v & 0x3FF)));
        run = 0;
    }
    // Zeros at the end of the block are covered by this code. It cannot be mistaken for a
    // coefficient: its run field is 63, and the longest run before a value is 62.
    out.push_back(0xFE00);
}

// The console's colour factors (x / 1024): block 0 is Cr, block 1 Cb.
constexpr double kRed = 1435 / 1024.0;
constexpr double kBlue = 1814 / 1024.0;
constexpr double kGreenFirst = 731 / 1024.0;
constexpr double kGreenSecond = 351 / 1024.0;

uint8_t clampByte(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

MdecPicture mdecTestPicture()
{
    MdecPicture p;
    p.width = 320;
    p.height = 240;
    p.rgb.resize(size_t(p.width) * p.height * 3);
    for (int y = 0; y < p.height; y++) {
        for (int x = 0; x < p.width; x++) {
            uint8_t* px = &p.rgb[(size_t(y) * p.width + x) * 3];
            double r = x * 255.0 / 319, g = y * 255.0 / 239, b = 128 + 100 * std::sin(x / 23.0) * std::cos(y / 17.0);
            // Hard edges every 20 rows do not line up with the 8x8 blocks, so they produce high
            // frequencies.
            if (x >= 200 && x < 240) r = g = b = (y / 20) % 2 ? 230 : 30;   // bars
            const double dx = x - 100, dy = y - 150;
            if (dx * dx + dy * dy < 40 * 40) { r = 250; g = 200; b = 40; }   // a disc
            px[0] = clampByte(r);
            px[1] = clampByte(g);
            px[2] = clampByte(b);
        }
    }
    return p;
}

std::array<uint8_t, 128> mdecTestQuantTables()
{
    std::array<uint8_t, 128> t{};
    std::copy(kQuant.begin(), kQuant.end(), t.begin());
    // Luminance and chrominance share one table, as encodeBlock uses kQuant for all six blocks.
    std::copy(kQuant.begin(), kQuant.end(), t.begin() + 64);
    return t;
}

// Width and height must be multiples of 16, since every macroblock reads 16 whole rows and
// columns.
std::vector<uint16_t> mdecEncode(const MdecPicture& picture, int q)
{
    std::vector<uint16_t> out;
    for (int mx = 0; mx < picture.width; mx += 16) {
        for (int my = 0; my < picture.height; my += 16) {
            // The colour-difference blocks are summed up and must start at zero; the luminance
            // blocks get all 64 samples assigned.
            Block y[4], first{}, second{};
            for (int i = 0; i < 16; i++) {
                for (int j = 0; j < 16; j++) {
                    const uint8_t* px = &picture.rgb[(size_t(my + i) * picture.width + mx + j) * 3];
                    const double r = px[0], g = px[1], b = px[2];
                    // The decoder makes red = Y + kRed * block 0, blue =
                    // Y + kBlue * block 1 and green = Y - kGreenFirst * block 0
                    // - kGreenSecond * block 1; this Y satisfies all three.
                    const double luma = (g + kGreenFirst / kRed * r + kGreenSecond / kBlue * b) /
                                        (1 + kGreenFirst / kRed + kGreenSecond / kBlue);
                    // Row 9, column 3 goes to block 2 (bottom left), sample 1 * 8 + 3 = 11. The
                    // decoder adds the 128 back.
                    y[2 * (i / 8) + (j / 8)][(i % 8) * 8 + (j % 8)] = luma - 128;
                    // Each colour-difference sample is the mean of a 2x2 square, so every pixel
                    // adds a quarter.
                    first[(i / 2) * 8 + (j / 2)] += (r - luma) / kRed / 4;
                    second[(i / 2) * 8 + (j / 2)] += (b - luma) / kBlue / 4;
                }
            }
            encodeBlock(first, q, out);
            encodeBlock(second, q, out);
            for (const Block& b : y) encodeBlock(b, q, out);
        }
    }
    return out;
}

MdecPicture mdecAssemble(const std::vector<uint8_t>& output, bool rgb15, int width, int height)
{
    MdecPicture p;
    p.width = width;
    p.height = height;
    p.rgb.assign(size_t(width) * height * 3, 0);
    const size_t bytesPerPixel = rgb15 ? 2 : 3;
    size_t at = 0;
    for (int mx = 0; mx < width; mx += 16) {
        for (int my = 0; my < height; my += 16) {
            for (int i = 0; i < 16; i++) {
                for (int j = 0; j < 16; j++, at += bytesPerPixel) {
                    // Output that ends early leaves the remaining pixels black.
                    if (at + bytesPerPixel > output.size()) return p;
                    uint8_t* px = &p.rgb[(size_t(my + i) * width + mx + j) * 3];
                    if (rgb15) {
                        // Low byte first, red in the lowest five bits. The shift leaves the low
                        // three bits zero, so full white comes back as 248.
                        const uint16_t v = uint16_t(output[at] | output[at + 1] << 8);
                        px[0] = uint8_t((v & 31) << 3);
                        px[1] = uint8_t(((v >> 5) & 31) << 3);
                        px[2] = uint8_t(((v >> 10) & 31) << 3);
                    } else {
                        px[0] = output[at];
                        px[1] = output[at + 1];
                        px[2] = output[at + 2];
                    }
                }
            }
        }
    }
    return p;
}

// Both pictures must have the same size, as b is read at a's indexes.
double mdecPsnr(const MdecPicture& a, const MdecPicture& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); i++) {
        const double d = double(a.rgb[i]) - double(b.rgb[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.rgb.size());
    // Equal pictures would divide by zero, so 99 stands for no loss. An error of 1 in every byte
    // gives about 48.1 dB.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}
