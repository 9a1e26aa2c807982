/*
 * Keeps one run's network play lines and passes them to the network library whenever
 * netplayApplyOptions is called. A library without NETsetOptions, or one that answers with
 * anything but 0, counts as refusing them.
 */
#include "frontend/netplay_options.h"

#include <cstdio>
#include <cstring>

#include "core/emu_config.h"
#include "plugins/plugins.h"

namespace {

std::string options;

}  // namespace

void netplaySetOptions(const std::string& lines)
{
    options = lines;
    if (!options.empty() && std::strcmp(emuConfig.Net, "Disabled") == 0) configSetText(emuConfig.Net, "libkivo_net.so");
}

int netplayApplyOptions()
{
    if (options.empty()) return 0;
    if (netLib.NETsetOptions && netLib.NETsetOptions(options.c_str()) == 0) return 0;
    std::fprintf(stderr, "kivo: the network library %s cannot take the --netplay settings\n", emuConfig.Net);
    return -1;
}
