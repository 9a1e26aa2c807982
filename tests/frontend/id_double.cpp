// A library that only identifies itself, for the configuration dialog's
// scan: its type bits, PADquery and the Test answer are set when it is
// built. Configure and About leave a file in the working directory, so
// that a test sees they were called.
#include <cstdio>

#include "plugin_interface.h"

#ifndef NO_IDENTITY
PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibType() { return LIB_TYPE; }
PLUGIN_EXPORT const char* PLUGIN_CALL PSEgetLibName() { return LIB_NAME; }
PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibVersion() { return pluginVersion(1, 2, 3); }
#endif

#ifdef PAD_QUERY
PLUGIN_EXPORT PluginLong PLUGIN_CALL PADquery() { return PAD_QUERY; }
#endif

#ifndef TEST_RESULT
#define TEST_RESULT 0
#endif

namespace {
PluginLong mark(const char* what)
{
    if (std::FILE* f = std::fopen(what, "ab")) {
        std::fputs(LIB_NAME "\n", f);
        std::fclose(f);
    }
    return 0;
}
}  // namespace

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUconfigure() { return mark("configured"); }
PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUtest() { return TEST_RESULT; }
PLUGIN_EXPORT void PLUGIN_CALL GPUabout() { mark("about"); }
PLUGIN_EXPORT PluginLong PLUGIN_CALL SPUconfigure() { return mark("configured"); }
PLUGIN_EXPORT PluginLong PLUGIN_CALL SPUtest() { return TEST_RESULT; }
PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRtest() { return TEST_RESULT; }
PLUGIN_EXPORT PluginLong PLUGIN_CALL PADconfigure() { return mark("configured"); }
PLUGIN_EXPORT PluginLong PLUGIN_CALL PADtest() { return TEST_RESULT; }
