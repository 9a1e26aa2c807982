// The SPU library through its exports, loaded as the host loads it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "adpcm_builder.h"
#include "machine.h"
#include "spu_library.h"
#include "wav_reader.h"

using namespace spu_test;

namespace {

// Drives the SPU library by register writes, block transfers and SPUasync calls, then judges it by
// registers read back, the IRQ callback's count and recorded WAV files. The library is loaded once
// for the suite, while SetUp and TearDown start and stop it around each test. Sound is produced as
// SPUasync is given clock units, so tests can count samples exactly. A typical test uploads ADPCM
// blocks, sets the voice registers, keys the voice on and runs ticks inside record, which returns
// the finished recording.
constexpr uint32_t TICK = 768;   // SPUasync units (CPU clocks) per 44100 Hz sample
int irqCalls = 0;
void PLUGIN_CALL countIrq() { ++irqCalls; }

class SpuLibraryTest : public ::testing::Test {
protected:
    static inline std::unique_ptr<SpuLibrary> lib;
    std::string dir;

    static void SetUpTestSuite()
    {
        lib = std::make_unique<SpuLibrary>();
        ASSERT_TRUE(lib->load(std::string(KIVO_PLUGIN_DIR) + "/libkivo_spu.so")) << lib->missing;
    }
    static void TearDownTestSuite() { lib.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(lib->handle);
        dir = testTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(lib->SPUinit(), 0);
        ASSERT_EQ(lib->SPUopen(nullptr), 0);
        irqCalls = 0;
        lib->SPUregisterCallback(countIrq);
        lib->SPUsetCDDAsource(nullptr);
    }
    void TearDown() override
    {
        // Some tests close the library themselves, so a second SPUclose has to be accepted here.
        lib->SPUclose();
        lib->SPUshutdown();
    }

