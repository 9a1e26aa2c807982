// The Cpu setting chooses the backend, also when it is switched while the
// program runs (shutdown, select, init, reset).
#include <gtest/gtest.h>

#include "core/cpu.h"
#include "core/emu_config.h"
#include "core/interpreter.h"
#include "machine.h"
#include "recompiler/recompiler.h"

namespace {

TEST(RecFrontDoor, CpuSettingSelectsTheBackendAndSwitchesAtRunTime)
{
    MachineConfig config;
    config.adjust = [](EmuConfig& c) { c.Cpu = 1; };
    TestMachine machine(config);
    ASSERT_TRUE(machine.ok());
    EXPECT_EQ(currentBackend, &interpreterBackend);
    for (int32_t cpu : {0, 1, 0}) {
        SCOPED_TRACE(cpu);
        currentBackend->shutdown();
        emuConfig.Cpu = cpu;
        cpuSelectBackend();
        ASSERT_EQ(currentBackend->init(), 0);
        EXPECT_EQ(currentBackend, cpu == 0 ? &recompilerBackend : &interpreterBackend);
        ASSERT_TRUE(machine.loadExe("cpu_alu"));
        machine.runUntilDone();
        EXPECT_GUEST_PASSED(machine);
    }
}

}  // namespace
