// The plug-in host against the test doubles, with the messages captured.
// The libraries are found in a plug-in folder of the test's own, which
// holds links to every double, a text file "junk.so" and an empty file
// "empty.so".
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/cpu.h"
#include "core/emu_config.h"
#include "double_setup.h"
#include "machine.h"
#include "platform/messages.h"
#include "plugins/plugins.h"
#include "test_double.h"

class PluginHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        messages().clear();
        console().clear();
        messagesSetBoxSink([](const char* text) { messages().push_back(text); });
        messagesSetConsoleSink([](const char* text) { console() += text; });
        messagesSetPump(nullptr);

        dataDir = testTempDir("plugins");
        pluginDir = dataDir + "/Plugin/";
        fs::create_directories(pluginDir);
        for (const auto& entry : fs::directory_iterator(KIVO_DOUBLES_DIR))
            if (entry.path().extension() == ".so") fs::create_symlink(entry.path(), pluginDir + entry.path().filename().string());
        std::ofstream(pluginDir + "junk.so") << "this is not a shared library\n";
        std::ofstream(pluginDir + "empty.so");
        ASSERT_EQ(chdir(dataDir.c_str()), 0);

        std::memset(&emuConfig, 0, sizeof emuConfig);
        configureDoubles(libraries());
        configSetText(emuConfig.PluginsDir, pluginDir.c_str());
        configSetText(emuConfig.Bios, "HLE");
        emuConfig.Cpu = 1;
        std::snprintf(programDir, sizeof programDir, "%s/", dataDir.c_str());
        ASSERT_EQ(cpuInit(), 0);
    }

    void TearDown() override
    {
        pluginsRelease();
        cpuShutdown();
        messagesSetConsoleSink(nullptr);
    }

    // The libraries a test binds; the defaults are complete doubles.
    virtual DoubleLibraries libraries() const { return {}; }

    static std::vector<std::string>& messages()
    {
        static std::vector<std::string> m;
        return m;
    }
    static std::string& console()
    {
        static std::string c;
        return c;
    }
    // The messages shown so far, one per line.
    static std::string shown()
    {
        std::string s;
        for (const std::string& m : messages()) s += m + "\n";
        return s;
    }

    std::string dataDir;
    std::string pluginDir;

public:
    // The doubles, for tables of cases that name them by member.
    TestDouble gpu{"libkivo_double_gpu.so"};
    TestDouble gpuMinimal{"libkivo_double_gpu_minimal.so"};
    TestDouble spu{"libkivo_double_spu_new.so"};
    TestDouble spuOld{"libkivo_double_spu_old.so"};
    TestDouble cdr{"libkivo_double_cdr.so"};
    TestDouble pad{"libkivo_double_pad.so"};
    TestDouble padRead{"libkivo_double_pad_read.so"};
    TestDouble net{"libkivo_double_net.so"};
};
