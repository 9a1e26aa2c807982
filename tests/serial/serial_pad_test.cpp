// The whole road of a controller read through the guest's registers: the
// serial port, the host's default start-poll and poll over PADreadPort1/2,
// and the bundled pad library bound for both ports from one file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "core/cpu.h"
#include "core/emu_config.h"
#include "bundled_pads.h"
#include "devices/serial.h"
#include "machine.h"

namespace {

class SerialWithPadLibrary : public ::testing::Test {
protected:
    TestMachine machine;
    BundledPads pads;

    // One exchange through the registers; which bytes got an acknowledge.
    std::vector<uint8_t> exchange(uint16_t control, size_t count, std::vector<bool>& acks)
    {
        memWrite16(0x1F80104A, SIO_CONTROL_RESET);
        memWrite16(0x1F80104A, control);
        std::vector<uint8_t> in;
        for (size_t i = 0; i < count; ++i) {
            cpuState.pending &= ~EVENT_SERIAL;
            memWrite8(0x1F801040, i == 0 ? 0x01 : i == 1 ? 0x42 : 0x00);
            acks.push_back((cpuState.pending & EVENT_SERIAL) != 0);
            in.push_back(memRead8(0x1F801040));
        }
        return in;
    }
};

TEST_F(SerialWithPadLibrary, HeadlessPadsAnswerIdleOnBothPorts)
{
    ASSERT_TRUE(machine.ok());
    ASSERT_NO_FATAL_FAILURE(pads.bind());
    for (uint16_t control : {uint16_t(0x1003), uint16_t(0x3003)}) {
        SCOPED_TRACE(control);
        std::vector<bool> acks;
        EXPECT_EQ(exchange(control, 5, acks), (std::vector<uint8_t>{0x00, 0x41, 0x5A, 0xFF, 0xFF}));
        EXPECT_EQ(acks, (std::vector<bool>{true, true, true, true, false}));
    }
}

TEST_F(SerialWithPadLibrary, AnalogModeFromTheSettingsFileGivesNineBytes)
{
    ASSERT_TRUE(machine.ok());
    // The library reads its settings from the working directory, the
    // machine's data directory.
    std::ofstream("pad.cfg") << "port2.analog = 1\n";
    ASSERT_NO_FATAL_FAILURE(pads.bind());
    std::vector<bool> acks;
    EXPECT_EQ(exchange(0x3003, 9, acks), (std::vector<uint8_t>{0x00, 0x73, 0x5A, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80}));
    EXPECT_EQ(std::count(acks.begin(), acks.end(), true), 8);
    EXPECT_FALSE(acks.back());
    acks.clear();
    EXPECT_EQ(exchange(0x1003, 5, acks), (std::vector<uint8_t>{0x00, 0x41, 0x5A, 0xFF, 0xFF}));
}

}  // namespace
