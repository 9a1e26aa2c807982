// Sector formats: addressing, EDC, ECC and the sub-channel CRC, checked
// against the published check values and the code's defining equations.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "cd_format.h"
#include "sector_check.h"

namespace {

// The fixed seed gives the same bytes on every run, so a failure can be repeated; each byte is the
// low eight bits of one generator output.
std::vector<uint8_t> randomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = uint8_t(rng());
    return v;
}

TEST(CdFormat, CheckValues)
{
    const char* digits = "123456789";
    // The length 9 leaves out the string's terminating NUL, which is not part of the check value.
    EXPECT_EQ(cd::edc(reinterpret_cast<const uint8_t*>(digits), 9), 0x6EC2EDC4u);
    const uint8_t q[10] = {0x41, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00};
    EXPECT_EQ(cd::subQCrc(q), 0x2832);
}

TEST(CdFormat, AddressesAndBcd)
{
    // With 75 frames to a second and 60 seconds to a minute, the cases sit on both sides of a
    // carry: 4499 = 59 * 75 + 74 is 00:59:74, and 4500 is 01:00:00.
    const struct {
        int32_t abs;
        int m, s, f;
    } cases[] = {{0, 0, 0, 0}, {149, 0, 1, 74}, {150, 0, 2, 0}, {4499, 0, 59, 74}, {4500, 1, 0, 0}, {449999, 99, 59, 74}};
    for (const auto& c : cases) {
        const cd::Msf m = cd::msfFromAbs(c.abs);
        EXPECT_EQ(m.minute, c.m);
        EXPECT_EQ(m.second, c.s);
        EXPECT_EQ(m.frame, c.f);
        EXPECT_EQ(cd::absFromMsf(c.m, c.s, c.f), c.abs);
        uint8_t t[3];
        cd::bcdFromAbs(c.abs, t);
        int32_t back = -1;
        EXPECT_TRUE(cd::absFromBcd(t, back));
        EXPECT_EQ(back, c.abs);
    }
    const struct {
        int n;
        uint8_t b;
    } bcd[] = {{0, 0x00}, {9, 0x09}, {10, 0x10}, {59, 0x59}, {74, 0x74}, {99, 0x99}};
    for (const auto& c : bcd) {
        EXPECT_EQ(cd::toBcd(c.n), c.b);
        EXPECT_EQ(cd::fromBcd(c.b), c.n);
    }
    int32_t abs;
    // 0x75 is good BCD but frames end at 74, 0x5A has a low digit above 9, and 0x60 is one past
    // the last second.
    const uint8_t badFrame[3] = {0x00, 0x02, 0x75}, notBcd[3] = {0x00, 0x5A, 0x00}, badSecond[3] = {0x00, 0x60, 0x00};
    EXPECT_FALSE(cd::absFromBcd(badFrame, abs));
    EXPECT_FALSE(cd::absFromBcd(notBcd, abs));
    EXPECT_FALSE(cd::absFromBcd(badSecond, abs));
}

TEST(CdFormat, Form1SectorsCarryEdcOverTheSubHeaderAndEccWithAZeroHeader)
{
    const std::vector<uint8_t> data = randomBytes(cd::DATA_SECTOR, 1);
    cd::RawSector raw;
    // 166 = 2 * 75 + 16, so the header must read 00:02:16 in BCD, followed by mode 2 and the
    // sub-header twice.
    cd::buildMode2Form1(raw, 166, {1, 2, 0x89, 0}, data.data());
    EXPECT_EQ(std::vector<uint8_t>(raw.begin(), raw.begin() + 12),
              (std::vector<uint8_t>{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 12, raw.begin() + 24),
              (std::vector<uint8_t>{0x00, 0x02, 0x16, 0x02, 1, 2, 0x89, 0, 1, 2, 0x89, 0}));
    EXPECT_EQ(std::memcmp(raw.data() + 24, data.data(), data.size()), 0);
    // The EDC skips sync and header: 8 sub-header bytes plus 2048 data bytes are 0x808, which ends
    // at 0x818 where the value is stored.
    EXPECT_EQ(readLe32(raw.data() + 0x818), serialEdc(raw.data() + 0x10, 0x808));
    cd::RawSector zeroHeader = raw;
    // Form 1 parity is computed as if the four header bytes were zero, so the equations hold only
    // on a copy with them cleared.
    std::memset(zeroHeader.data() + 12, 0, 4);
    EXPECT_EQ(badParityVectors(zeroHeader), 0);
    EXPECT_GT(badParityVectors(raw), 0) << "Form 1 parity must not cover the header";
    zeroHeader[100] ^= 1;
    EXPECT_GT(badParityVectors(zeroHeader), 0) << "the check catches a flipped bit";
}

TEST(CdFormat, Mode1SectorsIncludeTheHeader)
{
    const std::vector<uint8_t> data = randomBytes(cd::DATA_SECTOR, 2);
    cd::RawSector raw;
    // 56606 = 12 * 4500 + 34 * 75 + 56, which puts a different BCD value in each address byte and
    // so exposes swapped fields.
    cd::buildMode1(raw, 56606, data.data());
    EXPECT_EQ(raw[12], 0x12);
    EXPECT_EQ(raw[13], 0x34);
    EXPECT_EQ(raw[14], 0x56);
    EXPECT_EQ(raw[15], 0x01);
    EXPECT_EQ(readLe32(raw.data() + 0x810), serialEdc(raw.data(), 0x810));
    for (int i = 0x814; i < 0x81C; i++) EXPECT_EQ(raw[i], 0) << i;
    EXPECT_EQ(badParityVectors(raw), 0);
}

TEST(CdFormat, Form2SectorsCarryEdcOnly)
{
    const std::vector<uint8_t> data = randomBytes(cd::FORM2_DATA, 3);
    cd::RawSector raw;
    cd::buildMode2Form2(raw, 300, {1, 1, 0x64, 0x01}, data.data());
    EXPECT_EQ(raw[18], 0x64);
    EXPECT_EQ(std::memcmp(raw.data() + 24, data.data(), data.size()), 0);
    // 0x91C is 8 sub-header bytes plus 2324 data bytes.
    EXPECT_EQ(readLe32(raw.data() + 0x92C), serialEdc(raw.data() + 0x10, 0x91C));
}

TEST(CdFormat, Mode1ImagesAreServedAsForm1)
{
    const std::vector<uint8_t> data = randomBytes(cd::DATA_SECTOR, 4);
    cd::RawSector raw;
    cd::buildMode1(raw, 200, data.data());
    // The user data moves from raw offset 16 to 24 to make room for the sub-header.
    cd::convertMode1(raw, 200);
    EXPECT_EQ(raw[15], 0x02);
    EXPECT_EQ(raw[18], 0x08);
    EXPECT_EQ(std::memcmp(raw.data() + 24, data.data(), data.size()), 0);
}

}  // namespace
