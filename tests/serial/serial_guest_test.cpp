// A guest program saves to and loads from the memory cards with its own
// serial port driver; afterwards the card files on disk hold what it wrote
// and nothing else changed. Run with the built-in BIOS and with the test
// BIOS image: the program needs neither.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bundled_pads.h"
#include "core/emu_config.h"
#include "devices/memcard.h"
#include "machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The frame data of the guest program (card_io.c).
uint8_t frameByte(uint32_t seed, uint32_t i) { return uint8_t((seed * 37u + i * 11u) ^ (i >> 2)); }
constexpr uint32_t kSaveFrame = 0x40;
constexpr uint32_t kSaveFrames = 3;
constexpr uint32_t kHostFrame = 0x80;
constexpr uint32_t kHostSeed = 0x5A;

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void putFrame(Bytes& card, uint32_t frame, uint32_t seed)
{
    for (uint32_t i = 0; i < CARD_FRAME_SIZE; ++i) card[frame * CARD_FRAME_SIZE + i] = frameByte(seed, i);
}

class SerialGuest : public ::testing::TestWithParam<const char*> {};

TEST_P(SerialGuest, SavesAndLoadsThroughTheSerialPort)
{
    MachineConfig config;
    config.bios = GetParam();
    TestMachine machine(config);
    ASSERT_TRUE(machine.ok());

    // Card 1 holds a frame of the host's; card 2 does not exist yet.
    Bytes card1(CARD_SIZE);
    cardFormatImage(card1.data());
    putFrame(card1, kHostFrame, kHostSeed);
    {
        std::ofstream out(emuConfig.Mcd1, std::ios::binary);
        out.write(reinterpret_cast<const char*>(card1.data()), std::streamsize(card1.size()));
    }
    cardLoadBoth(emuConfig.Mcd1, emuConfig.Mcd2);
    BundledPads pads;
    ASSERT_NO_FATAL_FAILURE(pads.bind());

    ASSERT_TRUE(machine.loadExe("serial_card_io"));
    machine.runUntilDone();
    EXPECT_GUEST_PASSED(machine);

    Bytes expected = card1;
    for (uint32_t f = 0; f < kSaveFrames; ++f) putFrame(expected, kSaveFrame + f, f + 1);
    EXPECT_EQ(readFile(emuConfig.Mcd1), expected);
    Bytes blank(CARD_SIZE);
    cardFormatImage(blank.data());
    EXPECT_EQ(readFile(emuConfig.Mcd2), blank);
}

INSTANTIATE_TEST_SUITE_P(Bios, SerialGuest, ::testing::Values("", KIVO_GUEST_DIR "/testrom.rom"),
                         [](const auto& info) { return std::string(*info.param ? "TestRom" : "BuiltIn"); });

}  // namespace
