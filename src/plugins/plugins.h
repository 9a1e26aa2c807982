// The plug-in host: the six libraries' entry tables, binding with defaults,
// the open/close life cycle and the default pad replies.
#pragma once

#include <cstdint>

#include "plugins/plugin_interface.h"

// Every entry holds the library's export or, for a missing optional export,
// the default. Before binding (and after release) the entries are harmless
// "no library" routines, so that the core can run without libraries.
struct GpuLibrary {
    GPUinitFn GPUinit;
    GPUshutdownFn GPUshutdown;
    GPUopenFn GPUopen;
    GPUcloseFn GPUclose;
    GPUreadDataFn GPUreadData;
    GPUreadDataMemFn GPUreadDataMem;
    GPUreadStatusFn GPUreadStatus;
    GPUwriteDataFn GPUwriteData;
    GPUwriteDataMemFn GPUwriteDataMem;
    GPUwriteStatusFn GPUwriteStatus;
    GPUdmaChainFn GPUdmaChain;
    GPUupdateLaceFn GPUupdateLace;
    GPUkeypressedFn GPUkeypressed;
    GPUdisplayTextFn GPUdisplayText;
    GPUmakeSnapshotFn GPUmakeSnapshot;
    GPUfreezeFn GPUfreeze;
    GPUgetScreenPicFn GPUgetScreenPic;
    GPUshowScreenPicFn GPUshowScreenPic;
    GPUclearDynarecFn GPUclearDynarec;
    GPUconfigureFn GPUconfigure;   // null when the library could not be loaded
    GPUtestFn GPUtest;
    GPUaboutFn GPUabout;
    GPUsetframelimitFn GPUsetframelimit;
    GPUwriteScreenshotFn GPUwriteScreenshot;   // null when the library has none
    GPUwriteVramFn GPUwriteVram;               // null when the library has none
    GPUsetCycleCounterFn GPUsetCycleCounter;   // null when the library has none
    GPUdmaProgressFn GPUdmaProgress;           // null when the library has none
};

struct CdrLibrary {
    CDRinitFn CDRinit;
    CDRshutdownFn CDRshutdown;
    CDRopenFn CDRopen;
    CDRcloseFn CDRclose;
    CDRgetTNFn CDRgetTN;
    CDRgetTDFn CDRgetTD;
    CDRreadTrackFn CDRreadTrack;
    CDRgetBufferFn CDRgetBuffer;
    CDRplayFn CDRplay;
    CDRstopFn CDRstop;
    CDRgetStatusFn CDRgetStatus;
    CDRgetDriveLetterFn CDRgetDriveLetter;
    CDRgetBufferSubFn CDRgetBufferSub;
    CDRconfigureFn CDRconfigure;   // null when the library could not be loaded
    CDRtestFn CDRtest;
    CDRaboutFn CDRabout;
    CDRsetImagePathFn CDRsetImagePath;   // null when the library has none
    CDRreadCDDAFn CDRreadCDDA;           // null when the library has none
    CDRgetLastErrorFn CDRgetLastError;   // null when the library has none
};

struct SpuLibrary {
    SPUinitFn SPUinit;
    SPUshutdownFn SPUshutdown;
    SPUopenFn SPUopen;
    SPUcloseFn SPUclose;
    SPUconfigureFn SPUconfigure;   // null when the library could not be loaded
    SPUaboutFn SPUabout;
    SPUtestFn SPUtest;
    SPUstartChannels1Fn SPUstartChannels1;
    SPUstartChannels2Fn SPUstartChannels2;
    SPUstopChannels1Fn SPUstopChannels1;
    SPUstopChannels2Fn SPUstopChannels2;
    SPUputOneFn SPUputOne;
    SPUgetOneFn SPUgetOne;
    SPUsetAddrFn SPUsetAddr;
    SPUsetPitchFn SPUsetPitch;
    SPUsetVolumeLFn SPUsetVolumeL;
    SPUsetVolumeRFn SPUsetVolumeR;
    SPUwriteRegisterFn SPUwriteRegister;
    SPUreadRegisterFn SPUreadRegister;
    SPUwriteDMAFn SPUwriteDMA;
    SPUreadDMAFn SPUreadDMA;
    SPUwriteDMAMemFn SPUwriteDMAMem;
    SPUreadDMAMemFn SPUreadDMAMem;
    SPUplayADPCMchannelFn SPUplayADPCMchannel;
    SPUfreezeFn SPUfreeze;
    SPUregisterCallbackFn SPUregisterCallback;
    SPUasyncFn SPUasync;                   // may be null
    SPUsetCDDAsourceFn SPUsetCDDAsource;   // null when the library has none
    SPUsetWavOutputFn SPUsetWavOutput;     // null when the library has none
    SPUsetCycleCounterFn SPUsetCycleCounter;   // null when the library has none
};

