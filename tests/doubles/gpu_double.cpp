// A GPU library that records what the host calls. Built three ways:
// complete, without GPUsetframelimit (DOUBLE_GPU_NO_FRAMELIMIT), and with
// only the required exports (DOUBLE_GPU_MINIMAL), so that the host's
// defaults do the block transfers and the save state.
#include <cstring>

#include "double.h"

using doubles::record;
using doubles::value;

PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibType() { return PSE_LT_GPU; }
PLUGIN_EXPORT const char* PLUGIN_CALL PSEgetLibName() { return "GPU test double"; }
PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibVersion() { return pluginVersion(1, 1, 0); }

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUinit()
{
    record("GPUinit");
    // 0 unless the test has stored another result under this name, which lets it play a failing
    // start. GPUopen and GPUclose answer in the same way.
    return PluginLong(value("GPUinit.result"));
}
PLUGIN_CHECK_EXPORT(GPUinit);

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUshutdown()
{
    record("GPUshutdown");
    return 0;
}
PLUGIN_CHECK_EXPORT(GPUshutdown);

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUopen(WindowHandle)
{
    record("GPUopen");
    return PluginLong(value("GPUopen.result"));
}
PLUGIN_CHECK_EXPORT(GPUopen);

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUclose()
{
    record("GPUclose");
    return PluginLong(value("GPUclose.result"));
}
PLUGIN_CHECK_EXPORT(GPUclose);

// Words read through the data port count up from 0xD0000000.
PLUGIN_EXPORT uint32_t PLUGIN_CALL GPUreadData()
{
    doubles::count("GPUreadData");
    // The counter has already gone up for this call, hence the minus 1: the first read gives
    // 0xD0000000, the second 0xD0000001. Clearing the double starts the sequence over.
    return 0xD0000000 + uint32_t(value("calls.GPUreadData") - 1);
}
PLUGIN_CHECK_EXPORT(GPUreadData);

PLUGIN_EXPORT uint32_t PLUGIN_CALL GPUreadStatus()
{
    // Hosts poll the status in loops, so it is only counted; a line for each poll would fill the
    // log.
    doubles::count("GPUreadStatus");
    return uint32_t(value("status", 0x1C000000));
}
PLUGIN_CHECK_EXPORT(GPUreadStatus);

PLUGIN_EXPORT void PLUGIN_CALL GPUwriteData(uint32_t word) { record("GPUwriteData", "%08X", word); }
PLUGIN_CHECK_EXPORT(GPUwriteData);

PLUGIN_EXPORT void PLUGIN_CALL GPUwriteStatus(uint32_t word) { record("GPUwriteStatus", "%08X", word); }
PLUGIN_CHECK_EXPORT(GPUwriteStatus);

// Walks the list as a GPU does, logging every command word; a bounded walk
// that keeps to the 2 MB it was handed.
PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUdmaChain(uint32_t* ram, uint32_t address)
{
    record("GPUdmaChain", "%06X", address);
    // The walk ends at an address with bit 23 set, as in the usual end marker 0xFFFFFF. The limit
    // of 4096 nodes stops a list that loops back on itself.
    for (int nodes = 0; nodes < 4096 && !(address & 0x800000); nodes++) {
        // The mask wraps the address into 2 MB and aligns it to a word; dividing by 4 turns it
        // into an index. The header's top byte is the number of command words that follow, its low
        // 24 bits the next node.
        const uint32_t header = ram[(address & 0x1FFFFC) / 4];
        // With the header 0x03001000 at 0x100, this logs the words at 0x104, 0x108 and 0x10C, and
        // the walk goes on at 0x001000. Each word is masked separately, so a packet that crosses
        // the end of RAM continues at its start.
        for (uint32_t i = 1; i <= header >> 24; i++)
            record("chain", "%08X", ram[((address + 4 * i) & 0x1FFFFC) / 4]);
        address = header & 0xFFFFFF;
    }
    return 0;
}
PLUGIN_CHECK_EXPORT(GPUdmaChain);

PLUGIN_EXPORT void PLUGIN_CALL GPUupdateLace() { doubles::count("GPUupdateLace"); }
PLUGIN_CHECK_EXPORT(GPUupdateLace);

#ifndef DOUBLE_GPU_NO_FRAMELIMIT
PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUsetframelimit(uint32_t option)
{
    record("GPUsetframelimit", "%u", option);
    return 0;
}
PLUGIN_CHECK_EXPORT(GPUsetframelimit);
#endif

