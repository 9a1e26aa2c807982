// The MDEC: dequantisation, the inverse DCT, colour conversion, its two DMA
// channels and the completion event, and a whole video frame decoded by a
// guest program.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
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

    // A channel control write stores the busy bit before the routine runs.
    static void dmaIn(uint32_t madr, uint32_t words)
    {
        memStore32(IoBlock + ioChcr(0), kIn);
        mdecDmaIn(madr, words << 16 | 1, kIn);
    }
    static void dmaOut(uint32_t madr, uint32_t words)
    {
        memStore32(IoBlock + ioChcr(1), kOut);
        mdecDmaOut(madr, words % 32 ? 1 << 16 | words : (words / 32) << 16 | 32, kOut);
    }
    static bool busy(int channel) { return memLoad32(IoBlock + ioChcr(channel)) & 0x01000000; }

    // Runs the event check until done() holds, at most a million cycles.
    template <typename Done>
    static void runUntil(Done done)
    {
        for (int i = 0; i < 1000000 / 16 && !done(); i++) {
            cpuState.cycle += 16;
            cpuTestEvents();
        }
    }
    static void runUntilIdle()
    {
        runUntil([] { return !(mdecReadStatus() & 0x20000000); });
    }
    static void runUntilOutput()
    {
        runUntil([] { return !(mdecReadStatus() & 0x80000000); });
    }

    // Loads both quantisation tables from bytes.
    void setTables(const std::array<uint8_t, 128>& bytes)
    {
        for (size_t i = 0; i < bytes.size(); i++) memWrite8(kTables + uint32_t(i), bytes[i]);
        mdecWriteCommand(0x40000001);
        dmaIn(kTables, 32);
    }

    void setFlatTables(uint8_t luminanceDc)
    {
        std::array<uint8_t, 128> bytes{};
        bytes.fill(1);
        bytes[0] = luminanceDc;
        setTables(bytes);
    }

    // Decodes the stream at kStream into kOutput with the given command
    // (its word count is added) and output size in bytes.
    std::vector<uint8_t> decodeWith(const std::vector<uint16_t>& stream, uint32_t command, uint32_t bytes)
    {
        std::vector<uint16_t> padded = stream;
        while (padded.size() % 64) padded.push_back(0xFE00);
        putWords(kStream, padded);
        const uint32_t words = uint32_t(padded.size() / 2);
        mdecWriteCommand(command | words);
        dmaIn(kStream, words);
        dmaOut(kOutput, bytes / 4);
        runUntilIdle();
        std::vector<uint8_t> out(bytes);
        memCopyOut(out.data(), kOutput, uint32_t(out.size()));
        return out;
    }
    std::vector<uint8_t> decode(const std::vector<uint16_t>& stream, bool rgb15, uint32_t macroblocks)
    {
        return decodeWith(stream, rgb15 ? kDecode15 : kDecode24, macroblocks * (rgb15 ? 512 : 768));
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

TEST_F(Mdec, TablesCommandsTakeTheirWords)
{
    setFlatTables(9);
    std::array<uint8_t, 128> other{};
    other.fill(200);
    for (size_t i = 0; i < other.size(); i++) memWrite8(kTables + uint32_t(i), other[i]);
    // The scale table's 32 words are taken without touching the factors.
    mdecWriteCommand(0x60000000);
    dmaIn(kTables, 32);
    EXPECT_EQ(mdecState.luminance[0], 36);
    EXPECT_EQ(mdecReadStatus() & 0xFFFF, 0xFFFFu);
    // Bit 0 clear: the luminance table alone, from 16 words.
    mdecWriteCommand(0x40000000);
    dmaIn(kTables, 16);
    EXPECT_EQ(mdecState.luminance[0], 200 * 16384 >> 12);
    EXPECT_EQ(mdecState.chrominance[0], 1 * 16384 >> 12);
    EXPECT_FALSE(busy(0));
    // A command without function expects nothing; its low half shows.
    mdecWriteCommand(0x00001234);
    EXPECT_EQ(mdecReadStatus(), 0x80041234u);
}

TEST_F(Mdec, ZeroMacroblockIsMidGrey)
{
    setFlatTables(1);
    const auto stream = macroblock(kZeroBlock, kZeroBlock);
    const auto out15 = decode(stream, true, 1);
    for (size_t i = 0; i < out15.size(); i += 2) ASSERT_EQ(memLoad16(&out15[i]), 0x4210) << i;
    const auto out24 = decode(stream, false, 1);
    for (size_t i = 0; i < out24.size(); i++) ASSERT_EQ(out24[i], 0x80) << i;
    // Signed output flips the top bit of every component; bit 25 sets bit 15.
    const auto signed24 = decodeWith(stream, kDecode24 | 0x04000000, 768);
    for (size_t i = 0; i < signed24.size(); i++) ASSERT_EQ(signed24[i], 0x00) << i;
    const auto masked15 = decodeWith(stream, kDecode15 | 0x02000000, 512);
    for (size_t i = 0; i < masked15.size(); i += 2) ASSERT_EQ(memLoad16(&masked15[i]), 0xC210) << i;
}

TEST_F(Mdec, DcOnlyBlockBecomesOneEverywhere)
{
    // Scale 1, DC 1, Q[0] = 8 * 4 = 32: the IDCT gives 32 >> 5 = 1, so every
    // pixel is clamp(1 + 128).
    setFlatTables(8);
    const auto out = decode(macroblock(kZeroBlock, {0x0401, 0xFE00}), false, 1);
    for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], 0x81) << i;
}

