// The plug-in interface: what Kivo and its GPU, SPU, CD-ROM, pad and network
// libraries exchange. Libraries include this header and nothing else of the
// core; every export they define is C linkage with the types below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The library removes the arguments (stdcall) on 32-bit x86.
#if defined(__i386__)
#define PLUGIN_CALL __attribute__((stdcall))
#else
#define PLUGIN_CALL
#endif

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// Checks at compile time that a library's export has the interface's type:
// PLUGIN_CHECK_EXPORT(GPUinit) after defining GPUinit.
#define PLUGIN_CHECK_EXPORT(name) \
    static_assert(std::is_same_v<decltype(&name), name##Fn>, "export " #name " has the wrong type")

using PluginLong = int32_t;   // "long" of the interface
using WindowHandle = void*;   // an SDL_Window*, or null when headless

// ---------------------------------------------------------------------------
// Identification

enum PluginLibType : uint32_t {
    PSE_LT_CDR = 0x01,
    PSE_LT_GPU = 0x02,
    PSE_LT_SPU = 0x04,
    PSE_LT_PAD = 0x08,
    PSE_LT_NET = 0x10,
};

// Version word: interface version in bits 16-23, major in 8-15, minor in 0-7.
constexpr uint32_t pluginVersion(uint32_t interface, uint32_t major, uint32_t minor)
{
    return interface << 16 | major << 8 | minor;
}

using PSEgetLibTypeFn = uint32_t(PLUGIN_CALL*)();
using PSEgetLibNameFn = const char*(PLUGIN_CALL*)();
using PSEgetLibVersionFn = uint32_t(PLUGIN_CALL*)();

// ---------------------------------------------------------------------------
// Records

// The whole GPU: saved and restored by GPUfreeze.
struct GpuFreeze {
    uint32_t version;        // 1
    uint32_t status;         // GPUSTAT
    uint32_t control[256];   // the library's own control words
    uint16_t vram[512 * 1024];
};
static_assert(sizeof(GpuFreeze) == 1049608);
static_assert(offsetof(GpuFreeze, status) == 4);
static_assert(offsetof(GpuFreeze, control) == 8);
static_assert(offsetof(GpuFreeze, vram) == 1032);

constexpr uint32_t GPU_FREEZE_LOAD = 0;
constexpr uint32_t GPU_FREEZE_SAVE = 1;
constexpr uint32_t GPU_FREEZE_SLOT = 2;   // record points to the 32-bit slot number

// The first 16 bytes of an SPU state record; the library's data follows.
struct SpuFreeze {
    char name[8];
    uint32_t version;
    uint32_t size;   // of the whole record, header included
    uint8_t data[];  // size - 16 bytes
};
static_assert(sizeof(SpuFreeze) == 16);
static_assert(offsetof(SpuFreeze, version) == 8);
static_assert(offsetof(SpuFreeze, size) == 12);

constexpr uint32_t SPU_FREEZE_LOAD = 0;
constexpr uint32_t SPU_FREEZE_SAVE = 1;
constexpr uint32_t SPU_FREEZE_HEADER = 2;

// Controller types of PadData::controllerType.
enum PadType : uint8_t {
    PAD_TYPE_MOUSE = 1,      // reply identifier 0x12
    PAD_TYPE_NEGCON = 2,     // 0x23
    PAD_TYPE_DIGITAL = 4,    // 0x41
    PAD_TYPE_ANALOG_JOY = 5, // 0x53
    PAD_TYPE_ANALOG_PAD = 7, // 0x73
};

// Filled by PADreadPort1 / PADreadPort2. Buttons are active low.
struct PadData {
    uint8_t controllerType;
    uint8_t unused;
    uint16_t buttonStatus;
    uint8_t analog[4];   // in the order they are sent: right X, right Y, left X, left Y
    int8_t mouseX;
    int8_t mouseY;
    uint8_t reserved[110];
};
static_assert(sizeof(PadData) == 120);
static_assert(offsetof(PadData, buttonStatus) == 2);
static_assert(offsetof(PadData, analog) == 4);
static_assert(offsetof(PadData, mouseX) == 8);

// Filled by CDRgetStatus.
struct CdrStatus {
    uint32_t type;    // 255 no disc, 2 audio disc, 1 data disc
    uint32_t status;  // bit 4: lid open
    uint8_t reserved[24];  // room for libraries that report more
};
static_assert(offsetof(CdrStatus, status) == 4);

constexpr uint32_t CDR_TYPE_DATA = 1;
constexpr uint32_t CDR_TYPE_AUDIO = 2;
constexpr uint32_t CDR_TYPE_NONE = 255;
constexpr uint32_t CDR_STATUS_LID_OPEN = 0x10;

// A decoded XA audio sector, handed to SPUplayADPCMchannel.
struct XaDecoder {
    int32_t frequency;      // 37800, 18900, or 0 for an invalid rate
    int32_t bitsPerSample;  // 4, 8, or 0
    int32_t stereo;         // 1 stereo, 0 mono
    int32_t samples;        // 2016 stereo pairs or 4032 mono samples
    int32_t leftY0, leftY1;
    int32_t rightY0, rightY1;
    int16_t pcm[16384];     // stereo output interleaves left, right
};
static_assert(sizeof(XaDecoder) == 32800);
static_assert(offsetof(XaDecoder, leftY0) == 16);
static_assert(offsetof(XaDecoder, pcm) == 32);

// The sub-channel record of CDRgetBufferSub: the 12 bytes of the Q
// sub-channel at offset 11, so that the CD-ROM controller finds (all BCD)
// the track at 12, the index at 13, the relative time at 14-16 and the
// absolute time at 18-20.
struct CdrSubQ {
    uint8_t reserved[11];
    uint8_t controlAdr;   // 11: control in the high nibble, ADR (1) in the low
    uint8_t track;        // 12
    uint8_t index;        // 13
    uint8_t relative[3];  // 14-16: minute, second, frame
    uint8_t zero;         // 17
    uint8_t absolute[3];  // 18-20: minute, second, frame
    uint8_t crc[2];       // 21-22: CRC-16 of bytes 11-20, high byte first
    uint8_t rest[73];
};
static_assert(sizeof(CdrSubQ) == 96);
static_assert(offsetof(CdrSubQ, track) == 12);
static_assert(offsetof(CdrSubQ, relative) == 14);
static_assert(offsetof(CdrSubQ, absolute) == 18);

// The network information record of NETsetInfo. Address fields are
// pointer-sized, so the record is 1604 bytes on 32-bit hosts only.
struct NetInfo {
    char emuName[32];
    char cdromId[9];
    char cdromLabel[9];
    void* psxMem;
    void* GPUshowScreenPic;
    void* GPUdisplayText;
    void* PADsetSensitive;
    char gpuPath[256];
    char spuPath[256];
    char cdrPath[256];
    char mcd1Path[256];
    char mcd2Path[256];
    char biosPath[256];
};
static_assert(offsetof(NetInfo, psxMem) == (sizeof(void*) == 4 ? 52 : 56));
static_assert(sizeof(void*) != 4 || sizeof(NetInfo) == 1604);

// ---------------------------------------------------------------------------
// GPU exports

using GPUinitFn = PluginLong(PLUGIN_CALL*)();
using GPUshutdownFn = PluginLong(PLUGIN_CALL*)();
using GPUopenFn = PluginLong(PLUGIN_CALL*)(WindowHandle window);
using GPUcloseFn = PluginLong(PLUGIN_CALL*)();
using GPUreadDataFn = uint32_t(PLUGIN_CALL*)();
using GPUreadDataMemFn = void(PLUGIN_CALL*)(uint32_t* words, int32_t count);
using GPUreadStatusFn = uint32_t(PLUGIN_CALL*)();
using GPUwriteDataFn = void(PLUGIN_CALL*)(uint32_t word);
using GPUwriteDataMemFn = void(PLUGIN_CALL*)(uint32_t* words, int32_t count);
using GPUwriteStatusFn = void(PLUGIN_CALL*)(uint32_t word);
// ram is the start of the 2 MB guest RAM; address is masked to 0x1FFFFF.
using GPUdmaChainFn = PluginLong(PLUGIN_CALL*)(uint32_t* ram, uint32_t address);
using GPUupdateLaceFn = void(PLUGIN_CALL*)();
using GPUkeypressedFn = void(PLUGIN_CALL*)(int32_t key);
using GPUdisplayTextFn = void(PLUGIN_CALL*)(const char* text);
using GPUmakeSnapshotFn = void(PLUGIN_CALL*)();
using GPUfreezeFn = PluginLong(PLUGIN_CALL*)(uint32_t type, GpuFreeze* record);
// picture: 96 rows of 128 pixels of 3 bytes (36864 bytes).
using GPUgetScreenPicFn = PluginLong(PLUGIN_CALL*)(uint8_t* picture);
using GPUshowScreenPicFn = PluginLong(PLUGIN_CALL*)(uint8_t* picture);
using GPUclearDynarecFn = void(PLUGIN_CALL*)(void(PLUGIN_CALL* callback)());
using GPUconfigureFn = PluginLong(PLUGIN_CALL*)();
using GPUtestFn = PluginLong(PLUGIN_CALL*)();
using GPUaboutFn = void(PLUGIN_CALL*)();
using GPUsetframelimitFn = PluginLong(PLUGIN_CALL*)(uint32_t option);
// Kivo's own optional exports: write the displayed picture (display area and
// mode applied) or the whole VRAM as a PNG file; 0 or -1.
using GPUwriteScreenshotFn = PluginLong(PLUGIN_CALL*)(const char* path);
using GPUwriteVramFn = PluginLong(PLUGIN_CALL*)(const char* path);
// Kivo's own optional exports for a GPU whose work takes the console's time:
// the host hands over its CPU cycle counter when the library is opened, and
// after starting a GPU DMA, and again whenever the GPU DMA event it then
// schedules is due, asks for the cycles until the transfer is complete
// (0: now); a linked list is drawn in slices meanwhile.
using GPUsetCycleCounterFn = void(PLUGIN_CALL*)(const uint32_t* cycle);
using GPUdmaProgressFn = uint32_t(PLUGIN_CALL*)();

constexpr size_t SCREEN_PIC_SIZE = 128 * 96 * 3;

// ---------------------------------------------------------------------------
// CD-ROM exports

using CDRinitFn = PluginLong(PLUGIN_CALL*)();
using CDRshutdownFn = PluginLong(PLUGIN_CALL*)();
using CDRopenFn = PluginLong(PLUGIN_CALL*)();
using CDRcloseFn = PluginLong(PLUGIN_CALL*)();
// buffer[0] first track, buffer[1] last track, as plain numbers.
using CDRgetTNFn = PluginLong(PLUGIN_CALL*)(uint8_t* buffer);
// buffer[2] minute, [1] second, [0] frame of the track's start, plain numbers;
// track 0 is the lead-out.
using CDRgetTDFn = PluginLong(PLUGIN_CALL*)(uint8_t track, uint8_t* buffer);
// time: minute, second, frame in BCD.
using CDRreadTrackFn = PluginLong(PLUGIN_CALL*)(uint8_t* time);
// 2340 bytes of the sector read last, from its header on.
using CDRgetBufferFn = uint8_t*(PLUGIN_CALL*)();
// time: minute, second, frame as plain numbers.
using CDRplayFn = PluginLong(PLUGIN_CALL*)(uint8_t* time);
using CDRstopFn = PluginLong(PLUGIN_CALL*)();
using CDRgetStatusFn = PluginLong(PLUGIN_CALL*)(CdrStatus* status);
using CDRgetDriveLetterFn = char(PLUGIN_CALL*)();
// A CdrSubQ for the sector read last, or null.
using CDRgetBufferSubFn = uint8_t*(PLUGIN_CALL*)();
using CDRconfigureFn = PluginLong(PLUGIN_CALL*)();
using CDRtestFn = PluginLong(PLUGIN_CALL*)();
using CDRaboutFn = void(PLUGIN_CALL*)();
// Kivo's own optional exports.
// The disc image to open at the next CDRopen (the command line's --cd);
// null or "" goes back to the library's own setting.
using CDRsetImagePathFn = PluginLong(PLUGIN_CALL*)(const char* path);
// CD audio: fills frames with up to count stereo frames (left, right; 16-bit;
// 44100 Hz) from the play position started by CDRplay and advances it;
// returns how many were filled (0 when not playing). The host hands this
// function to the SPU library's SPUsetCDDAsource.
using CDRreadCDDAFn = int32_t(PLUGIN_CALL*)(int16_t* frames, int32_t count);
// Why the last CDRopen failed, in words for the user (the host shows it in
// place of its own message); "" when it did not fail.
using CDRgetLastErrorFn = const char*(PLUGIN_CALL*)();

// ---------------------------------------------------------------------------
// SPU exports

using SPUinitFn = PluginLong(PLUGIN_CALL*)();
using SPUshutdownFn = PluginLong(PLUGIN_CALL*)();
using SPUopenFn = PluginLong(PLUGIN_CALL*)(WindowHandle window);
using SPUcloseFn = PluginLong(PLUGIN_CALL*)();
using SPUconfigureFn = PluginLong(PLUGIN_CALL*)();
using SPUaboutFn = void(PLUGIN_CALL*)();
using SPUtestFn = PluginLong(PLUGIN_CALL*)();
// The older single-value interface.
using SPUstartChannels1Fn = void(PLUGIN_CALL*)(uint16_t mask);
using SPUstartChannels2Fn = void(PLUGIN_CALL*)(uint16_t mask);
using SPUstopChannels1Fn = void(PLUGIN_CALL*)(uint16_t mask);
using SPUstopChannels2Fn = void(PLUGIN_CALL*)(uint16_t mask);
using SPUputOneFn = void(PLUGIN_CALL*)(uint32_t address, uint16_t value);
using SPUgetOneFn = uint16_t(PLUGIN_CALL*)(uint32_t address);
using SPUsetAddrFn = void(PLUGIN_CALL*)(uint8_t voice, uint16_t value);
using SPUsetPitchFn = void(PLUGIN_CALL*)(uint8_t voice, uint16_t value);
using SPUsetVolumeLFn = void(PLUGIN_CALL*)(uint8_t voice, int16_t volume);
using SPUsetVolumeRFn = void(PLUGIN_CALL*)(uint8_t voice, int16_t volume);
// The newer interface.
using SPUwriteRegisterFn = void(PLUGIN_CALL*)(uint32_t address, uint16_t value);
using SPUreadRegisterFn = uint16_t(PLUGIN_CALL*)(uint32_t address);
using SPUwriteDMAFn = void(PLUGIN_CALL*)(uint16_t value);
using SPUreadDMAFn = uint16_t(PLUGIN_CALL*)();
using SPUwriteDMAMemFn = void(PLUGIN_CALL*)(uint16_t* halfwords, int32_t count);
using SPUreadDMAMemFn = void(PLUGIN_CALL*)(uint16_t* halfwords, int32_t count);
using SPUplayADPCMchannelFn = void(PLUGIN_CALL*)(XaDecoder* decoder);
using SPUfreezeFn = PluginLong(PLUGIN_CALL*)(uint32_t type, SpuFreeze* record);
using SPUregisterCallbackFn = void(PLUGIN_CALL*)(void(PLUGIN_CALL* callback)());
// cycles: the CPU clocks since the previous call (33868800 a second; the
// host passes twice its cycle count, which advances once per instruction);
// the SPU makes one 44100 Hz sample per 768 clocks.
using SPUasyncFn = void(PLUGIN_CALL*)(uint32_t cycles);
// Kivo's own optional exports.
// The CD audio source (CDRreadCDDA of the CD-ROM library), pulled as the SPU
// mixes; null disconnects it.
using SPUsetCDDAsourceFn = void(PLUGIN_CALL*)(CDRreadCDDAFn source);
// Records the mixed output into a WAV file (44100 Hz, 16-bit stereo) from now
// until the library is closed; null or "" stops. 0 or -1; on a stop, -1 when
// the recording could not be written whole (the old file is then kept).
using SPUsetWavOutputFn = PluginLong(PLUGIN_CALL*)(const char* path);
// Kivo's own optional export: the host's CPU cycle counter, handed over when
// the library is opened, so that sound RAM transfers take the console's time.
using SPUsetCycleCounterFn = void(PLUGIN_CALL*)(const uint32_t* cycle);

// ---------------------------------------------------------------------------
// Pad exports (PAD1 and PAD2 are the same names in one or two libraries)

using PADinitFn = PluginLong(PLUGIN_CALL*)(int32_t port);   // 1 or 2
using PADshutdownFn = PluginLong(PLUGIN_CALL*)();
using PADopenFn = PluginLong(PLUGIN_CALL*)(WindowHandle window);
using PADcloseFn = PluginLong(PLUGIN_CALL*)();
// Bit 0: serves port 1, bit 1: serves port 2.
using PADqueryFn = PluginLong(PLUGIN_CALL*)();
using PADreadPort1Fn = PluginLong(PLUGIN_CALL*)(PadData* data);
using PADreadPort2Fn = PluginLong(PLUGIN_CALL*)(PadData* data);
using PADconfigureFn = PluginLong(PLUGIN_CALL*)();
using PADtestFn = PluginLong(PLUGIN_CALL*)();
using PADaboutFn = void(PLUGIN_CALL*)();
using PADkeypressedFn = PluginLong(PLUGIN_CALL*)();
using PADstartPollFn = uint8_t(PLUGIN_CALL*)(int32_t port);
using PADpollFn = uint8_t(PLUGIN_CALL*)(uint8_t value);
using PADsetSensitiveFn = void(PLUGIN_CALL*)(int32_t sensitive);

// ---------------------------------------------------------------------------
// Network exports

using NETinitFn = PluginLong(PLUGIN_CALL*)();
using NETshutdownFn = PluginLong(PLUGIN_CALL*)();
using NETopenFn = PluginLong(PLUGIN_CALL*)(WindowHandle window);
using NETcloseFn = PluginLong(PLUGIN_CALL*)();
using NETsendDataFn = PluginLong(PLUGIN_CALL*)(void* buffer, int32_t count, int32_t flags);
using NETrecvDataFn = PluginLong(PLUGIN_CALL*)(void* buffer, int32_t count, int32_t flags);
// -1: the connection is lost.
using NETsendPadDataFn = PluginLong(PLUGIN_CALL*)(void* buffer, int32_t count);
using NETrecvPadDataFn = PluginLong(PLUGIN_CALL*)(void* buffer, int32_t player);
using NETqueryPlayerFn = PluginLong(PLUGIN_CALL*)();
using NETpauseFn = PluginLong(PLUGIN_CALL*)();
using NETresumeFn = PluginLong(PLUGIN_CALL*)();
using NETsetInfoFn = void(PLUGIN_CALL*)(NetInfo* info);
using NETkeypressedFn = void(PLUGIN_CALL*)(int32_t key);
using NETconfigureFn = PluginLong(PLUGIN_CALL*)();
using NETtestFn = PluginLong(PLUGIN_CALL*)();
using NETaboutFn = void(PLUGIN_CALL*)();
// Kivo's own optional exports: lines of the library's settings file that
// override it for this run (the command line's --netplay); 0 or -1.
using NETsetOptionsFn = PluginLong(PLUGIN_CALL*)(const char* lines);
// A function the library calls about every 100 ms while it waits during
// NETopen, NETsendData and NETrecvData (never in a pad exchange), so that
// the host keeps its "Connecting..." window drawn; null for none.
using NETsetWaitCallbackFn = void(PLUGIN_CALL*)(void(PLUGIN_CALL* callback)());
