// The MDEC: dequantisation, the inverse DCT, colour conversion, its two DMA
// channels and the completion event, and a whole video frame decoded by a
// guest program.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bus/io.h"
#include "bus/memory.h"
#include "core/cpu.h"
#include "core/emu_config.h"
#include "devices/mdec.h"
#include "machine.h"
#include "mdec_encoder.h"

namespace {

constexpr uint32_t kStream = 0x80100000;
constexpr uint32_t kTables = 0x80120000;
constexpr uint32_t kOutput = 0x80140000;
constexpr uint32_t kIn = 0x01000201;
constexpr uint32_t kOut = 0x01000200;
constexpr uint32_t kDecode15 = 0x38000000;
constexpr uint32_t kDecode24 = 0x30000000;

class Mdec : public ::testing::Test {
protected:
    TestMachine machine;

    void putWords(uint32_t address, const std::vector<uint16_t>& words)
    {
        for (size_t i = 0; i < words.size(); i++) memWrite16(address + uint32_t(2 * i), words[i]);
    }

    // Loads both quantisation tables from bytes.
    void setTables(const std::array<uint8_t, 128>& bytes)
    {
        for (size_t i = 0; i < bytes.size(); i++) memWrite8(kTables + uint32_t(i), bytes[i]);
        mdecWriteCommand(0x40000001);
        mdecDmaIn(kTables, 0x00010020, kIn);
    }

    void setFlatTables(uint8_t luminanceDc)
    {
        std::array<uint8_t, 128> bytes{};
        bytes.fill(1);
        bytes[0] = luminanceDc;
        setTables(bytes);
    }

    // Decodes `macroblocks` macroblocks of the stream at kStream into kOutput.
    std::vector<uint8_t> decode(const std::vector<uint16_t>& stream, bool rgb15, uint32_t macroblocks)
    {
        putWords(kStream, stream);
        mdecWriteCommand((rgb15 ? kDecode15 : kDecode24) | uint32_t(stream.size() / 2));
        mdecDmaIn(kStream, 0x00010001, kIn);
        const uint32_t words = macroblocks * (rgb15 ? 128 : 192);
        mdecDmaOut(kOutput, (words / 32) << 16 | 32, kOut);
        std::vector<uint8_t> out(words * 4);
        memCopyOut(out.data(), kOutput, uint32_t(out.size()));
        return out;
    }
};

// A macroblock of six blocks, each given as its coded words.
std::vector<uint16_t> macroblock(const std::vector<uint16_t>& chroma, const std::vector<uint16_t>& luma)
{
    std::vector<uint16_t> words;
    for (int b = 0; b < 6; b++) {
        const auto& block = b < 2 ? chroma : luma;
        words.insert(words.end(), block.begin(), block.end());
    }
    return words;
}

const std::vector<uint16_t> kZeroBlock = {0x0000, 0xFE00};

TEST_F(Mdec, QuantisationTablesCarryTheScaleFactors)
{
    std::array<uint8_t, 128> bytes{};
    bytes[0] = 1;        // 1 * 16384 >> 12
    bytes[1] = 2;        // zig-zag 1 is natural 1: 2 * 22725 >> 12
    bytes[64 + 2] = 3;   // zig-zag 2 is natural 8: 3 * 22725 >> 12
    bytes[64 + 63] = 255;   // natural 63: 255 * 1247 >> 12
    setTables(bytes);
    EXPECT_EQ(mdecState.luminance[0], 4);
    EXPECT_EQ(mdecState.luminance[1], 11);
    EXPECT_EQ(mdecState.chrominance[2], 16);
    EXPECT_EQ(mdecState.chrominance[63], 77);
    EXPECT_EQ(mdecState.chrominance[0], 0);
}

TEST_F(Mdec, OnlyTheTablesCommandReadsTables)
{
    setFlatTables(9);
    std::array<uint8_t, 128> other{};
    for (size_t i = 0; i < other.size(); i++) memWrite8(kTables + uint32_t(i), 200);
    for (uint32_t command : {0x40000000u, 0x60000000u, 0x00000000u}) {
        mdecWriteCommand(command);
        mdecDmaIn(kTables, 0x00010020, kIn);
        EXPECT_EQ(mdecState.luminance[0], 36) << std::hex << command;
    }
}

TEST_F(Mdec, ZeroMacroblockIsMidGrey)
{
    setFlatTables(1);
    const auto stream = macroblock(kZeroBlock, kZeroBlock);
    const auto out15 = decode(stream, true, 1);
    for (size_t i = 0; i < out15.size(); i += 2) ASSERT_EQ(memLoad16(&out15[i]), 0x4210) << i;
    const auto out24 = decode(stream, false, 1);
    for (size_t i = 0; i < out24.size(); i++) ASSERT_EQ(out24[i], 0x80) << i;
}

TEST_F(Mdec, DcOnlyBlockBecomesOneEverywhere)
{
    // Scale 1, DC 1, Q[0] = 8 * 4 = 32: the IDCT gives 32 >> 5 = 1, so every
    // pixel is clamp(1 + 128).
    setFlatTables(8);
    const auto out = decode(macroblock(kZeroBlock, {0x0401, 0xFE00}), false, 1);
    for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], 0x81) << i;
}