struct PadLibrary {
    PADinitFn PADinit;
    PADshutdownFn PADshutdown;
    PADopenFn PADopen;
    PADcloseFn PADclose;
    PADqueryFn PADquery;
    PADreadPort1Fn PADreadPort;   // PADreadPort1 for PAD1, PADreadPort2 for PAD2
    PADconfigureFn PADconfigure;  // null when the library could not be loaded
    PADtestFn PADtest;
    PADaboutFn PADabout;
    PADkeypressedFn PADkeypressed;
    PADstartPollFn PADstartPoll;
    PADpollFn PADpoll;
    PADsetSensitiveFn PADsetSensitive;   // may be null
};

struct NetLibrary {
    NETinitFn NETinit;
    NETshutdownFn NETshutdown;
    NETopenFn NETopen;
    NETcloseFn NETclose;
    NETsendDataFn NETsendData;   // may be null
    NETrecvDataFn NETrecvData;   // may be null
    NETsendPadDataFn NETsendPadData;
    NETrecvPadDataFn NETrecvPadData;
    NETqueryPlayerFn NETqueryPlayer;
    NETpauseFn NETpause;
    NETresumeFn NETresume;
    NETsetInfoFn NETsetInfo;
    NETkeypressedFn NETkeypressed;
    NETconfigureFn NETconfigure;
    NETtestFn NETtest;
    NETaboutFn NETabout;
    NETsetOptionsFn NETsetOptions;             // null when the library has none
    NETsetWaitCallbackFn NETsetWaitCallback;   // null when the library has none
};

extern GpuLibrary gpuLib;
extern CdrLibrary cdrLib;
extern SpuLibrary spuLib;
extern PadLibrary pad1Lib;
extern PadLibrary pad2Lib;
extern NetLibrary netLib;

// Set while binding the SPU when an export of the older interface is missing.
extern int spuOldInterfaceIncomplete;

// Binding and defaults.
// dir immediately followed by file, cut to fit: how library paths
// (PluginsDir + the file name) and the BIOS path are formed.
void pluginsJoinPath(char (&out)[256], const char* dir, const char* file);
int pluginsLoad();
void pluginsRelease();
int bindGpu(const char* path);
int bindCdr(const char* path);
int bindSpu(const char* path);
int bindPad1(const char* path);
int bindPad2(const char* path);
int bindNet(const char* path);
void PLUGIN_CALL backendResetCallback();

// Life cycle.
int pluginsOpen(WindowHandle window);
void pluginsClose();

// Default pad replies: builds the reply from a record, returns byte 0.
uint8_t padBuildReply(const PadData& record);

// Network play: the connection made at the first open while netEnabled is
// set (it clears netEnabled when the connection or the settings exchange
// fails), and the exchange of the settings both sides must agree on.
void netStart(WindowHandle window);
int netSendSettings();
int netRecvSettings();
// The game stops or goes on here (the menu, the pause key): the library
// tells the other player, who waits meanwhile. Each is passed on once, and
// only while network play runs.
void netPause();
void netResume();
// A pad exchange over the network failed: the libraries close, "Connection
// closed" is shown and the run stops; the guest does not resume.
void netConnectionLost();
// Set by netConnectionLost, cleared when a connection starts: the front end
// then knows the libraries are closed already.
extern int netLost;

// The front end's "Connecting..." window, on screen while netStart makes
// the connection and exchanges the settings: opened before, updated at
// every wait of a library that takes a wait callback, closed after. Null
// (the default, and headless): none.
struct NetConnectingWindow {
    void (*open)();
    void(PLUGIN_CALL* update)();
    void (*close)();
};
void netSetConnectingWindow(const NetConnectingWindow* window);

// Set once the network connection has been opened; cleared on release.
extern int netStarted;
// The program directory (the working directory while the libraries are
// open), with a trailing '/'.
extern char programDir[256];
