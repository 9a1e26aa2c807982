// An SPU library that records what the host calls. The build chooses which
// interface it offers:
//   DOUBLE_SPU_OLDER            the ten exports of the older interface
//   DOUBLE_SPU_OLDER_INCOMPLETE ... without SPUsetVolumeR
//   DOUBLE_SPU_NEWER            the register and transfer exports
//   DOUBLE_SPU_NO_WRITEREGISTER ... without SPUwriteRegister
//   DOUBLE_SPU_NO_READDMA       ... without SPUreadDMA
//   DOUBLE_SPU_EXTRAS           block transfers, SPUasync, the callback and
//                               Kivo's CD audio and WAV exports
// It keeps a sound RAM of its own, so that what goes in comes out again.
#include "double.h"

using doubles::record;
using doubles::value;

namespace {

// Offers the host an SPU interface whose calls leave a trace for the test, while a small sound RAM
// lets data written one halfword at a time be read back. SPUputOne and SPUgetOne name their
// address in each call; SPUwriteDMA and SPUreadDMA share one moving transferAddress, which a write
// to register 0x1F801DA6 must place first. Both pairs work on the same soundRam. The block
// transfers do not touch it. Nothing here resets the RAM, the registers or the address, not even
// SPUinit or SPUopen, so they last as long as the library stays loaded.
constexpr uint32_t kSoundRamMask = 0x3FFFF;   // halfwords
uint16_t soundRam[kSoundRamMask + 1];

// One halfword for each register from 0x1F801C00 to 0x1F801DFF. Builds without DOUBLE_SPU_NEWER
// refer to neither this nor transferAddress, hence maybe_unused.
[[maybe_unused]] uint16_t registers[256];
[[maybe_unused]] uint32_t transferAddress = 0;

}  // namespace

PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibType() { return PSE_LT_SPU; }
PLUGIN_EXPORT const char* PLUGIN_CALL PSEgetLibName() { return "SPU test double"; }
PLUGIN_EXPORT uint32_t PLUGIN_CALL PSEgetLibVersion() { return pluginVersion(1, 1, 0); }

PLUGIN_EXPORT PluginLong PLUGIN_CALL SPUinit()
{
    record("SPUinit");
    // The test picks the answer by setting "SPUinit.result" beforehand, which lets it play a
    // failing library.
    return PluginLong(value("SPUinit.result"));
}
PLUGIN_CHECK_EXPORT(SPUinit);

PLUGIN_EXPORT PluginLong PLUGIN_CALL SPUshutdown()
{
    record("SPUshutdown");
    return 0;
}
PLUGIN_CHECK_EXPORT(SPUshutdown);

PLUGIN_EXPORT PluginLong PLUGIN_CALL SPUopen(WindowHandle)
{
    record("SPUopen");
    return PluginLong(value("SPUopen.result"));
}
PLUGIN_CHECK_EXPORT(SPUopen);

PLUGIN_EXPORT PluginLong PLUGIN_CALL SPUclose()
{
    record("SPUclose");
    return PluginLong(value("SPUclose.result"));
}
PLUGIN_CHECK_EXPORT(SPUclose);

#ifdef DOUBLE_SPU_OLDER
PLUGIN_EXPORT void PLUGIN_CALL SPUstartChannels1(uint16_t mask) { record("SPUstartChannels1", "%04X", mask); }
PLUGIN_CHECK_EXPORT(SPUstartChannels1);
PLUGIN_EXPORT void PLUGIN_CALL SPUstartChannels2(uint16_t mask) { record("SPUstartChannels2", "%04X", mask); }
PLUGIN_CHECK_EXPORT(SPUstartChannels2);
PLUGIN_EXPORT void PLUGIN_CALL SPUstopChannels1(uint16_t mask) { record("SPUstopChannels1", "%04X", mask); }
PLUGIN_CHECK_EXPORT(SPUstopChannels1);
PLUGIN_EXPORT void PLUGIN_CALL SPUstopChannels2(uint16_t mask) { record("SPUstopChannels2", "%04X", mask); }
PLUGIN_CHECK_EXPORT(SPUstopChannels2);

