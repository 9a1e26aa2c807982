// A pad library that records what the host calls and reports the state
// the test sets ("port1.type", "port1.buttons", "port1.analog0".."3",
// "port1.mouseX", "port1.mouseY", and the same for port 2; an unset pad is
// an idle digital pad). With DOUBLE_PAD_POLL it also answers the polls
// itself (PADstartPoll, PADpoll) and has the optional exports; without it
// it only reports PADreadPort1/PADreadPort2.
#include <string>

#include "double.h"

using doubles::record;
using doubles::value;

namespace {

void report(int port, PadData* data)
{
    const std::string p = "port" + std::to_string(port) + ".";
    auto get = [&](const char* name, int64_t fallback) { return value((p + name).c_str(), fallback); };
    data->controllerType = uint8_t(get("type", PAD_TYPE_DIGITAL));
    data->buttonStatus = uint16_t(get("buttons", 0xFFFF));
    for (int i = 0; i < 4; i++) data->analog[i] = uint8_t(get(("analog" + std::to_string(i)).c_str(), 0x80));
    data->mouseX = int8_t(get("mouseX", 0));
    data->mouseY = int8_t(get("mouseY", 0));
}

}  // namespace

PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibType() { return PSE_LT_PAD; }
PLUGIN_EXPORT const char* PLUGIN_CALL PSEgetLibName() { return "Pad test double"; }
PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibVersion() { return pluginVersion(1, 1, 0); }

PLUGIN_EXPORT PluginLong PLUGIN_CALL PADinit(int32_t port)
{
    record("PADinit", "%d", port);
    return PluginLong(value(("PADinit" + std::to_string(port) + ".result").c_str()));
}
PLUGIN_CHECK_EXPORT(PADinit);

PLUGIN_EXPORT PluginLong PLUGIN_CALL PADshutdown()
{
    record("PADshutdown");
    return 0;
}
PLUGIN_CHECK_EXPORT(PADshutdown);

// Opens count up, so that a test can fail the first or the second.
PLUGIN_EXPORT PluginLong PLUGIN_CALL PADopen(WindowHandle)
{
    record("PADopen");
    return PluginLong(value(("PADopen" + std::to_string(value("calls.PADopen")) + ".result").c_str()));
}
PLUGIN_CHECK_EXPORT(PADopen);

PLUGIN_EXPORT PluginLong PLUGIN_CALL PADclose()
{
    record("PADclose");
    return PluginLong(value(("PADclose" + std::to_string(value("calls.PADclose")) + ".result").c_str()));
}
PLUGIN_CHECK_EXPORT(PADclose);

PLUGIN_EXPORT PluginLong PLUGIN_CALL PADreadPort1(PadData* data)
{
    doubles::count("PADreadPort1");
    report(1, data);
    return 0;
}
PLUGIN_CHECK_EXPORT(PADreadPort1);

PLUGIN_EXPORT PluginLong PLUGIN_CALL PADreadPort2(PadData* data)
{
    doubles::count("PADreadPort2");
    report(2, data);
    return 0;
}
PLUGIN_CHECK_EXPORT(PADreadPort2);

#ifdef DOUBLE_PAD_POLL
PLUGIN_EXPORT uint8_t PLUGIN_CALL PADstartPoll(int32_t port)
{
    record("PADstartPoll", "%d", port);
    return 0xA5;
}
PLUGIN_CHECK_EXPORT(PADstartPoll);

PLUGIN_EXPORT uint8_t PLUGIN_CALL PADpoll(uint8_t v)
{
    record("PADpoll", "%02X", v);
    return 0x5A;
}
PLUGIN_CHECK_EXPORT(PADpoll);

PLUGIN_EXPORT PluginLong PLUGIN_CALL PADquery()
{
    record("PADquery");
    return 3;
}
PLUGIN_CHECK_EXPORT(PADquery);

PLUGIN_EXPORT void PLUGIN_CALL PADsetSensitive(int32_t sensitive) { record("PADsetSensitive", "%d", sensitive); }
PLUGIN_CHECK_EXPORT(PADsetSensitive);
#endif