// Cr (block 0) moves red and green, Cb (block 1) blue and green, as on
// the console: R = Y + 1.402 Cr, G = Y - 0.344 Cb - 0.714 Cr, B = Y + 1.772 Cb.
TEST_F(Mdec, ColourDifferencesReachTheirChannels)
{
    setFlatTables(1);   // every factor 4: a DC of 100 gives 400, 12 after the IDCT
    struct Case {
        std::vector<uint16_t> cr, cb;
        uint8_t r, g, b;
    };
    const Case cases[] = {
        {{0x0064, 0xFE00}, kZeroBlock, 128 + 16, 128 - 9, 128},   // 12 * 1435 >> 10, 12 * -731 >> 10
        {kZeroBlock, {0x0064, 0xFE00}, 128, 128 - 5, 128 + 21},   // 12 * -351 >> 10, 12 * 1814 >> 10
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> stream = c.cr;
        stream.insert(stream.end(), c.cb.begin(), c.cb.end());
        for (int y = 0; y < 4; y++) stream.insert(stream.end(), kZeroBlock.begin(), kZeroBlock.end());
        const auto out = decode(stream, false, 1);
        EXPECT_EQ(out[0], c.r);
        EXPECT_EQ(out[1], c.g);
        EXPECT_EQ(out[2], c.b);
        const auto out15 = decode(stream, true, 1);
        EXPECT_EQ(memLoad16(&out15[0]), (c.b >> 3) << 10 | (c.g >> 3) << 5 | c.r >> 3);
    }
}

TEST_F(Mdec, RunPastTheLastPositionEndsTheBlock)
{
    // Each luminance block ends at a run of 63 (k = 64) without an end code;
    // the word is consumed and the next block starts right after it.
    setFlatTables(8);
    const auto out = decode(macroblock(kZeroBlock, {0x0401, uint16_t(63 << 10 | 0x1FF)}), false, 1);
    for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], 0x81) << i;
    EXPECT_EQ(mdecState.unit.coefficient, -1) << "no block left open";
    EXPECT_EQ(mdecState.unit.block, 0u);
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

// The 4- and 8-bit depths decode every block as a monochrome 8x8 block; the
// console's 4-bit pixels are the 8-bit ones rounded, the left one in the
// low nibble.
TEST_F(Mdec, MonochromeDepthsDecodeSingleBlocks)
{
    setFlatTables(8);
    // Scale 8, DC 3 and a few AC terms: a block with a gradient across it.
    const std::vector<uint16_t> block = {0x2003, 0x0040, 0x03C0, 0x0820, 0xFE00};
    std::vector<uint16_t> two = block;
    two.insert(two.end(), kZeroBlock.begin(), kZeroBlock.end());
    const auto p8 = decodeWith(two, 0x28000000, 128);
    const auto p4 = decodeWith(two, 0x20000000, 64);
    std::set<uint8_t> levels;
    for (int i = 0; i < 64; i++) {
        levels.insert(p8[size_t(i)]);
        const uint8_t nibble = uint8_t(p4[size_t(i / 2)] >> (4 * (i % 2)) & 15);
        ASSERT_EQ(nibble, std::min(15, (p8[size_t(i)] + 8) >> 4)) << i;
    }
    EXPECT_GT(levels.size(), 4u) << "the block has a gradient";
    for (int i = 64; i < 128; i++) ASSERT_EQ(p8[size_t(i)], 0x80) << "second block mid-grey";
    for (int i = 32; i < 64; i++) ASSERT_EQ(p4[size_t(i)], 0x88) << i;
    EXPECT_EQ(mdecReadStatus(), 0x8004FFFFu) << "monochrome reports block 4";
    const auto s8 = decodeWith(two, 0x2C000000, 128);
    for (int i = 0; i < 128; i++) ASSERT_EQ(s8[size_t(i)], p8[size_t(i)] ^ 0x80) << i;
}

