// A network library that records what the host calls. "player" chooses
// the side (1 unless set), "NETopen.result" a failing open, and
// "recv0".."recv5" the settings the other side sends.
#include <string>

#include "double.h"

using doubles::record;
using doubles::value;

PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibType() { return PSE_LT_NET; }
PLUGIN_EXPORT const char* PLUGIN_CALL PSEgetLibName() { return "Network test double"; }
PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibVersion() { return pluginVersion(2, 1, 0); }

PLUGIN_EXPORT PluginLong PLUGIN_CALL NETinit()
{
    record("NETinit");
    // 0 unless the test has set a result under this name; NETopen and NETclose follow the same
    // pattern.
    return PluginLong(value("NETinit.result"));
}
PLUGIN_CHECK_EXPORT(NETinit);

PLUGIN_EXPORT PluginLong PLUGIN_CALL NETshutdown()
{
    record("NETshutdown");
    return 0;
}
PLUGIN_CHECK_EXPORT(NETshutdown);

PLUGIN_EXPORT PluginLong PLUGIN_CALL NETopen(WindowHandle)
{
    record("NETopen");
    return PluginLong(value("NETopen.result"));
}
PLUGIN_CHECK_EXPORT(NETopen);

PLUGIN_EXPORT PluginLong PLUGIN_CALL NETclose()
{
    record("NETclose");
    return PluginLong(value("NETclose.result"));
}
PLUGIN_CHECK_EXPORT(NETclose);

PLUGIN_EXPORT PluginLong PLUGIN_CALL NETsendData(void* buffer, int32_t count, int32_t flags)
{
    int32_t v = 0;
    // A four-byte block is taken as one integer and shown in the log: sending 7 with flags 0 gives
    // "NETsendData 4 7 0". Blocks of other sizes are logged with 0 in that place and never read.
    if (count == 4) v = *static_cast<int32_t*>(buffer);
    record("NETsendData", "%d %d %d", count, v, flags);
    // Reports the whole block as sent, so the host sees no partial transfer.
    return count;
}
PLUGIN_CHECK_EXPORT(NETsendData);

PLUGIN_EXPORT PluginLong PLUGIN_CALL NETrecvData(void* buffer, int32_t count, int32_t flags)
{
    // Must be read before record raises the counter: the first call then sees 0 and answers from
    // "recv0". Taken afterwards, every answer would shift by one.
    const int64_t n = value("calls.NETrecvData");
    record("NETrecvData", "%d %d", count, flags);
    // An unset name delivers 0. A block of another size leaves the buffer as it was, yet is
    // reported as received in full and still uses up a number in the sequence.
    if (count == 4) *static_cast<int32_t*>(buffer) = int32_t(value(("recv" + std::to_string(n)).c_str()));
    return count;
}
PLUGIN_CHECK_EXPORT(NETrecvData);

// The pad exchange carries no data: neither this call nor NETrecvPadData touches the buffer, and
// both return 0.
PLUGIN_EXPORT PluginLong PLUGIN_CALL NETsendPadData(void*, int32_t count)
{
    record("NETsendPadData", "%d", count);
    return 0;
}
PLUGIN_CHECK_EXPORT(NETsendPadData);

PLUGIN_EXPORT PluginLong PLUGIN_CALL NETrecvPadData(void*, int32_t player)
{
    record("NETrecvPadData", "%d", player);
    return 0;
}
PLUGIN_CHECK_EXPORT(NETrecvPadData);

PLUGIN_EXPORT PluginLong PLUGIN_CALL NETqueryPlayer()
{
    record("NETqueryPlayer");
    return PluginLong(value("player", 1));
}
PLUGIN_CHECK_EXPORT(NETqueryPlayer);

PLUGIN_EXPORT PluginLong PLUGIN_CALL NETpause()
{
    record("NETpause");
    return 0;
}
PLUGIN_CHECK_EXPORT(NETpause);

PLUGIN_EXPORT PluginLong PLUGIN_CALL NETresume()
{
    record("NETresume");
    return 0;
}
PLUGIN_CHECK_EXPORT(NETresume);

// The last information record, whole, for the test that checks its layout.
namespace {
// Holds zeros until the host first calls NETsetInfo, and after that the record of the latest call.
NetInfo lastInfo;
}  // namespace
// C linkage and default visibility let the test find this by its plain name with dlsym. The
// pointer is good while the library stays loaded.
extern "C" __attribute__((visibility("default"))) const NetInfo* doubleNetInfo() { return &lastInfo; }

PLUGIN_EXPORT void PLUGIN_CALL NETsetInfo(NetInfo* info)
{
    // A member-by-member copy: pointers in the record still point at the host's own data, which is
    // not duplicated.
    lastInfo = *info;
    record("NETsetInfo", "%s|%s|%s", info->emuName, info->gpuPath, info->biosPath);
    // The address of guest RAM, kept as an integer so that the test can compare it with the host's
    // own buffer.
    doubles::set("NETsetInfo.ram", int64_t(reinterpret_cast<intptr_t>(info->psxMem)));
}
PLUGIN_CHECK_EXPORT(NETsetInfo);
