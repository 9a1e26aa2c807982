// A TestMachine whose libraries are the test doubles.
#pragma once

#include "double_setup.h"
#include "machine.h"

inline MachineConfig doubleMachine(const DoubleLibraries& l = {})
{
    MachineConfig c;
    c.plugins = true;
    c.pluginDir = KIVO_DOUBLES_DIR;
    c.gpu = l.gpu;
    c.spu = l.spu;
    c.cdr = l.cdr;
    c.pad1 = l.pad1;
    c.pad2 = l.pad2;
    return c;
}
