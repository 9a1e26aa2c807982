// The XA decoder against sectors the test encoder made from known
// waveforms, and the decoder's edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "devices/xa.h"
#include "xa_encoder.h"

namespace {

constexpr double PI = 3.14159265358979323846;

struct RoundTrip {
    const char* name;
    XaFormat format;
    double leftPeriod;    // in samples
    double rightPeriod;   // 0: the same as the left channel
};

// The decoder's 8-bit layout at 37800 Hz gives both units of a pair the
// same nibbles: a mono tone that repeats every 28 samples, or identical
// channels, can still be reproduced.
const RoundTrip ROUND_TRIPS[] = {
    {"mono 4-bit 37800", {false, 4, 37800}, 86.0, 0},
    {"stereo 4-bit 37800", {true, 4, 37800}, 86.0, 57.0},
    {"mono 4-bit 18900", {false, 4, 18900}, 43.0, 0},
    {"stereo 8-bit 18900", {true, 8, 18900}, 60.0, 35.0},
    {"mono 8-bit 37800", {false, 8, 37800}, 28.0, 0},
    {"stereo 8-bit 37800", {true, 8, 37800}, 70.0, 0},
};

constexpr double AMPLITUDE = 8000;

// Fills interleaved values for stereo, so indices 2 and 3 both belong to time 1. A right channel
// with its own period also gets a phase of 0.7, which keeps it apart from the left one from the
// first sample on.
std::vector<int16_t> waveform(const RoundTrip& c, int values)
{
    std::vector<int16_t> v(static_cast<size_t>(values));
    const int channels = c.format.stereo ? 2 : 1;
    for (int i = 0; i < values; i++) {
        const int t = i / channels;
        const bool ownRight = i % channels == 1 && c.rightPeriod > 0;
        const double period = ownRight ? c.rightPeriod : c.leftPeriod;
        const double phase = ownRight ? 0.7 : 0.0;
        v[size_t(i)] = int16_t(std::lround(AMPLITUDE * std::sin(2 * PI * t / period + phase)));
    }
    return v;
}

struct Errors {
    double rms;
    int max;
};

// The rms judges the sector as a whole, while the maximum catches a short burst that the average
// would hide. The count must be above zero, as the sum is divided by it.
Errors compare(const int16_t* decoded, const int16_t* expected, int count)
{
    double sum = 0;
    int max = 0;
    for (int i = 0; i < count; i++) {
        const int e = std::abs(decoded[i] - expected[i]);
        sum += double(e) * e;
        max = std::max(max, e);
    }
    return {std::sqrt(sum / count), max};
}

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of its raw bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.name; }

class XaRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(XaRoundTrip, DecodingReproducesTheWaveformSectorAfterSector)
{
    const RoundTrip& c = GetParam();
    XaEncoder encoder(c.format);
    const int perSector = encoder.valuesPerSector();
    constexpr int SECTORS = 3;
    const std::vector<int16_t> wave = waveform(c, perSector * SECTORS);
    auto decoder = std::make_unique<XaDecoder>();
    std::vector<std::vector<uint8_t>> sectors;
    // One encoder makes all the sectors in order, since its filter history runs on from one to the
    // next. They are kept so that the second can be decoded again at the end.
    for (int s = 0; s < SECTORS; s++) sectors.push_back(encoder.encode(wave.data() + s * perSector, 1, 2));

    for (int s = 0; s < SECTORS; s++) {
        // Only the first sector is flagged as the start of a stream; the later ones rely on the
        // format and history that the same decoder object kept.
        ASSERT_EQ(xaDecodeAudioSector(decoder.get(), sectors[size_t(s)].data(), s == 0 ? 1 : 0), 0);
        EXPECT_EQ(decoder->frequency, c.format.frequency);
        EXPECT_EQ(decoder->bitsPerSample, c.format.bitsPerSample);
        EXPECT_EQ(decoder->stereo, c.format.stereo ? 1 : 0);
        // The expected count depends on the channels alone. An 8-bit sector carries 2016 values
        // against 4032 for a 4-bit one, but the field is the same for both.
        EXPECT_EQ(decoder->samples, c.format.stereo ? 2016 : 4032);
        // The stream's first pair of units starts from silence, not from the tone.
        const int from = s == 0 ? 56 : 0;
        const Errors e = compare(decoder->pcm + from, wave.data() + s * perSector + from, perSector - from);
        // The limits are 160 for the rms and 640 for a single value, at an amplitude of 8000.
        EXPECT_LT(e.rms, AMPLITUDE * 0.02) << "sector " << s;
        EXPECT_LT(e.max, int(AMPLITUDE * 0.08)) << "sector " << s;
    }

