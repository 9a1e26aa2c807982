// A machine whose libraries are the test doubles, for driving the I/O page,
// the DMA channels and the root counters from the host side.
#pragma once

#include <gtest/gtest.h>

#include "bus/io.h"
#include "bus/memory.h"
#include "core/cpu.h"
#include "double_machine.h"
#include "test_double.h"

class BusTest : public ::testing::Test {
protected:
    // The GPU double forgets the calls of the start-up; the SPU double keeps
    // the interrupt callback it was handed.
    explicit BusTest(const DoubleLibraries& libraries = {}) : machine(doubleMachine(libraries)) { gpu.clear(); }

    void SetUp() override { ASSERT_TRUE(machine.ok()); }

    static uint32_t word(uint32_t offset) { return memLoad32(IoBlock + offset); }
    static void setWord(uint32_t offset, uint32_t value) { memStore32(IoBlock + offset, value); }

    // Lets `cycles` pass with the event check run at every cycle, as the
    // backends run it after every taken branch.
    static void advance(uint32_t cycles)
    {
        for (uint32_t i = 0; i < cycles; i++) {
            cpuState.cycle++;
            cpuTestEvents();
        }
    }

    TestDouble gpu{"libkivo_double_gpu.so"};
    TestDouble spu{"libkivo_double_spu_new.so"};
    TestMachine machine;
};