PLUGIN_EXPORT void PLUGIN_CALL SPUputOne(uint32_t address, uint16_t v)
{
    record("SPUputOne", "%05X %04X", address, v);
    // Addresses count bytes and the array halfwords, so 0x1000 and 0x1001 both reach element
    // 0x800. The mask wraps at 512 KB: 0x80000 / 2 = 0x40000 becomes element 0, and no address can
    // leave the array.
    soundRam[(address / 2) & kSoundRamMask] = v;
}
PLUGIN_CHECK_EXPORT(SPUputOne);

PLUGIN_EXPORT uint16_t PLUGIN_CALL SPUgetOne(uint32_t address)
{
    // Reads are counted without their address, so a test can check how many there were but not
    // where they went.
    doubles::count("SPUgetOne");
    return soundRam[(address / 2) & kSoundRamMask];
}
PLUGIN_CHECK_EXPORT(SPUgetOne);

PLUGIN_EXPORT void PLUGIN_CALL SPUsetAddr(uint8_t voice, uint16_t v) { record("SPUsetAddr", "%u %04X", voice, v); }
PLUGIN_CHECK_EXPORT(SPUsetAddr);
PLUGIN_EXPORT void PLUGIN_CALL SPUsetPitch(uint8_t voice, uint16_t v) { record("SPUsetPitch", "%u %04X", voice, v); }
PLUGIN_CHECK_EXPORT(SPUsetPitch);
// Volumes are signed and printed with %d, so -1 reads "-1"; with %04X the promoted int would print
// as FFFFFFFF.
PLUGIN_EXPORT void PLUGIN_CALL SPUsetVolumeL(uint8_t voice, int16_t v) { record("SPUsetVolumeL", "%u %d", voice, v); }
PLUGIN_CHECK_EXPORT(SPUsetVolumeL);
#ifndef DOUBLE_SPU_OLDER_INCOMPLETE
PLUGIN_EXPORT void PLUGIN_CALL SPUsetVolumeR(uint8_t voice, int16_t v) { record("SPUsetVolumeR", "%u %d", voice, v); }
PLUGIN_CHECK_EXPORT(SPUsetVolumeR);
#endif
#endif

#ifdef DOUBLE_SPU_NEWER
#ifndef DOUBLE_SPU_NO_WRITEREGISTER
PLUGIN_EXPORT void PLUGIN_CALL SPUwriteRegister(uint32_t address, uint16_t v)
{
    record("SPUwriteRegister", "%08X %04X", address, v);
    // 0x1F801DA6 is 0x1A6 bytes above the base, which gives element 0xD3. The mask folds an
    // address outside the block back into it, as 0x1F801E00 to element 0.
    registers[((address - 0x1F801C00) / 2) & 0xFF] = v;
    // The register counts in units of 8 bytes: 0x0200 sets byte address 0x1000, soundRam element
    // 0x800. The largest value, 0xFFFF, gives 0x7FFF8, still inside the RAM.
    if (address == 0x1F801DA6) transferAddress = uint32_t(v) * 8;
}
PLUGIN_CHECK_EXPORT(SPUwriteRegister);
#endif

PLUGIN_EXPORT uint16_t PLUGIN_CALL SPUreadRegister(uint32_t address)
{
    record("SPUreadRegister", "%08X", address);
    // Returns the last value written. For 0x1F801DA6 that is the start of the transfer, since the
    // DMA calls advance transferAddress and not the register.
    return registers[((address - 0x1F801C00) / 2) & 0xFF];
}
PLUGIN_CHECK_EXPORT(SPUreadRegister);

PLUGIN_EXPORT void PLUGIN_CALL SPUwriteDMA(uint16_t v)
{
    doubles::count("SPUwriteDMA");
    soundRam[(transferAddress / 2) & kSoundRamMask] = v;
    // One halfword is two bytes. Reads advance the same address, so reading back what was just
    // written needs a new write to 0x1F801DA6 first.
    transferAddress += 2;
}
PLUGIN_CHECK_EXPORT(SPUwriteDMA);

