// A CD-ROM library that records what the host calls: one data track whose
// sectors are all zeros, and Kivo's own CD audio and image path exports.
#include <cstring>

#include "double.h"

using doubles::record;
using doubles::value;

namespace {

// One raw CD sector. It is static, so the pointer from CDRgetBuffer stays good while the library
// is loaded, but the next CDRreadTrack overwrites what it points to.
uint8_t sector[2352];

}  // namespace

PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibType() { return PSE_LT_CDR; }
PLUGIN_EXPORT const char* PLUGIN_CALL PSEgetLibName() { return "CD-ROM test double"; }
PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibVersion() { return pluginVersion(1, 1, 0); }

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRinit()
{
    record("CDRinit");
    // An unset value reads as 0, so the call succeeds until a test stores another result under
    // this name. CDRopen and CDRclose work the same way.
    return PluginLong(value("CDRinit.result"));
}
PLUGIN_CHECK_EXPORT(CDRinit);

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRshutdown()
{
    record("CDRshutdown");
    return 0;
}
PLUGIN_CHECK_EXPORT(CDRshutdown);

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRopen()
{
    record("CDRopen");
    return PluginLong(value("CDRopen.result"));
}
PLUGIN_CHECK_EXPORT(CDRopen);

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRclose()
{
    record("CDRclose");
    return PluginLong(value("CDRclose.result"));
}
PLUGIN_CHECK_EXPORT(CDRclose);

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRgetTN(uint8_t* buffer)
{
    record("CDRgetTN");
    // First and last track number, both 1.
    buffer[0] = 1;
    buffer[1] = 1;
    return 0;
}
PLUGIN_CHECK_EXPORT(CDRgetTN);

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRgetTD(uint8_t track, uint8_t* buffer)
{
    record("CDRgetTD", "%u", track);
    // The answer is stored frame first, then second, then minute. Track 0 stands for the end of
    // the disc, 60:02:00; any other track starts at 00:02:00, after the two-second lead.
    buffer[2] = track == 0 ? 60 : 0;
    buffer[1] = 2;
    buffer[0] = 0;
    return 0;
}
PLUGIN_CHECK_EXPORT(CDRgetTD);

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRreadTrack(uint8_t* time)
{
    // Printed in hex, so a time in packed decimal shows its digits as they stand.
    record("CDRreadTrack", "%02X:%02X:%02X", time[0], time[1], time[2]);
    std::memset(sector, 0, sizeof sector);
    // The requested time goes into the first three bytes, so a test can tell from the buffer which
    // sector was read last.
    std::memcpy(sector, time, 3);
    return 0;
}
PLUGIN_CHECK_EXPORT(CDRreadTrack);

PLUGIN_EXPORT uint8_t* PLUGIN_CALL CDRgetBuffer()
{
    // Counted but kept out of the log, as a fetch follows each sector read.
    doubles::count("CDRgetBuffer");
    return sector;
}
PLUGIN_CHECK_EXPORT(CDRgetBuffer);

PLUGIN_EXPORT PluginLong PLUGIN_CALL CDRsetImagePath(const char* path)
{
    // A null path is logged as an empty one, since it must not reach the %s.
    record("CDRsetImagePath", "%s", path ? path : "");
    return 0;
}
PLUGIN_CHECK_EXPORT(CDRsetImagePath);

// No audio plays: nothing is filled.
PLUGIN_EXPORT int32_t PLUGIN_CALL CDRreadCDDA(int16_t*, int32_t count)
{
    record("CDRreadCDDA", "%d", count);
    return 0;
}
PLUGIN_CHECK_EXPORT(CDRreadCDDA);
