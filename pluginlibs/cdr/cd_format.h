// The CD sector formats: addressing, BCD, raw sector layouts with EDC and
// ECC, and the CRC of sub-channel Q. Shared by the image library and the
// test-disc builder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cd {

constexpr int RAW_SECTOR = 2352;      // a whole sector as stored in raw images
constexpr int DATA_SECTOR = 2048;     // Form 1 user data, one ISO9660 block
constexpr int MODE2_SECTOR = 2336;    // a Mode 2 sector without sync and header
constexpr int FORM2_DATA = 2324;      // Form 2 user data
constexpr int VIEW_OFFSET = 12;       // the console's view starts at the header
constexpr int VIEW_SECTOR = RAW_SECTOR - VIEW_OFFSET;   // 2340
constexpr int SUB_SECTOR = 96;        // sub-channel bytes per sector
constexpr int FRAMES_PER_SECOND = 75;
constexpr int FRAMES_PER_MINUTE = 60 * FRAMES_PER_SECOND;
constexpr int32_t PREGAP = 150;       // the absolute sector of LBA 0
constexpr int32_t MAX_SECTORS = 100 * FRAMES_PER_MINUTE;   // what a BCD minute can address
constexpr int AUDIO_FRAMES_PER_SECTOR = 588;   // 44100 Hz stereo frames

struct Msf {
    int minute;
    int second;
    int frame;
};

constexpr Msf msfFromAbs(int32_t abs)
{
    return {abs / FRAMES_PER_MINUTE, abs / FRAMES_PER_SECOND % 60, abs % FRAMES_PER_SECOND};
}
constexpr int32_t absFromMsf(int minute, int second, int frame)
{
    return minute * FRAMES_PER_MINUTE + second * FRAMES_PER_SECOND + frame;
}
constexpr uint8_t toBcd(int n) { return uint8_t((n / 10) << 4 | n % 10); }
constexpr int fromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }
constexpr bool bcdValid(uint8_t b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; }

// A BCD minute, second, frame triple as the controller sends it; false when
// a byte is not BCD or the second or frame is out of range.
bool absFromBcd(const uint8_t* time, int32_t& abs);
// The triple for an absolute sector below MAX_SECTORS.
void bcdFromAbs(int32_t abs, uint8_t* time);

// Sub-header submode bits.
constexpr uint8_t SUBMODE_EOR = 0x01;
constexpr uint8_t SUBMODE_AUDIO = 0x04;
constexpr uint8_t SUBMODE_DATA = 0x08;
constexpr uint8_t SUBMODE_FORM2 = 0x20;
constexpr uint8_t SUBMODE_REALTIME = 0x40;
constexpr uint8_t SUBMODE_EOF = 0x80;

struct SubHeader {
    uint8_t file;
    uint8_t channel;
    uint8_t submode;
    uint8_t coding;
};

using RawSector = std::array<uint8_t, RAW_SECTOR>;

// The 32-bit EDC of the data (CRC, reflected polynomial 0xD8018001, init 0).
uint32_t edc(const uint8_t* data, size_t size);
// The CRC-16 of sub-channel Q bytes 0-9 (polynomial 0x1021, inverted).
uint16_t subQCrc(const uint8_t* q);

// Raw sectors at an absolute address, with sync, header, EDC and ECC.
void buildMode1(RawSector& raw, int32_t abs, const uint8_t* data);
void buildMode2Form1(RawSector& raw, int32_t abs, SubHeader subHeader, const uint8_t* data);
// data holds FORM2_DATA bytes.
void buildMode2Form2(RawSector& raw, int32_t abs, SubHeader subHeader, const uint8_t* data);
// Sync and header in front of the 2336 bytes of a Mode 2 sector.
void buildMode2Raw(RawSector& raw, int32_t abs, const uint8_t* data);
// A sector for one 2048-byte block of a cooked data track: Form 1 with the
// submode given, or a zero Form 2 sector when the submode says Form 2.
void buildCooked(RawSector& raw, int32_t abs, uint8_t submode, const uint8_t* block);
// A sector of a Mode 1 raw image re-served as Mode 2 Form 1 (data 00 00 08 00),
// since console software expects user data at view offset 12.
void convertMode1(RawSector& raw, int32_t abs);

}  // namespace cd