// A decode fed and read through the data port: the status counts the
// parameter words down, output waits with its request bit, and the port
// gives a colour macroblock as four 8x8 blocks.
TEST_F(Mdec, DecodeThroughTheDataPort)
{
    setFlatTables(8);
    mdecWriteControl(0x80000000);
    EXPECT_EQ(mdecReadStatus(), 0x80040000u) << "after reset";
    mdecWriteControl(0x60000000);
    std::vector<uint16_t> stream = macroblock(kZeroBlock, {0x0401, 0xFE00});
    stream[2] = 0x0100;   // Cb DC 256: blue differs from red
    while (stream.size() % 64) stream.push_back(0xFE00);
    const uint32_t words = uint32_t(stream.size() / 2);
    const auto dma = decode(stream, true, 1);

    mdecWriteCommand(kDecode15 | words);
    EXPECT_EQ(mdecReadStatus(), 0xB6040000u | (words - 1));
    for (uint32_t i = 0; i < words; i++) {
        mdecWriteCommand(uint32_t(stream[2 * i]) | uint32_t(stream[2 * i + 1]) << 16);
        if (i == 0) {
            EXPECT_EQ(mdecReadStatus() & 0xFFFF, words - 2);
        }
    }
    EXPECT_EQ(mdecReadStatus(), 0xE604FFFFu) << "decoding, all words in";
    runUntilOutput();
    EXPECT_EQ(mdecReadStatus(), 0x6E00FFFFu) << "output waits, requested";
    std::vector<uint8_t> port(512);
    for (uint32_t i = 0; i < 128; i++) memStore32(&port[4 * i], mdecReadData());
    EXPECT_EQ(mdecReadStatus(), 0x8604FFFFu) << "idle";
    for (int block = 0; block < 4; block++)
        for (int row = 0; row < 8; row++)
            for (int col = 0; col < 8; col++) {
                const size_t at = size_t(((block / 2) * 8 + row) * 16 + (block % 2) * 8 + col) * 2;
                ASSERT_EQ(memLoad16(&port[size_t((block * 64 + row * 8 + col) * 2)]), memLoad16(&dma[at]));
            }
    EXPECT_NE(memLoad16(&dma[0]) & 31, (memLoad16(&dma[0]) >> 10) & 31);
}

// Input waits while output waits: channel 0 stays busy until channel 1
// has taken the macroblocks, each of which takes its working time.
TEST_F(Mdec, ChannelsPaceEachOther)
{
    setFlatTables(1);
    memStore32(IoBlock + IO_DICR, 0x00030000);   // channels 0 and 1 interrupt enabled
    memWrite8(kOutput + 1024, 0x5A);             // just past two 15-bit macroblocks
    std::vector<uint16_t> stream;
    const auto one = macroblock(kZeroBlock, kZeroBlock);
    for (int i = 0; i < 8; i++) stream.insert(stream.end(), one.begin(), one.end());
    while (stream.size() % 64) stream.push_back(0xFE00);
    putWords(kStream, stream);
    const uint32_t words = uint32_t(stream.size() / 2);
    mdecWriteCommand(kDecode15 | words);
    dmaIn(kStream, words);
    EXPECT_TRUE(busy(0)) << "the first macroblock holds the input back";
    EXPECT_TRUE(mdecReadStatus() & 0x20000000);

    dmaOut(kOutput, 256);   // two of the eight macroblocks
    runUntil([this] { return !busy(1); });
    EXPECT_TRUE(busy(0)) << "the rest of the input waits for a reader";
    EXPECT_FALSE(busy(1));
    EXPECT_TRUE(memLoad32(IoBlock + IO_DICR) & 0x02000000);
    EXPECT_EQ(memRead16(kOutput + 1022), 0x4210);
    EXPECT_EQ(memRead8(kOutput + 1024), 0x5A);

    dmaOut(kOutput + 1024, 6 * 128);
    runUntil([this] { return !busy(1); });
    EXPECT_FALSE(busy(0));
    EXPECT_FALSE(busy(1));
    EXPECT_TRUE(memLoad32(IoBlock + IO_DICR) & 0x01000000);
    EXPECT_EQ(memRead16(kOutput + 8 * 512 - 2), 0x4210);
    EXPECT_EQ(mdecReadStatus(), 0x8604FFFFu);
}

