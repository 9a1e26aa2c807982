// The bundled pad library bound for both ports from one file, initialised
// and opened headless, as a session does; undone when it goes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "plugins/plugin_tables.h"
#include "plugins/plugins.h"

class BundledPads {
public:
    // Call with ASSERT_NO_FATAL_FAILURE.
    void bind()
    {
        const std::string path = std::string(KIVO_PLUGIN_DIR) + "/libkivo_pad.so";
        ASSERT_EQ(bindPad1(path.c_str()), 0);
        ASSERT_EQ(bindPad2(path.c_str()), 0);
        bound_ = true;
        ASSERT_EQ(pad1Lib.PADinit(1), 0);
        ASSERT_EQ(pad2Lib.PADinit(2), 0);
        ASSERT_EQ(pad1Lib.PADopen(nullptr), 0);
        ASSERT_EQ(pad2Lib.PADopen(nullptr), 0);
    }

    ~BundledPads()
    {
        if (!bound_) return;
        pad1Lib.PADclose();
        pad2Lib.PADclose();
        pad1Lib.PADshutdown();
        pad2Lib.PADshutdown();
        pluginsResetTables();
    }

private:
    bool bound_ = false;
};