#ifndef DOUBLE_GPU_MINIMAL
// Block reads deliver words counting up from 0xA0000000.
PLUGIN_EXPORT void PLUGIN_CALL GPUreadDataMem(uint32_t* words, int32_t count)
{
    record("GPUreadDataMem", "%d", count);
    for (int32_t i = 0; i < count; i++) words[i] = 0xA0000000 + uint32_t(i);
}
PLUGIN_CHECK_EXPORT(GPUreadDataMem);

PLUGIN_EXPORT void PLUGIN_CALL GPUwriteDataMem(uint32_t* words, int32_t count)
{
    // The first and last word are enough to show that the block began and ended where it should.
    // For a count of 0 the buffer is not touched and both are logged as 0.
    record("GPUwriteDataMem", "%d %08X %08X", count, count > 0 ? words[0] : 0, count > 0 ? words[count - 1] : 0);
}
PLUGIN_CHECK_EXPORT(GPUwriteDataMem);

PLUGIN_EXPORT void PLUGIN_CALL GPUkeypressed(int32_t key) { record("GPUkeypressed", "%d", key); }
PLUGIN_CHECK_EXPORT(GPUkeypressed);

// The text goes to the formatter as it is, so it must not be null.
PLUGIN_EXPORT void PLUGIN_CALL GPUdisplayText(const char* text) { record("GPUdisplayText", "%s", text); }
PLUGIN_CHECK_EXPORT(GPUdisplayText);

PLUGIN_EXPORT void PLUGIN_CALL GPUmakeSnapshot() { record("GPUmakeSnapshot"); }
PLUGIN_CHECK_EXPORT(GPUmakeSnapshot);

// Answers 1, unlike the other calls here that report 0, and leaves the freeze record untouched.
PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUfreeze(uint32_t type, GpuFreeze*)
{
    record("GPUfreeze", "%u", type);
    return 1;
}
PLUGIN_CHECK_EXPORT(GPUfreeze);

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUgetScreenPic(uint8_t* picture)
{
    record("GPUgetScreenPic");
    // A fixed fill that a test can recognise wherever the host passes the picture on. The host's
    // buffer must hold SCREEN_PIC_SIZE bytes.
    std::memset(picture, 0x5A, SCREEN_PIC_SIZE);
    return 0;
}
PLUGIN_CHECK_EXPORT(GPUgetScreenPic);

// The picture is ignored, so the log shows that the call came but not what was in it.
PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUshowScreenPic(uint8_t*)
{
    record("GPUshowScreenPic");
    return 0;
}
PLUGIN_CHECK_EXPORT(GPUshowScreenPic);

// The callback is kept for the test, which may call it.
PLUGIN_EXPORT void PLUGIN_CALL GPUclearDynarec(void(PLUGIN_CALL* callback)())
{
    record("GPUclearDynarec");
    // The table holds integers, so the pointer is stored as one and the test casts it back.
    // Clearing the double forgets it.
    doubles::set("GPUclearDynarec.callback", int64_t(reinterpret_cast<intptr_t>(callback)));
}
PLUGIN_CHECK_EXPORT(GPUclearDynarec);

// This export, GPUtest and GPUabout open no window and leave just their log line.
PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUconfigure()
{
    record("GPUconfigure");
    return 0;
}
PLUGIN_CHECK_EXPORT(GPUconfigure);

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUtest()
{
    record("GPUtest");
    return 0;
}
PLUGIN_CHECK_EXPORT(GPUtest);

PLUGIN_EXPORT void PLUGIN_CALL GPUabout() { record("GPUabout"); }
PLUGIN_CHECK_EXPORT(GPUabout);

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUwriteScreenshot(const char* path)
{
    // Only the path is recorded. No image is written, so a test must look in the log and not for a
    // file; GPUwriteVram does the same.
    record("GPUwriteScreenshot", "%s", path);
    return 0;
}
PLUGIN_CHECK_EXPORT(GPUwriteScreenshot);

PLUGIN_EXPORT PluginLong PLUGIN_CALL GPUwriteVram(const char* path)
{
    record("GPUwriteVram", "%s", path);
    return 0;
}
PLUGIN_CHECK_EXPORT(GPUwriteVram);
#endif