TEST_F(Mdec, RunPastTheLastPositionEndsTheBlock)
{
    // Each luminance block ends at a run of 63 (k = 64) without an end code;
    // the word is consumed and the next block starts right after it.
    setFlatTables(8);
    const auto out = decode(macroblock(kZeroBlock, {0x0401, uint16_t(63 << 10 | 0x1FF)}), false, 1);
    for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], 0x81) << i;
    EXPECT_EQ(mdecState.inputPosition, (kStream & 0x1FFFFF) + 2 * (2 * 2 + 4 * 2));
}

TEST_F(Mdec, BlackAndWhiteUsesOnlyLuminance)
{
    emuConfig.Mdec = 1;
    std::array<uint8_t, 128> bytes{};
    bytes.fill(4);
    setTables(bytes);
    // Strong chroma (DC 100) that colour decoding would show.
    const auto out = decode(macroblock({0x0064, 0xFE00}, {0x0410, 0x0C05, 0xFE00}), true, 1);
    for (size_t i = 0; i < out.size(); i += 2) {
        const uint16_t v = memLoad16(&out[i]);
        ASSERT_EQ(v & 31, (v >> 5) & 31) << i;
        ASSERT_EQ(v & 31, (v >> 10) & 31) << i;
        ASSERT_EQ(v & 0x8000, 0) << i;
    }
    emuConfig.Mdec = 0;
    const auto colour = decode(macroblock({0x0064, 0xFE00}, {0x0410, 0x0C05, 0xFE00}), true, 1);
    EXPECT_NE(memLoad16(&colour[0]) & 31, (memLoad16(&colour[0]) >> 10) & 31);
}

TEST_F(Mdec, OutputDmaCompletesThroughTwoEvents)
{
    setFlatTables(1);
    memStore32(IoBlock + IO_DICR, 0x00020000);   // channel 1 interrupt enabled
    memWrite8(kOutput + 1024, 0x5A);             // just past two 15-bit macroblocks
    putWords(kStream, [] {
        auto one = macroblock(kZeroBlock, kZeroBlock);
        auto two = one;
        two.insert(two.end(), one.begin(), one.end());
        return two;
    }());
    mdecWriteCommand(kDecode15);
    mdecDmaIn(kStream, 0x00010001, kIn);
    // The channel control write stores the busy bit before the routine runs.
    memStore32(IoBlock + ioChcr(1), kOut);
    const uint32_t start = cpuState.cycle;
    mdecDmaOut(kOutput, 0x00010100, kOut);

    EXPECT_EQ(memRead16(kOutput + 1022), 0x4210);
    EXPECT_EQ(memRead8(kOutput + 1024), 0x5A);
    EXPECT_TRUE(mdecReadStatus() & 0x20000000);
    EXPECT_TRUE(cpuState.pending & EVENT_MDEC);
    EXPECT_EQ(cpuState.eventCycles[EVENT_MDEC_WORD], start);
    EXPECT_EQ(cpuState.eventCycles[EVENT_MDEC_WORD + 1], 32u);

    cpuState.cycle = start + 31;
    cpuTestEvents();
    EXPECT_TRUE(memLoad32(IoBlock + ioChcr(1)) & 0x01000000) << "not due before 32 cycles";

    cpuState.cycle = start + 32;
    cpuTestEvents();
    EXPECT_FALSE(memLoad32(IoBlock + ioChcr(1)) & 0x01000000);
    EXPECT_TRUE(memLoad32(IoBlock + IO_ISTAT) & IRQ_DMA);
    EXPECT_TRUE(memLoad32(IoBlock + IO_DICR) & 0x02000000);
    EXPECT_TRUE(mdecReadStatus() & 0x20000000);
    EXPECT_EQ(cpuState.eventCycles[EVENT_MDEC_WORD + 1], 256u);

    cpuState.cycle = start + 32 + 256;
    cpuTestEvents();
    EXPECT_FALSE(mdecReadStatus() & 0x20000000);
    EXPECT_FALSE(cpuState.pending & EVENT_MDEC);
}