    // The offset must fit in the low 12 bits, which are clear in the base: 0xDAA becomes
    // 0x1F801DAA.
    void write(uint32_t r, uint16_t v) { lib->SPUwriteRegister(0x1F801000 | r, v); }
    uint16_t read(uint32_t r) { return lib->SPUreadRegister(0x1F801000 | r); }
    // Voices are 16 bytes apart from 0xC00, so offset 0x4 of voice 3 is 0xC34.
    void voice(uint32_t v, uint32_t offset, uint16_t value) { write(0xC00 + 16 * v + offset, value); }
    // The product is 32 bits wide, so ticks must stay at or below 5592405.
    void run(uint32_t ticks) { lib->SPUasync(ticks * TICK); }
    // Copies blocks into sound RAM with a block transfer. The address register counts 8-byte
    // units, so byteAddress must be a multiple of 8: 0x1000 is written as 0x200. The control
    // register ends as 0xC000, so a test sets its IRQ, reverb or CD bits after this call.
    void upload(uint32_t byteAddress, const std::vector<Block>& blocks)
    {
        write(0xDAA, 0xC000);
        write(0xDA6, static_cast<uint16_t>(byteAddress >> 3));
        write(0xDAA, 0xC020);   // DMA write
        std::vector<uint16_t> h = halfwords(blocks);
        lib->SPUwriteDMAMem(h.data(), static_cast<int32_t>(h.size()));
        write(0xDAA, 0xC000);
    }
    std::vector<uint16_t> download(uint32_t byteAddress, uint32_t halfwordCount)
    {
        write(0xDA6, static_cast<uint16_t>(byteAddress >> 3));
        std::vector<uint16_t> h(halfwordCount);
        lib->SPUreadDMAMem(h.data(), static_cast<int32_t>(h.size()));
        return h;
    }
    // Records everything produced while f runs.
    template <typename F>
    Wav record(const char* name, F f)
    {
        const std::string path = dir + "/" + name + ".wav";
        EXPECT_EQ(lib->SPUsetWavOutput(path.c_str()), 0);
        f();
        EXPECT_EQ(lib->SPUsetWavOutput(nullptr), 0);
        Wav w = readWav(path);
        EXPECT_TRUE(w.valid) << w.error;
        return w;
    }
    // A looping one-block sine: 28 samples per period.
    static Block sineBlock()
    {
        std::array<uint8_t, 28> n{};
        // Masking keeps the two's complement nibble: sample 7 is 7, and sample 21 is -7, stored as
        // 9.
        for (int i = 0; i < 28; ++i) n[i] = static_cast<uint8_t>(std::lround(7 * std::sin(2 * M_PI * i / 28)) & 0xF);
        return adpcmBlock(0x00, 0x07, n);
    }
    // Sets up and starts voice v, which must be below 24, on the looping sine. Key on is written
    // last so that the voice starts with its volume, pitch, address and envelope in place.
    void startTone(uint32_t v, uint16_t pitch)
    {
        upload(0x1000, {sineBlock()});
        write(0xDAA, 0xC000);
        write(0xD80, 0x3FFF);
        write(0xD82, 0x3FFF);
        voice(v, 0x0, 0x3FFF);
        voice(v, 0x2, 0x3FFF);
        voice(v, 0x4, pitch);
        voice(v, 0x6, 0x1000 >> 3);
        voice(v, 0x8, 0x000F);   // fast attack, sustain level 15
        // The decay takes one step of 16384 off the full 32767 before sustain freezes the
        // envelope, which leaves the 16383 that the peak check in the tone test uses.
        voice(v, 0xA, 0x1FC0);   // frozen sustain, release linear shift 0
        // Voices from 16 up are in the second register: voice 20 is bit 4 of 0xD8A.
        write(v < 16 ? 0xD88 : 0xD8A, static_cast<uint16_t>(1u << (v % 16)));
    }
};

TEST_F(SpuLibraryTest, Identification)
{
    EXPECT_EQ(lib->PSEgetLibType(), PSE_LT_SPU);
    EXPECT_STREQ(lib->PSEgetLibName(), "Kivo SPU");
    EXPECT_EQ(lib->PSEgetLibVersion() >> 16 & 0xFF, 1u);
    EXPECT_EQ(lib->SPUconfigure(), 0);
    EXPECT_EQ(lib->SPUtest(), 0);
    lib->SPUabout();
}

// spu.cfg in the working directory is read as the library starts: what it
// cannot use is reported with its line and keeps the default.
TEST_F(SpuLibraryTest, OutputSettingsAreReadAtStartAndTheirProblemsReported)
{
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::ofstream("spu.cfg") << "volume = 300\nlatency = 40\nreverb = 0\n";
    // SetUp has already started the library, so it must be shut down and started again to read the
    // file.
    lib->SPUclose();
    lib->SPUshutdown();
    testing::internal::CaptureStderr();
    ASSERT_EQ(lib->SPUinit(), 0);
    const std::string problems = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStdout();
    lib->SPUconfigure();
    const std::string report = testing::internal::GetCapturedStdout();
    // The file and the directory change are undone before the library is reopened, so that they do
    // not reach later tests.
    std::remove("spu.cfg");
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_EQ(lib->SPUopen(nullptr), 0);
    EXPECT_NE(problems.find("spu.cfg line 1: volume must be a number from 0 to 100"), std::string::npos) << problems;
    EXPECT_EQ(problems.find("line 2"), std::string::npos) << problems;
    EXPECT_NE(report.find("Volume 100%, latency 40 ms, reverb off"), std::string::npos) << report;
}

TEST_F(SpuLibraryTest, ToneHasItsFrequencyAndLength)
{
    // At pitch 0x1000 the voice steps one sample per tick, so 28 samples per period give 44100 /
    // 28 = 1575 Hz; half the pitch gives 787.5 and double gives 3150.
    for (const auto& [pitch, hz] : {std::pair{0x0800, 787.5}, std::pair{0x1000, 1575.0}, std::pair{0x2000, 3150.0}}) {
        SCOPED_TRACE(pitch);
        lib->SPUinit();
        const Wav w = record("tone", [&] {
            startTone(7, static_cast<uint16_t>(pitch));
            run(22050);
            write(0xD8C, 1 << 7);   // key off: linear release from 16383 in one tick
            run(22050);
        });
        ASSERT_EQ(w.left.size(), 44100u);
        EXPECT_NEAR(frequency(w.left, 100, 22000), hz, hz * 0.002);
        EXPECT_NEAR(frequency(w.right, 100, 22000), hz, hz * 0.002);
        const auto [first, last] = audibleSpan(w.left, 64);
        EXPECT_LE(first, 4);
        EXPECT_NEAR(last, 22050, 4) << "the sound stops with the key off";
        int peak = 0;
        for (size_t i = 1000; i < 20000; ++i) peak = std::max<int>(peak, w.left[i]);
        // 28672 * 16383 (envelope) * 0x7FFE (voice) * 0x7FFE (main), less the interpolation's loss.
        EXPECT_NEAR(peak, 28672.0 * 16383 / 32768 * 0x7FFE / 32768 * 0x7FFE / 32768, 400);
    }
}

// A program that stores voice and volume registers as 32-bit words (the
// host hands over the low half, then the high half) and sends its sample by
// DMA before the SPU is even switched on or in a transfer mode is heard.
TEST_F(SpuLibraryTest, WordStoresAndAnEarlySampleDmaPlay)
{
    const Wav w = record("words", [&] {
        write(0xDAA, 0x0000);
        write(0xDA6, 0x1000 >> 3);
        std::vector<uint16_t> h = halfwords({sineBlock()});
        lib->SPUwriteDMAMem(h.data(), static_cast<int32_t>(h.size()));
        // Storing 0x02001000 at 0xC34 writes pitch 0x1000 there and start address 0x0200 at 0xC36.
        auto word = [&](uint32_t r, uint32_t value) {
            write(r, static_cast<uint16_t>(value));
            write(r + 2, static_cast<uint16_t>(value >> 16));
        };
        write(0xDAA, 0xC000);
        word(0xD80, 0x3FFF3FFF);                    // main volume left, right
        word(0xC00 + 16 * 3, 0x3FFF3FFF);           // voice 3 VOLL, VOLR
        word(0xC04 + 16 * 3, (0x1000u >> 3) << 16 | 0x1000);   // PITCH, SSA
        word(0xC08 + 16 * 3, 0x1FC0u << 16 | 0x000F);          // ADSR1, ADSR2
        // The high half writes zero to 0xD8A right after the key on, which must not cancel it.
        word(0xD88, 1u << 3);                       // KON0, KON1
        run(4410);
    });
    const auto [first, last] = audibleSpan(w.left, 64);
    EXPECT_LE(first, 4) << "the voice starts at once";
    EXPECT_GE(last, 4400);
    EXPECT_NEAR(frequency(w.left, 100, 4400), 1575.0, 1575.0 * 0.01);
    EXPECT_NE(read(0xC0C + 16 * 3), 0) << "ENVX";
}

TEST_F(SpuLibraryTest, AsyncKeepsTheRemainder)
{
    const Wav w = record("async", [&] {
        // 767 units fall short of a tick, and the single unit after them completes it, giving the
        // first sample.
        lib->SPUasync(TICK - 1);
        lib->SPUasync(1);
        std::mt19937 rng(7);
        uint64_t total = 0;
        for (int i = 0; i < 500; ++i) {
            const uint32_t units = rng() % 50000;
            total += units;
            lib->SPUasync(units);
        }
        // Fills up the last tick: a total of 1000 leaves 232 over and gets 536 more, making 1536
        // units or two ticks.
        lib->SPUasync(static_cast<uint32_t>(TICK - total % TICK));
        EXPECT_EQ((total + TICK - total % TICK) % TICK, 0u);
        lib->SPUasync(0);
    });
    // 1 tick, then the random units rounded up to whole ticks.
    EXPECT_GT(w.left.size(), 1u);
    // The same seed repeats the sequence used inside the recording, so the total is known here.
    std::mt19937 rng(7);
    uint64_t total = 0;
    for (int i = 0; i < 500; ++i) total += rng() % 50000;
    EXPECT_EQ(w.left.size(), 1 + (total + TICK - 1) / TICK);
}

TEST_F(SpuLibraryTest, DmaBothWaysWrapsAndRaisesTheIrq)
{
    std::vector<uint16_t> data(0x1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint16_t>(i * 7 + 3);
    write(0xDA4, 0x7FFF0 >> 3);   // IRQ address inside the transfer
    write(0xDAA, 0xC040);
    // 0x2000 bytes starting at 0x7F800 fill the last 0x800 bytes and continue at address 0, so
    // halfword 0x400 is the first one there. The IRQ address 0x7FFF0 lies just before the wrap.
    write(0xDA6, 0xFF00);        // 0x7F800: the block wraps past the top of sound RAM
    lib->SPUwriteDMAMem(data.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(irqCalls, 1);
    EXPECT_EQ(read(0xDAE) & 0x0440, 0x0040) << "IRQ flag set, never busy";
    // The write moved the transfer address on, so it is set again before reading back. This read
    // passes the IRQ address too, with the flag still set.
    write(0xDA6, 0xFF00);
    std::vector<uint16_t> back(data.size());
    lib->SPUreadDMAMem(back.data(), static_cast<int32_t>(back.size()));
    EXPECT_EQ(back, data);
    EXPECT_EQ(download(0, 4)[0], data[0x400]) << "halfword 0x400 went to address 0";
    EXPECT_EQ(irqCalls, 1) << "no second call until acknowledged";

    write(0xDA6, 0x0010);
    lib->SPUwriteDMA(0xABCD);
    lib->SPUwriteDMA(0x1234);
    write(0xDA6, 0x0010);
    EXPECT_EQ(lib->SPUreadDMA(), 0xABCD);
    EXPECT_EQ(lib->SPUreadDMA(), 0x1234);
    lib->SPUwriteDMAMem(nullptr, 100);
    lib->SPUwriteDMAMem(data.data(), -5);
}

TEST_F(SpuLibraryTest, VoiceReachingTheIrqAddressCallsBack)
{
    // Blocks are 16 bytes, so they lie at 0x2000, 0x2010 and 0x2020. Flag 0x04 marks the loop
    // start, and 0x03 ends the last block with a jump back to it.
    upload(0x2000, {adpcmFill(0, 0x04, 0), adpcmFill(0, 0x00, 0), adpcmFill(0, 0x03, 0)});
    write(0xDA4, 0x2020 >> 3);   // the third block
    write(0xDAA, 0xC040);
    voice(3, 0x4, 0x1000);
    voice(3, 0x6, 0x2000 >> 3);
    write(0xD88, 1 << 3);
    // Two blocks of 28 samples last 56 ticks at pitch 0x1000, so the third block begins on tick
    // 57.
    run(56);
    EXPECT_EQ(irqCalls, 0);
    run(1);
    EXPECT_EQ(irqCalls, 1) << "on the tick that starts the block";
    // Six more blocks pass the address twice, but the flag is still set and holds back further
    // calls.
    run(28 * 6);
    EXPECT_EQ(irqCalls, 1);
    // Clearing bit 0x40 acknowledges the IRQ, and setting it enables the next one. The three
    // blocks run below are one full loop, so the address is met exactly once.
    write(0xDAA, 0xC000);
    write(0xDAA, 0xC040);
    run(28 * 3);
    EXPECT_EQ(irqCalls, 2) << "re-armed, the loop reaches it again";
    EXPECT_EQ(read(0xD9C), 1 << 3);
}

TEST_F(SpuLibraryTest, TransferStatusAsProgramsPollIt)
{
    struct Step {
        uint16_t cnt, status;
    };
    // No ticks run between the steps, so the status must follow the control write at once. Its low
    // six bits repeat those of the control register: 0x8020 gives 0x20 plus 0x0180, and 0x8030
    // gives 0x30 plus 0x0280.
    for (const Step st : {Step{0x8000, 0x0000}, Step{0x8010, 0x0010}, Step{0x8000, 0x0000}, Step{0x8020, 0x01A0},
                          Step{0x8030, 0x02B0}, Step{0xC000, 0x0000}}) {
        write(0xDAA, st.cnt);
        EXPECT_EQ(read(0xDAE) & 0x0FFF, st.status) << std::hex << st.cnt;
        EXPECT_EQ(read(0xDAA), st.cnt);
    }
}

TEST_F(SpuLibraryTest, FreezeRoundTripContinuesTheSameSound)
{
    SpuFreeze header{};
    ASSERT_EQ(lib->SPUfreeze(SPU_FREEZE_HEADER, &header), 1);
    EXPECT_STREQ(header.name, "KivoSPU");
    ASSERT_GT(header.size, 0x80000u);

    // A rich state: a tone with vibrato, a noise voice, reverb and CD input.
    startTone(1, 0x0C00);
    voice(2, 0x4, 0x0100);
    voice(2, 0x6, 0x1000 >> 3);
    voice(2, 0x0, 0x1000);
    // The value is 0xC03F; bit 15 is what makes it a sweep instead of a fixed volume.
    voice(2, 0x2, 0xC07F - 0x40);   // a sweep
    voice(2, 0x8, 0x000F);
    write(0xD90, 1 << 2);            // voice 2 modulated by voice 1
    write(0xD94, 1 << 2);
    write(0xD88, 1 << 2);
    write(0xDA2, 0xFC18);
    const uint16_t preset[32] = {0x0033, 0x0025, 0x70F0, 0x4FA8, 0xBCE0, 0x4410, 0xC0F0, 0x9C00,
                                 0x5280, 0x4EC0, 0x03E4, 0x031B, 0x03A4, 0x02AF, 0x0372, 0x0266,
                                 0x031C, 0x025D, 0x025C, 0x018E, 0x022F, 0x0135, 0x01D2, 0x00B7,
                                 0x018F, 0x00B5, 0x00B4, 0x0080, 0x004C, 0x0026, 0x8000, 0x8000};
    for (int i = 0; i < 32; ++i) write(0xDC0 + 2 * i, preset[i]);
    write(0xD84, 0x3000);
    write(0xD86, 0x3000);
    write(0xD98, 0x0006);
    // The shift binds first, giving 0xFCC1: reverb, IRQ and CD input are on, and bits 10 to 13
    // hold the noise shift.
    write(0xDAA, 0xC0C1 | 15 << 10);
    XaDecoder xa{};
    xa.frequency = 37800;
    xa.stereo = 1;
    xa.samples = 2016;
    for (int i = 0; i < 4032; ++i) xa.pcm[i] = static_cast<int16_t>(i * 13);
    write(0xDB0, 0x4000);
    write(0xDB2, 0x4000);
    lib->SPUplayADPCMchannel(&xa);
    run(1000);
    lib->SPUasync(700);   // part of a tick stays pending

    std::vector<uint8_t> saved(header.size);
    ASSERT_EQ(lib->SPUfreeze(SPU_FREEZE_SAVE, reinterpret_cast<SpuFreeze*>(saved.data())), 1);
    auto play = [&] {
        // Uneven sizes end partway through ticks. Together with the 700 pending units they make
        // 3202938 units, or 4170 ticks; without the 700 they would make 4169.
        for (uint32_t units : {1000u, 77777u, 123456u, 5u, 3000000u}) lib->SPUasync(units);
    };
    const Wav a = record("before", play);
    write(0xDAA, 0x0000);   // disturb everything before loading
    write(0xD8C, 0xFFFF);
    run(100);
    ASSERT_EQ(lib->SPUfreeze(SPU_FREEZE_LOAD, reinterpret_cast<SpuFreeze*>(saved.data())), 1);
    const Wav b = record("after", play);
    ASSERT_EQ(a.left.size(), b.left.size());
    EXPECT_GT(a.left.size(), 2000u);
    EXPECT_TRUE(a.left == b.left && a.right == b.right) << "the loaded state continues sample for sample";
    // Two silent recordings would match as well, so the sound must also reach a real level.
    int loud = 0;
    for (int16_t v : a.left) loud = std::max<int>(loud, std::abs(v));
    EXPECT_GT(loud, 1000);
}

TEST_F(SpuLibraryTest, MalformedFreezeRecordsAreRefused)
{
    SpuFreeze header{};
    lib->SPUfreeze(SPU_FREEZE_HEADER, &header);
    // The saved record holds 0x1111 and the live register 0x2222, so the register tells whether a
    // load took effect.
    write(0xD80, 0x1111);
    std::vector<uint8_t> good(header.size);
    lib->SPUfreeze(SPU_FREEZE_SAVE, reinterpret_cast<SpuFreeze*>(good.data()));
    write(0xD80, 0x2222);

    auto refused = [&](std::vector<uint8_t> record, const char* what) {
        EXPECT_EQ(lib->SPUfreeze(SPU_FREEZE_LOAD, reinterpret_cast<SpuFreeze*>(record.data())), 0) << what;
        EXPECT_EQ(read(0xD80), 0x2222) << what << ": nothing changed";
    };
    std::vector<uint8_t> name = good;
    name[0] = 'X';
    refused(name, "wrong name");
    std::vector<uint8_t> version = good;
    version[8] = 2;
    refused(version, "wrong version");
    ASSERT_GT(good.size(), 16u);
    // The last byte is dropped and the size field at byte 12 is lowered to match, so the record
    // agrees with itself and must be refused for differing from the library's own size.
    std::vector<uint8_t> size(good.begin(), good.begin() + static_cast<long>(good.size() - 1));
    const uint32_t shorter = static_cast<uint32_t>(size.size());
    std::memcpy(&size[12], &shorter, 4);
    refused(size, "wrong size");
    // A bare header that claims to be the whole record is refused without reading past it.
    std::vector<uint8_t> bare(good.begin(), good.begin() + 16);
    // SPUfreeze is given no length, so the size field is its one clue to how much it may read.
    const uint32_t sixteen = 16;
    std::memcpy(&bare[12], &sixteen, 4);
    refused(bare, "header only");
    EXPECT_EQ(lib->SPUfreeze(SPU_FREEZE_LOAD, nullptr), 0);
    EXPECT_EQ(lib->SPUfreeze(7, reinterpret_cast<SpuFreeze*>(good.data())), 0);
    EXPECT_EQ(lib->SPUfreeze(SPU_FREEZE_LOAD, reinterpret_cast<SpuFreeze*>(good.data())), 1);
    EXPECT_EQ(read(0xD80), 0x1111);
}

TEST_F(SpuLibraryTest, XaAudioIsMixedAndCaptured)
{
    write(0xDAA, 0xC001);
    write(0xD80, 0x3FFF);
    write(0xD82, 0x3FFF);
    write(0xDB0, 0x7FFF);
    write(0xDB2, 0x7FFF);
    XaDecoder xa{};
    xa.frequency = 37800;
    xa.stereo = 1;
    xa.samples = 2016;
    for (int i = 0; i < 4032; ++i) xa.pcm[i] = static_cast<int16_t>(i & 1 ? -10000 : 10000);
    lib->SPUplayADPCMchannel(&xa);
    const Wav w = record("xa", [&] { run(3000); });
    ASSERT_EQ(w.left.size(), 3000u);
    const double gain = 0x7400 / 32768.0 * 0x7FFF / 32768 * 0x7FFE / 32768;
    EXPECT_NEAR(w.left[1200], 10000 * gain, 80);
    EXPECT_NEAR(w.right[1200], -10000 * gain, 80);
    // 2016 frames at 37800 Hz last 2016 * 44100 / 37800 = 2352 output frames.
    EXPECT_EQ(w.left[2352 + 5], 0) << "one sector gives 2352 frames, then the input runs dry";
    // The capture buffers hold the CD input before AVOL.
    lib->SPUplayADPCMchannel(&xa);
    run(1000);
    const std::vector<uint16_t> cdLeft = download(0x000, 0x200);
    const std::vector<uint16_t> cdRight = download(0x400, 0x200);
    // 1000 ticks go round the 0x200-halfword buffer almost twice, so its whole content comes from
    // this sector. Index 999 & 0x1FF is 487, and the value should be near 9062.
    EXPECT_NEAR(static_cast<int16_t>(cdLeft[(1000 - 1) & 0x1FF]), 10000 * 0x7400 / 32768.0, 60);
    EXPECT_NEAR(static_cast<int16_t>(cdRight[(1000 - 1) & 0x1FF]), -10000 * 0x7400 / 32768.0, 60);
    lib->SPUplayADPCMchannel(nullptr);
}

int cddaRequested = 0;
// Gives three frames fewer than asked when more than three are wanted, 97 for 100, but counts the
// full request, so the test can compare requests with ticks.
int32_t PLUGIN_CALL cddaSource(int16_t* frames, int32_t count)
{
    cddaRequested += count;
    const int32_t given = count > 3 ? count - 3 : count;   // a source may give fewer than asked
    for (int32_t i = 0; i < given; ++i) {
        frames[2 * i] = 1000;
        frames[2 * i + 1] = -2000;
    }
    return given;
}

TEST_F(SpuLibraryTest, CdAudioIsPulledAsTheSpuMixes)
{
    cddaRequested = 0;
    lib->SPUsetCDDAsource(cddaSource);
    write(0xDAA, 0x8001);   // muted voices: the CD input still plays
    write(0xD80, 0x3FFF);
    write(0xD82, 0x3FFF);
    write(0xDB0, 0x4000);
    write(0xDB2, 0x4000);
    const Wav w = record("cdda", [&] {
        // The 17 extra units add up over the calls to 850, more than one tick, so 50 calls make
        // 5001 frames instead of 5000.
        for (int i = 0; i < 50; ++i) lib->SPUasync(100 * TICK + 17);
    });
    EXPECT_EQ(cddaRequested, static_cast<int>(w.left.size())) << "one frame pulled per tick";
    EXPECT_EQ(w.left.size(), (50u * (100 * TICK + 17)) / TICK);
    // 1000 at half volume is 500, and 500 * 0x7FFE >> 15 is 499. On the right -2000 becomes -1000
    // and stays -1000, because the shift rounds down.
    EXPECT_EQ(w.left[10], ((1000 * 0x4000 >> 15) * 0x7FFE) >> 15);
    EXPECT_EQ(w.right[10], ((-2000 * 0x4000 >> 15) * 0x7FFE) >> 15);
    lib->SPUsetCDDAsource(nullptr);
}

TEST_F(SpuLibraryTest, WavOutputCanBeRestartedAndFailsCleanly)
{
    EXPECT_EQ(lib->SPUsetWavOutput((dir + "/no/such/dir/x.wav").c_str()), -1);
    EXPECT_EQ(lib->SPUsetWavOutput(""), 0);
    const std::string first = dir + "/first.wav";
    const std::string second = dir + "/second.wav";
    ASSERT_EQ(lib->SPUsetWavOutput(first.c_str()), 0);
    run(100);
    ASSERT_EQ(lib->SPUsetWavOutput(second.c_str()), 0);   // closes the first
    run(250);
    // Nothing turns the output off here, so SPUclose alone must finish the second file before it
    // is read.
    lib->SPUclose();   // closing the library finishes the recording
    EXPECT_EQ(readWav(first).left.size(), 100u);
    EXPECT_EQ(readWav(second).left.size(), 250u);
}

// With a window the library plays through SDL; a queue that runs far ahead
// of the card drops frames instead of blocking the emulation.
TEST_F(SpuLibraryTest, SoundDeviceDropsRatherThanBlocks)
{
    // SetUp opened the library without a window, so it is reopened with one. The driver must be
    // chosen first, because SDL reads the variable when its audio starts.
    lib->SPUclose();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    int window = 0;   // the library only tests the handle for null
    ASSERT_EQ(lib->SPUopen(&window), 0);
    testing::internal::CaptureStdout();
    lib->SPUconfigure();
    const std::string before = testing::internal::GetCapturedStdout();
    if (before.find("SDL audio") == std::string::npos) GTEST_SKIP() << "no SDL audio driver here: " << before;
    startTone(0, 0x1000);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 88200 / 32; ++i) lib->SPUasync(32 * TICK);   // two seconds, as fast as possible
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    testing::internal::CaptureStdout();
    lib->SPUconfigure();
    const std::string after = testing::internal::GetCapturedStdout();
    const size_t at = after.find(" frames dropped");
    ASSERT_NE(at, std::string::npos) << after;
    // The search backwards from the space after the number finds the space before it, and one step
    // on is the first digit.
    const size_t first = after.rfind(' ', at - 1) + 1;
    const long dropped = std::stol(after.substr(first, at - first));
    // What the device took is bounded by what it can play in the time the
    // loop ran plus its 100 ms queue (and one step): a blocking queue would
    // have taken all 88200 frames in far less time than playing them needs.
    const double played = elapsed * 44100 * 1.25 + 4410 + 2 * 512 + 32;
    // A loop of 0.1 s allows 5512 + 4410 + 1024 + 32, about 10978 frames, so some 77000 must have
    // been dropped.
    EXPECT_LE(double(88200 - dropped), played) << after << " after " << elapsed << " s";
    EXPECT_LT(dropped, 88200) << after;
    lib->SPUclose();
    unsetenv("SDL_AUDIODRIVER");
}

// Any register value, sound RAM content, transfer size, XA record and state
// record content is valid input: nothing reads or writes outside its buffer.
TEST_F(SpuLibraryTest, FuzzedInputStaysInsideTheBuffers)
{
    std::mt19937 rng(12345);
    // 0x50000 halfwords are 0xA0000 bytes, so the first transfer wraps past the end of the
    // 0x80000-byte sound RAM. The buffer also covers the largest read below, 2999 halfwords.
    std::vector<uint16_t> buffer(0x50000);
    for (uint16_t& h : buffer) h = static_cast<uint16_t>(rng());
    write(0xDA6, 0);
    lib->SPUwriteDMAMem(buffer.data(), static_cast<int32_t>(buffer.size()));   // more than all of sound RAM
    SpuFreeze header{};
    lib->SPUfreeze(SPU_FREEZE_HEADER, &header);
    std::vector<uint8_t> state(header.size);
    auto xa = std::make_unique<XaDecoder>();

    for (int round = 0; round < 20000; ++round) {
        const uint32_t op = rng() % 16;
        if (op < 9) {
            lib->SPUwriteRegister(0x1F801C00 + (rng() % 0x220), static_cast<uint16_t>(rng()));
        } else if (op == 9) {
            lib->SPUreadRegister(0x1F801C00 + (rng() % 0x220));
        } else if (op == 10) {
            const int32_t n = static_cast<int32_t>(rng() % 3000) - 100;
            lib->SPUwriteDMAMem(buffer.data(), n);
        } else if (op == 11) {
            lib->SPUreadDMAMem(buffer.data(), static_cast<int32_t>(rng() % 3000));
        } else if (op == 12) {
            lib->SPUasync(rng() % 200000);
        } else if (op == 13) {
            const int32_t rates[] = {37800, 18900, 0, 44100, -1, static_cast<int32_t>(rng())};
            xa->frequency = rates[rng() % 6];
            xa->stereo = static_cast<int32_t>(rng() % 3) - 1;
            // The signed shift spreads the count over small and huge magnitudes, negative ones
            // included.
            xa->samples = static_cast<int32_t>(rng()) >> (rng() % 32);
            for (int i = 0; i < 64; ++i) xa->pcm[rng() % 16384] = static_cast<int16_t>(rng());
            lib->SPUplayADPCMchannel(xa.get());
        } else if (op == 14 && round % 50 == 0) {
            // A record with the right header and random contents.
            lib->SPUfreeze(SPU_FREEZE_SAVE, reinterpret_cast<SpuFreeze*>(state.data()));
            // The first 16 bytes keep the valid header, so the load has to succeed whatever the
            // contents become, and the SPUasync after it runs on the altered state.
            for (int i = 0; i < 2000; ++i) state[16 + rng() % (state.size() - 16)] = static_cast<uint8_t>(rng());
            if (round % 500 == 0)
                for (size_t i = 16; i < state.size(); ++i) state[i] = static_cast<uint8_t>(rng());
            ASSERT_EQ(lib->SPUfreeze(SPU_FREEZE_LOAD, reinterpret_cast<SpuFreeze*>(state.data())), 1);
            lib->SPUasync(rng() % 100000);
        } else {
            // Op 15 comes here, as do the rounds with op 14 that are no multiple of 50, so voices
            // keep being restarted.
            write(0xD88, static_cast<uint16_t>(rng()));
            write(0xD8A, static_cast<uint16_t>(rng()));
        }
    }
    // After all the rounds the status must still repeat the control register's low six bits.
    EXPECT_EQ(read(0xDAE) & 0x3F, read(0xDAA) & 0x3F);
}

}  // namespace
