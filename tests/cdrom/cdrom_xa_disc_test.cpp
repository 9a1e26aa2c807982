// XA audio from a disc: the test encoder's sectors are put on a disc by
// kivo-mkdisc, served by the bundled CD-ROM library and streamed by the
// controller to the SPU, which must receive the waveform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cdrom_fixture.h"
#include "iso_layout.h"
#include "plugins/plugins.h"
#include "run_program.h"
#include "xa_encoder.h"

namespace {

constexpr int SECTORS = 4;
constexpr double AMPLITUDE = 8000;

// Holds a copy of each record in arrival order. It is global because the SPU entry is a plain
// function pointer with no context argument, so SetUp has to empty it before each test.
std::vector<XaDecoder> received;

void PLUGIN_CALL capture(XaDecoder* decoder) { received.push_back(*decoder); }

// Packs a value below 100 into two decimal digits: 59 becomes 0x59.
uint8_t bcd(uint32_t v) { return uint8_t((v / 10) << 4 | v % 10); }

class CdromXaDisc : public CdromTest {
protected:
    void SetUp() override
    {
        CdromTest::SetUp();
        ASSERT_EQ(bindCdr((std::string(KIVO_PLUGIN_DIR) + "/libkivo_cdr.so").c_str()), 0);
        ASSERT_EQ(cdrLib.CDRinit(), 0);
        spuLib.SPUplayADPCMchannel = capture;
        received.clear();
    }
    void TearDown() override
    {
        cdrLib.CDRclose();
        cdrLib.CDRshutdown();
        CdromTest::TearDown();
    }
};

TEST_F(CdromXaDisc, StreamedSectorsReachTheSpuAsTheWaveform)
{
    XaEncoder encoder({true, 4, 37800});
    const int perSector = encoder.valuesPerSector();
    std::vector<int16_t> wave(size_t(perSector) * SECTORS);
    for (size_t i = 0; i < wave.size(); i++) {
        const double t = double(i / 2);
        // Left values sit at even indices with a period of 97 samples, right ones at odd indices
        // with 61, so swapped channels would fail the comparison.
        wave[i] = int16_t(std::lround(AMPLITUDE * std::sin(2 * 3.14159265358979 * t / (i % 2 ? 61.0 : 97.0))));
    }
    const std::string dir = testTempDir("cdrom-xa-disc");
    {
        std::ofstream xa(dir + "/voice.xa", std::ios::binary);
        for (int s = 0; s < SECTORS; s++) {
            std::vector<uint8_t> sector = encoder.encode(wave.data() + s * perSector, 1, 2);
            if (s == SECTORS - 1) sector[2] = sector[6] = 0xE5;   // the end of the file
            // The encoder returns 2312 bytes, while a Mode 2 sector without its sync and header
            // takes 2336; the padding keeps each sector at a multiple of 2336 in the file.
            sector.resize(2336, 0);
            xa.write(reinterpret_cast<const char*>(sector.data()), std::streamsize(sector.size()));
        }
    }
    ASSERT_EQ(runProgram({std::string(KIVO_BUILD_DIR) + "/tools/kivo-mkdisc", "--xa", "VOICE.XA=" + dir + "/voice.xa", "-o",
                   dir + "/xa.cue"}),
              0);
    cdrLib.CDRsetImagePath((dir + "/xa.cue").c_str());
    ASSERT_EQ(cdrLib.CDRopen(), 0);

    // Where the file is, from the disc's own file system.
    const auto layout = cd::isoScan(
        [](uint32_t lba, uint8_t* block) {
            // Absolute time runs 150 sectors (two seconds) ahead of the LBA. LBA 16 is absolute
            // 166, which splits into 00:02:16 at 75 sectors a second and 4500 a minute.
            const uint32_t abs = lba + 150;
            uint8_t time[3] = {bcd(abs / 4500), bcd(abs / 75 % 60), bcd(abs % 75)};
            const uint8_t* view = cdrLib.CDRreadTrack(time) == 0 ? cdrLib.CDRgetBuffer() : nullptr;
            // The view starts at the 4-byte header, followed by the 8-byte sub-header, so the 2048
            // bytes of user data begin at 12.
            if (view) std::memcpy(block, view + 12, 2048);
            return view != nullptr;
        },
        1000);
    ASSERT_TRUE(layout);
    const cd::IsoEntry* voice = layout->find("VOICE.XA");
    ASSERT_NE(voice, nullptr);
    const uint32_t abs = voice->lba + 150;

    answered(0x0C);                 // CdlDemute
    // File 1 and channel 2 must match the numbers passed to the encoder above, because the mode
    // set next turns the channel filter on.
    answered(0x0D, {0x01, 0x02});   // CdlSetfilter
    answered(0x0E, {0xC8});         // CdlSetmode: double speed, XA, channel filter
    answered(0x02, {bcd(abs / 4500), bcd(abs / 75 % 60), bcd(abs % 75)});   // CdlSetloc
    answered(0x06);                 // CdlReadN
    for (int s = 0; s < SECTORS; s++) {
        ASSERT_NE(waitIrq(), 0u);
        EXPECT_EQ(cause(), 0xE1);
        response();
        acknowledge();
    }
    // One record per sector: none dropped, none sent twice. The loop below indexes by sector, so
    // this has to stop the test on a mismatch.
    ASSERT_EQ(received.size(), size_t(SECTORS));
    for (int s = 0; s < SECTORS; s++) {
        EXPECT_EQ(received[size_t(s)].frequency, 37800);
        EXPECT_EQ(received[size_t(s)].stereo, 1);
        double sum = 0;
        // Skips the first unit of each channel, 2 x 28 interleaved values, where the filter
        // history still starts from zero.
        const int from = s == 0 ? 56 : 0;
        for (int i = from; i < perSector; i++) {
            const double e = received[size_t(s)].pcm[i] - wave[size_t(s * perSector + i)];
            sum += e * e;
        }
        EXPECT_LT(std::sqrt(sum / (perSector - from)), AMPLITUDE * 0.02) << "sector " << s;
    }
}

}  // namespace