#ifndef DOUBLE_SPU_NO_READDMA
PLUGIN_EXPORT uint16_t PLUGIN_CALL SPUreadDMA()
{
    doubles::count("SPUreadDMA");
    const uint16_t v = soundRam[(transferAddress / 2) & kSoundRamMask];
    transferAddress += 2;
    return v;
}
PLUGIN_CHECK_EXPORT(SPUreadDMA);
#endif
#endif

#ifdef DOUBLE_SPU_EXTRAS
PLUGIN_EXPORT void PLUGIN_CALL SPUwriteDMAMem(uint16_t* halfwords, int32_t count)
{
    // Only the length and the two end values are recorded, enough to show that the right block
    // arrived. The count tests keep an empty block from being read: a count of 0 gives "0 0000
    // 0000".
    record("SPUwriteDMAMem", "%d %04X %04X", count, count > 0 ? halfwords[0] : 0, count > 0 ? halfwords[count - 1] : 0);
}
PLUGIN_CHECK_EXPORT(SPUwriteDMAMem);

// Block reads deliver halfwords counting up from 0xB000.
PLUGIN_EXPORT void PLUGIN_CALL SPUreadDMAMem(uint16_t* halfwords, int32_t count)
{
    record("SPUreadDMAMem", "%d", count);
    // The cast wraps, so element 0x5000 would be 0x0000. A count of zero or less writes nothing.
    for (int32_t i = 0; i < count; i++) halfwords[i] = uint16_t(0xB000 + i);
}
PLUGIN_CHECK_EXPORT(SPUreadDMAMem);

PLUGIN_EXPORT void PLUGIN_CALL SPUplayADPCMchannel(XaDecoder* decoder)
{
    // The decoder is read without a null test, so the host must pass a real one.
    record("SPUplayADPCMchannel", "%d", decoder->frequency);
}
PLUGIN_CHECK_EXPORT(SPUplayADPCMchannel);

// The callback is kept for the test, which may call it.
PLUGIN_EXPORT void PLUGIN_CALL SPUregisterCallback(void(PLUGIN_CALL* callback)())
{
    record("SPUregisterCallback");
    // TestDouble::pointer makes the reverse casts to get a callable pointer back. A null callback
    // is stored as 0.
    doubles::set("SPUregisterCallback.callback", int64_t(reinterpret_cast<intptr_t>(callback)));
}
PLUGIN_CHECK_EXPORT(SPUregisterCallback);

PLUGIN_EXPORT void PLUGIN_CALL SPUasync(uint32_t cycles)
{
    doubles::count("SPUasync");
    // The total grows over the calls while last is replaced: 100 and then 50 cycles leave 150 and
    // 50.
    doubles::set("SPUasync.total", value("SPUasync.total") + cycles);
    doubles::set("SPUasync.last", cycles);
}
PLUGIN_CHECK_EXPORT(SPUasync);

PLUGIN_EXPORT void PLUGIN_CALL SPUsetCDDAsource(CDRreadCDDAFn source)
{
    // The text tells only whether a source was given, so it does not vary with the address; the
    // pointer itself is stored below.
    record("SPUsetCDDAsource", "%s", source ? "connected" : "null");
    doubles::set("SPUsetCDDAsource.source", int64_t(reinterpret_cast<intptr_t>(source)));
}
PLUGIN_CHECK_EXPORT(SPUsetCDDAsource);

PLUGIN_EXPORT PluginLong PLUGIN_CALL SPUsetWavOutput(const char* path)
{
    // Passing null to %s is undefined, so a null path is recorded as an empty one and the two look
    // alike to the test.
    record("SPUsetWavOutput", "%s", path ? path : "");
    return 0;
}
PLUGIN_CHECK_EXPORT(SPUsetWavOutput);
#endif