// Two colour macroblocks take their working time: 12 blocks at 448 cycles.
TEST_F(Mdec, OutputCompletesAfterTheWorkingTime)
{
    setFlatTables(1);
    std::vector<uint16_t> stream = macroblock(kZeroBlock, kZeroBlock);
    const auto one = stream;
    stream.insert(stream.end(), one.begin(), one.end());
    while (stream.size() % 64) stream.push_back(0xFE00);
    putWords(kStream, stream);
    mdecWriteCommand(kDecode15 | uint32_t(stream.size() / 2));
    dmaIn(kStream, uint32_t(stream.size() / 2));
    dmaOut(kOutput, 256);
    const uint32_t start = cpuState.cycle;
    while (busy(1) && cpuState.cycle - start < 100000) {
        cpuState.cycle++;
        cpuTestEvents();
    }
    EXPECT_EQ(cpuState.cycle - start, 12u * 448);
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
    EXPECT_EQ(mdecReadStatus(), 0x8604FFFFu) << "a decode of no words, idle";
}

TEST_F(Mdec, ControlResetClearsCommandAndStatus)
{
    mdecWriteCommand(kDecode15 | 0x1234);
    EXPECT_EQ(mdecState.command, kDecode15 | 0x1234);
    EXPECT_EQ(mdecState.inputSize, 0x1234u);
    mdecWriteControl(0x7FFFFFFF);
    EXPECT_EQ(mdecState.command, kDecode15 | 0x1234);
    EXPECT_EQ(mdecReadStatus(), 0xB6041233u);
    mdecWriteControl(0x80000000);
    EXPECT_EQ(mdecState.command, 0u);
    EXPECT_EQ(mdecReadStatus(), 0x80040000u);
}

TEST_F(Mdec, StreamsStayInsideGuestRam)
{
    setFlatTables(1);
    // A stream that starts in the last word of RAM reads zeros past it.
    mdecWriteCommand(kDecode24 | 32);
    dmaIn(0x801FFFFC, 32);
    EXPECT_EQ(mdecState.inputPosition, RAM_SIZE);
    mdecWriteControl(0x80000000);

    // Output that would run past the end of RAM is cut there.
    putWords(kStream, macroblock(kZeroBlock, kZeroBlock));
    mdecWriteCommand(kDecode24 | 6);
    dmaIn(kStream, 6);
    dmaOut(0x801FFF00, 192);
    runUntilIdle();
    EXPECT_EQ(memRead8(0x801FFFFF), 0x80);
    EXPECT_EQ(memRead8(0x80000000), 0x00) << "no wrap into the start of RAM";
    EXPECT_FALSE(busy(1));

    // An input address without RAM behind it decodes zeros; an output
    // address without memory does nothing at all.
    mdecWriteCommand(kDecode15 | 1);
    dmaIn(0x30000000, 1);
    EXPECT_EQ(mdecState.inputPosition, RAM_SIZE);
    cpuState.pending = 0;
    mdecDmaOut(0x30000000, 0x00010100, kOut);
    EXPECT_FALSE(mdecState.unit.outActive);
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
    for (uint32_t command : {kDecode15, kDecode24, 0x20000000u, 0x28000000u}) {
        mdecWriteControl(0x80000000);
        mdecWriteCommand(command | 2000);
        dmaIn(kStream, 2000);
        dmaOut(kOutput, 512);
        for (int i = 0; i < 20000 && busy(1); i++) {
            cpuState.cycle += 64;
            cpuTestEvents();
        }
        EXPECT_EQ(memRead8(kOutput + 2048), 0x5A) << "nothing written past the request";
    }
}