    // Without the history of the sector before, the next one starts off wrong.
    ASSERT_EQ(xaDecodeAudioSector(decoder.get(), sectors[1].data(), 1), 0);
    const Errors fresh = compare(decoder->pcm, wave.data() + perSector, 28);
    EXPECT_GT(fresh.max, int(AMPLITUDE * 0.08)) << "the history must carry across sectors";
}

// Test names may hold only letters, digits and underscores, so the index is used rather than the
// case's name with its spaces.
INSTANTIATE_TEST_SUITE_P(Xa, XaRoundTrip, testing::ValuesIn(ROUND_TRIPS),
                         [](const testing::TestParamInfo<RoundTrip>& info) { return "format" + std::to_string(info.index); });

// A mono 4-bit sector whose first unit has the parameter byte given and
// whose sound data is otherwise zero.
std::vector<uint8_t> sectorWithParameter(uint8_t coding, uint8_t parameter)
{
    std::vector<uint8_t> s(8 + 18 * 128, 0);
    s[3] = s[7] = coding;
    // Byte 8 is the first byte of sound group 0, right after the sub-header and its copy. The high
    // half of the parameter is the filter, the low half the range.
    s[8] = parameter;
    return s;
}

// Builds the state a mono 4-bit stream at 37800 Hz would have left behind, for decoding a sector
// that is not flagged as first. The history is in 1/16 of an output step, so 1024 * 16 stands for
// a last sample of 1024; the value before it is zero.
std::unique_ptr<XaDecoder> streamInProgress(int32_t y0)
{
    auto d = std::make_unique<XaDecoder>();
    std::memset(d.get(), 0, sizeof *d);
    d->frequency = 37800;
    d->bitsPerSample = 4;
    d->samples = 4032;
    d->leftY0 = y0;
    return d;
}

TEST(XaDecoder, AZeroSectorDecodesToSilence)
{
    auto d = std::make_unique<XaDecoder>();
    // A non-zero fill shows what the decoder writes: the zeros below must come from it, and the
    // 0x5555 after the last sample must survive.
    std::memset(d.get(), 0x55, sizeof *d);
    ASSERT_EQ(xaDecodeAudioSector(d.get(), sectorWithParameter(0x00, 0x00).data(), 1), 0);
    for (int i = 0; i < 4032; i++) ASSERT_EQ(d->pcm[i], 0) << i;
    EXPECT_EQ(d->pcm[4032], 0x5555) << "nothing past the sector's samples";
    EXPECT_EQ(d->leftY0, 0);
    EXPECT_EQ(d->leftY1, 0);
    EXPECT_EQ(d->rightY0, 0);
    EXPECT_EQ(d->rightY1, 0);
}

TEST(XaDecoder, PredictionUsesTheFilterAndTheHistory)
{
    auto d = streamInProgress(1024 * 16);
    // Parameter 0x1C is filter 1 with range 12. The nibbles are zero, so the output is prediction
    // alone: 16384 * 960 / 1024 = 15360, which is 960 after division by 16, then 14400, which is
    // 900.
    ASSERT_EQ(xaDecodeAudioSector(d.get(), sectorWithParameter(0x00, 0x1C).data(), 0), 0);
    EXPECT_EQ(d->pcm[0], 960);   // s = 15360
    EXPECT_EQ(d->pcm[1], 900);   // predicted from 15360
}

TEST(XaDecoder, TheHistoryKeepsTheUnclampedValue)
{
    // Filter 1 from y0 = 629145 predicts exactly 0x90000.
    auto d = streamInProgress(629145);
    // 629145 * 960 / 1024 is 589823.4, rounded up to 589824 (0x90000). That exceeds the output
    // limit of 0x7FFF0, and so does the next prediction, 552960, so both samples come out as
    // 32767.
    ASSERT_EQ(xaDecodeAudioSector(d.get(), sectorWithParameter(0x00, 0x10).data(), 0), 0);
    EXPECT_EQ(d->pcm[0], 32767);
    EXPECT_EQ(d->pcm[1], 32767) << "predicted from 0x90000; from the clamped value it would be 30719";
}

