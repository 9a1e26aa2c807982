// Drives the CD-ROM controller through the I/O page, with the fake
// library in the host's tables and the event check run every cycle.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "bus/io.h"
#include "bus/memory.h"
#include "core/cpu.h"
#include "core/emu_config.h"
#include "devices/cdrom.h"
#include "fake_cdr.h"
#include "machine.h"
#include "plugins/plugin_tables.h"

class CdromTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(machine.ok());
        installFakeCdr();
        // The event check must not take interrupts: the tests poll.
        cpuState.cp0[CP0_STATUS] = 0;
        memStore32(IoBlock + IO_IMASK, 0);
        memStore32(IoBlock + IO_ISTAT, 0);
        cdReset();
        cpuState.pending = 0;
        // As drivers do first: every cause enabled.
        write(0, 1);
        write(2, 0x1F);
        write(0, 0);
    }
    void TearDown() override
    {
        pluginsResetTables();
        emuConfig.Xa = 0;
        emuConfig.Cdda = 0;
    }

    static uint8_t read(int port) { return uint8_t(ioRead8(0x1F801800u + uint32_t(port))); }
    static void write(int port, uint8_t value) { ioWrite8(0x1F801800u + uint32_t(port), value); }

    static void command(uint8_t code, std::initializer_list<uint8_t> parameters = {})
    {
        write(0, 0);
        for (uint8_t p : parameters) write(2, p);
        write(1, code);
    }
    // Port 3 with index 1: the pending interrupt number | 0xE0, or 0. The
    // index stays 1: selecting index 0 would drop the response.
    static uint8_t cause()
    {
        write(0, 1);
        return read(3);
    }
    static std::vector<uint8_t> response()
    {
        std::vector<uint8_t> bytes;
        while ((read(0) & 0x20) && bytes.size() < 16) bytes.push_back(read(1));
        return bytes;
    }
    static void acknowledge(uint8_t value = 0x07)
    {
        write(0, 1);
        write(3, value);
    }
    static void dataRequest()
    {
        write(0, 0);
        write(3, 0x80);
    }

    static bool irq() { return (memLoad32(IoBlock + IO_ISTAT) & IRQ_CDROM) != 0; }
    static void clearIrq() { memStore32(IoBlock + IO_ISTAT, memLoad32(IoBlock + IO_ISTAT) & ~IRQ_CDROM); }
    // Cycles until interrupt bit 2 is raised (cleared first), 0 when it is
    // not raised within max cycles.
    static uint32_t waitIrq(uint32_t max = 4'000'000)
    {
        clearIrq();
        for (uint32_t i = 1; i <= max; i++) {
            cpuState.cycle++;
            cpuTestEvents();
            if (irq()) return i;
        }
        return 0;
    }
    static void advance(uint32_t cycles)
    {
        for (uint32_t i = 0; i < cycles; i++) {
            cpuState.cycle++;
            cpuTestEvents();
        }
    }
    // A command whose first answer is read and acknowledged; its response.
    static std::vector<uint8_t> answered(uint8_t code, std::initializer_list<uint8_t> parameters = {})
    {
        command(code, parameters);
        if (waitIrq() == 0) return {0xEE};
        std::vector<uint8_t> r = response();
        acknowledge();
        return r;
    }
    // Setloc and ReadN up to the first delivered sector (left pending).
    static void readUntilFirstSector(std::initializer_list<uint8_t> position = {0x00, 0x02, 0x16})
    {
        answered(0x02, position);
        answered(0x06);
        ASSERT_NE(waitIrq(), 0u);
        ASSERT_EQ(cause(), 0xE1);
    }

    TestMachine machine;
};
