// A library for the NetPlay dialog's list: its type, version word and name
// come from the build, and its NETtest answers LIB_TEST_RESULT.
#include "plugin_interface.h"

PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibType() { return LIB_TYPE; }
PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibVersion() { return LIB_VERSION; }
#ifdef LIB_NAME
PLUGIN_EXPORT const char* PLUGIN_CALL PSEgetLibName() { return LIB_NAME; }
#endif
PLUGIN_EXPORT PluginLong PLUGIN_CALL NETtest() { return LIB_TEST_RESULT; }