TEST(XaDecoder, FiltersBeyondTheTableDoNotPredict)
{
    // With zero nibbles only a prediction could make the sample non-zero; filter 1 would give 960
    // from this same history.
    for (int filter = 4; filter < 16; filter++) {
        auto d = streamInProgress(1024 * 16);
        ASSERT_EQ(xaDecodeAudioSector(d.get(), sectorWithParameter(0x00, uint8_t(filter << 4)).data(), 0), 0);
        EXPECT_EQ(d->pcm[0], 0) << "filter " << filter;
    }
}

TEST(XaDecoder, AnInvalidRateOnAFirstSectorFails)
{
    auto d = streamInProgress(123);
    // 0x09 sets the stereo bit and puts 2 in the rate field (bits 2 and 3), where the encoder
    // writes only 0 or 1. The stereo flag is updated although the call fails.
    EXPECT_EQ(xaDecodeAudioSector(d.get(), sectorWithParameter(0x09, 0x00).data(), 1), -1);
    EXPECT_EQ(d->frequency, 0);
    EXPECT_EQ(d->stereo, 1);
    EXPECT_EQ(d->leftY0, 123) << "nothing else changes";
    // A later sector does not read its coding byte.
    d = streamInProgress(0);
    // 0x0D has 3 in the rate field, yet the call succeeds because the rate comes from the stream's
    // state.
    ASSERT_EQ(xaDecodeAudioSector(d.get(), sectorWithParameter(0x0D, 0x00).data(), 0), 0);
    EXPECT_EQ(d->frequency, 37800);
}

TEST(XaDecoder, StereoPutsLeftOnEvenAndRightOnOddPositions)
{
    XaEncoder encoder({true, 4, 37800});
    std::vector<int16_t> wave(4032, 0);
    // Only the odd positions get a tone, so the left channel must decode to exact zeros; any leak
    // from the right would show up there.
    for (int t = 0; t < 2016; t++) wave[size_t(2 * t + 1)] = int16_t(std::lround(AMPLITUDE * std::sin(2 * PI * t / 50.0)));
    auto d = std::make_unique<XaDecoder>();
    ASSERT_EQ(xaDecodeAudioSector(d.get(), encoder.encode(wave.data(), 1, 1).data(), 1), 0);
    int louder = 0;
    for (int t = 0; t < 2016; t++) {
        ASSERT_EQ(d->pcm[2 * t], 0) << t;
        louder += std::abs(d->pcm[2 * t + 1]) > 1000;
    }
    // A sine of amplitude 8000 exceeds 1000 for about nine tenths of its period, so 1000 of the
    // 2016 samples is a loose lower bound.
    EXPECT_GT(louder, 1000);
}

TEST(XaDecoder, AnInvalidSampleSizeDecodesAsFourBitsWithTwoPairs)
{
    RoundTrip c{"", {false, 8, 18900}, 43.0, 0};
    XaEncoder encoder(c.format);
    const std::vector<int16_t> wave = waveform(c, encoder.valuesPerSector());
    std::vector<uint8_t> sector = encoder.encode(wave.data(), 1, 1);
    auto eight = std::make_unique<XaDecoder>();
    ASSERT_EQ(xaDecodeAudioSector(eight.get(), sector.data(), 1), 0);
    // Changes the sample size field (bits 4 and 5) from 1 to 2, turning the coding byte 0x14 into
    // 0x24. The copy at byte 7 keeps the old value.
    sector[3] = uint8_t((sector[3] & ~0x30) | 0x20);
    auto invalid = std::make_unique<XaDecoder>();
    ASSERT_EQ(xaDecodeAudioSector(invalid.get(), sector.data(), 1), 0);
    EXPECT_EQ(invalid->bitsPerSample, 0);
    // Compares 2016 values of two bytes, all that an 8-bit sector holds: 18 groups of 4 units with
    // 28 samples each.
    EXPECT_EQ(std::memcmp(eight->pcm, invalid->pcm, 2016 * 2), 0);
}

}  // namespace