TEST_F(Mdec, StateBlockRoundTrips)
{
    const std::string path = testTempDir("mdec-state") + "/state.gz";
    setFlatTables(7);
    // Saved with a macroblock half received and another one waiting.
    const auto mb = macroblock(kZeroBlock, {0x0401, 0xFE00});
    std::vector<uint16_t> stream = mb;
    stream.insert(stream.end(), mb.begin(), mb.begin() + 6);
    putWords(kStream, stream);
    mdecWriteCommand(kDecode15 | 32);
    dmaIn(kStream, uint32_t(stream.size() / 2));
    runUntilOutput();
    const MdecState saved = mdecState;
    ASSERT_TRUE(saved.unit.outSize > 0);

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
    EXPECT_EQ(mdecReadData(), 0x42104210u) << "the waiting output reads on";

    // A block from before the unit existed (zeros in the reserved room)
    // loads as an idle MDEC with its tables.
    out = gzopen(path.c_str(), "wb");
    std::vector<uint8_t> old(16 + 512 + 4096, 0);
    const uint32_t header[4] = {kDecode15, 0x20000000, 0x1000, 0x20};
    std::memcpy(old.data(), header, sizeof header);
    old[16] = 5;
    gzwrite(out, old.data(), unsigned(old.size()));
    gzclose(out);
    in = gzopen(path.c_str(), "rb");
    ASSERT_EQ(mdecStateFreeze(in, STATE_READ), 0);
    gzclose(in);
    EXPECT_EQ(mdecState.luminance[0], 5);
    EXPECT_EQ(mdecState.inputPosition, 0x1000u);
    EXPECT_EQ(mdecReadStatus(), 0x86040000u);

    // A unit whose fields make no sense (a position past the block, a
    // quantiser scale no word can carry) loads as an idle unit too.
    for (const int field : {0, 1}) {
        MdecState hostile = saved;
        if (field == 0) hostile.unit.coefficient = 200;
        else hostile.unit.scale = 0x7FFFFFFF;
        out = gzopen(path.c_str(), "wb");
        std::vector<uint8_t> block(16 + 512 + 4096, 0);
        std::memcpy(block.data(), &hostile, 16);
        std::memcpy(block.data() + 16, hostile.luminance, 512);
        std::memcpy(block.data() + 16 + 512, &hostile.unit, sizeof hostile.unit);
        gzwrite(out, block.data(), unsigned(block.size()));
        gzclose(out);
        in = gzopen(path.c_str(), "rb");
        ASSERT_EQ(mdecStateFreeze(in, STATE_READ), 0);
        gzclose(in);
        EXPECT_EQ(mdecState.unit.coefficient, -1) << field;
        EXPECT_EQ(mdecState.unit.outSize, 0u) << field;
        mdecWriteCommand(0x28000001);
        mdecWriteCommand(0xFE000402);   // DC 2 with the factor 28: 56 >> 5 = 1
        runUntilOutput();
        EXPECT_EQ(mdecReadData(), 0x81818181u) << "it decodes again";
    }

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
    EXPECT_EQ(mdecReadStatus(), 0x80040000u);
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

namespace {

// The status register, the monochrome depths and the data port, checked by
// a guest program against the console's values, with the built-in BIOS and
// with the test BIOS image.
class MdecGuest : public ::testing::TestWithParam<const char*> {};

TEST_P(MdecGuest, DepthsStatusAndDataPortAsTheConsoleHasThem)
{
    MachineConfig config;
    config.bios = GetParam();
    TestMachine machine(config);
    ASSERT_TRUE(machine.ok());
    ASSERT_TRUE(machine.loadExe("mdec_modes"));
    EXPECT_TRUE(machine.runUntilDone(100'000'000));
    EXPECT_GUEST_PASSED(machine);
}

INSTANTIATE_TEST_SUITE_P(Bios, MdecGuest, ::testing::Values("", KIVO_GUEST_DIR "/testrom.rom"),
                         [](const auto& info) { return std::string(*info.param ? "TestRom" : "BuiltIn"); });

}  // namespace
