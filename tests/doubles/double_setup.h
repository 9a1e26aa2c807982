// Settings that bind the test doubles instead of the bundled libraries.
#pragma once

#include <string>

#include "core/emu_config.h"

struct DoubleLibraries {
    std::string gpu = "libkivo_double_gpu.so";
    std::string spu = "libkivo_double_spu_new.so";
    std::string cdr = "libkivo_double_cdr.so";
    // Both ports name the same file by default. dlopen loads one file once, so the two then share
    // one log and one table.
    std::string pad1 = "libkivo_double_pad_read.so";
    std::string pad2 = "libkivo_double_pad_read.so";
    std::string net = "Disabled";   // or "libkivo_double_net.so"
};

// Only writes names into the global configuration and loads nothing, so it has to run before the
// host binds its libraries.
inline void configureDoubles(const DoubleLibraries& l = {})
{
    configSetText(emuConfig.PluginsDir, KIVO_DOUBLES_DIR "/");
    configSetText(emuConfig.Gpu, l.gpu.c_str());
    configSetText(emuConfig.Spu, l.spu.c_str());
    configSetText(emuConfig.Cdr, l.cdr.c_str());
    configSetText(emuConfig.Pad1, l.pad1.c_str());
    configSetText(emuConfig.Pad2, l.pad2.c_str());
    configSetText(emuConfig.Net, l.net.c_str());
}
