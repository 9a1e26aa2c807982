// A test encoder for XA ADPCM sectors: it lays sound groups out the way the
// console's decoder reads them and chooses each unit's filter, range and
// nibbles by searching for the smallest error against the input.
#pragma once

#include <cstdint>
#include <vector>

struct XaFormat {
    bool stereo;
    int bitsPerSample;   // 4 or 8
    int frequency;       // 37800 or 18900
};

class XaEncoder {
public:
    explicit XaEncoder(XaFormat format) : format_(format) {}

    // The coding byte of the sub-header.
    uint8_t coding() const;
    // 16-bit values one sector takes (stereo values interleave left, right).
    int valuesPerSector() const;
    // One sector from the sub-header on: sub-header, its copy and the 18
    // sound groups (2312 bytes). The encoder's filter history carries on to
    // the next sector, as the decoder's does.
    std::vector<uint8_t> encode(const int16_t* values, uint8_t file, uint8_t channel);

private:
    struct Channel {
        int32_t y0 = 0;
        int32_t y1 = 0;
    };
    XaFormat format_;
    Channel left_, right_;
};