TEST_F(Mdec, OtherChannelValuesDoNothing)
{
    mdecWriteCommand(kDecode15);
    memStore32(IoBlock + ioChcr(0), 0x01000200);
    memStore32(IoBlock + IO_DICR, 0x00030000);
    mdecDmaIn(kStream, 0x00010001, 0x01000200);
    mdecDmaOut(kOutput, 0x00010100, 0x01000201);
    EXPECT_TRUE(memLoad32(IoBlock + ioChcr(0)) & 0x01000000) << "channel 0 is not completed";
    EXPECT_FALSE(cpuState.pending & EVENT_MDEC);
    EXPECT_EQ(mdecReadStatus(), 0u);
}

TEST_F(Mdec, ControlResetClearsCommandAndStatus)
{
    mdecWriteCommand(kDecode15 | 0x1234);
    EXPECT_EQ(mdecReadData(), kDecode15 | 0x1234);
    EXPECT_EQ(mdecState.inputSize, 0x1234u);
    mdecState.status = 0x20000000;
    mdecWriteControl(0x7FFFFFFF);
    EXPECT_EQ(mdecReadData(), kDecode15 | 0x1234);
    mdecWriteControl(0x80000000);
    EXPECT_EQ(mdecReadData(), 0u);
    EXPECT_EQ(mdecReadStatus(), 0u);
}

TEST_F(Mdec, StreamsStayInsideGuestRam)
{
    setFlatTables(1);
    // A stream that starts in the last word of RAM reads zeros past it.
    mdecWriteCommand(kDecode24);
    mdecDmaIn(0x801FFFFE, 0x00010001, kIn);
    mdecDmaOut(kOutput, 0x00010600, kOut);   // 8 macroblocks
    EXPECT_EQ(mdecState.inputPosition, RAM_SIZE);

    // Output that would run past the end of RAM is cut there.
    mdecWriteCommand(kDecode24);
    mdecDmaIn(kStream, 0x00010001, kIn);
    putWords(kStream, macroblock(kZeroBlock, kZeroBlock));
    mdecDmaOut(0x801FFF00, 0x000100C0, kOut);
    EXPECT_EQ(memRead8(0x801FFFFF), 0x80);
    EXPECT_EQ(memRead8(0x80000000), 0x00) << "no wrap into the start of RAM";

    // An input address without RAM behind it decodes zeros; an output
    // address without memory does nothing at all.
    mdecWriteCommand(kDecode15);
    mdecDmaIn(0x30000000, 0x00010001, kIn);
    EXPECT_EQ(mdecState.inputPosition, RAM_SIZE);
    cpuState.pending = 0;
    mdecState.status = 0;
    mdecDmaOut(0x30000000, 0x00010100, kOut);
    EXPECT_FALSE(cpuState.pending & EVENT_MDEC);
    EXPECT_EQ(mdecReadStatus(), 0u);
}

TEST_F(Mdec, HostileStreamsDecodeWithoutFaults)
{
    // Extreme coefficients with the largest tables: no overflow may fault.
    std::array<uint8_t, 128> bytes{};
    bytes.fill(255);
    setTables(bytes);
    std::vector<uint16_t> stream;
    for (int i = 0; i < 4000; i++) stream.push_back(uint16_t(i * 40503u));
    putWords(kStream, stream);
    memWrite8(kOutput + 2048, 0x5A);
    for (uint32_t command : {kDecode15, kDecode24}) {
        mdecWriteCommand(command);
        mdecDmaIn(kStream, 0x00010001, kIn);
        mdecDmaOut(kOutput, 0x00100020, kOut);   // 512 words
        EXPECT_EQ(memRead8(kOutput + 2048), 0x5A) << "nothing written past the request";
    }
}

TEST_F(Mdec, StateBlockRoundTrips)
{
    const std::string path = testTempDir("mdec-state") + "/state.gz";
    setFlatTables(7);
    mdecWriteCommand(kDecode15 | 0x55);
    mdecDmaIn(kStream + 8, 0x00010001, kIn);
    mdecState.status = 0x20000000;
    const MdecState saved = mdecState;

    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(mdecStateFreeze(out, STATE_WRITE), 0);
    gzclose(out);

    mdecResetUnit();
    setFlatTables(3);
    gzFile in = gzopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(mdecStateFreeze(in, STATE_READ), 0);
    gzclose(in);
    EXPECT_EQ(std::memcmp(&mdecState, &saved, sizeof saved), 0);

    // A truncated block fails and leaves the decoder as it was.
    gzFile cut = gzopen(path.c_str(), "wb");
    gzwrite(cut, &saved, 100);
    gzclose(cut);
    mdecResetUnit();
    const MdecState before = mdecState;
    in = gzopen(path.c_str(), "rb");
    EXPECT_EQ(mdecStateFreeze(in, STATE_READ), -1);
    gzclose(in);
    EXPECT_EQ(std::memcmp(&mdecState, &before, sizeof before), 0);
}

TEST_F(Mdec, ResetSetsTheInputPosition)
{
    mdecState.inputPosition = 4;
    mdecState.command = 1;
    mdecResetUnit();
    EXPECT_EQ(mdecState.inputPosition, 0x100000u);
    EXPECT_EQ(mdecState.command, 0u);
}

// A 320x240 picture encoded by the test encoder and decoded by a guest
// program through both DMA channels.
class MdecFrame : public ::testing::TestWithParam<bool> {};

TEST_P(MdecFrame, GuestDecodesAPictureFaithfully)
{
    const bool rgb15 = GetParam();
    const MdecPicture picture = mdecTestPicture();
    const std::vector<uint16_t> stream = mdecEncode(picture, 1);
    const auto tables = mdecTestQuantTables();
    const uint32_t macroblocks = 300;

    TestMachine machine;
    ASSERT_TRUE(machine.loadExe("mdec_roundtrip"));
    constexpr uint32_t job = 0x80100000, output = 0x80180000;
    memWrite32(job, uint32_t((stream.size() + 1) / 2));
    memWrite32(job + 4, rgb15);
    memWrite32(job + 8, macroblocks);
    memWrite32(job + 12, output);
    for (size_t i = 0; i < tables.size(); i++) memWrite8(job + 0x20 + uint32_t(i), tables[i]);
    for (size_t i = 0; i < stream.size(); i++) memWrite16(job + 0x100 + uint32_t(2 * i), stream[i]);

    ASSERT_TRUE(machine.runUntilDone(50'000'000));
    EXPECT_GUEST_PASSED(machine);
    std::vector<uint8_t> out(macroblocks * (rgb15 ? 512 : 768));
    memCopyOut(out.data(), output, uint32_t(out.size()));
    const double psnr = mdecPsnr(picture, mdecAssemble(out, rgb15, 320, 240));
    RecordProperty("psnr_db", std::to_string(psnr));
    // Measured 37.0 dB in 24-bit and 31.8 dB in 15-bit, which drops three
    // bits a channel on top of the coding loss.
    EXPECT_GT(psnr, rgb15 ? 31.0 : 35.0) << "PSNR " << psnr << " dB";
}

INSTANTIATE_TEST_SUITE_P(Depths, MdecFrame, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Rgb15" : "Rgb24"; });

}  // namespace
