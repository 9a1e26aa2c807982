// The CD-ROM controller behind ports 0x1F801800-0x1F801803 and DMA channel 3.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/plugin_interface.h"
#include "system/state_stream.h"

constexpr size_t CD_SECTOR_BUFFER = 2352;   // the record's room for a sector
constexpr size_t CD_SECTOR_READ = 2340;     // what a read copies in: header on

// The controller record. It is saved raw in save states, so the layout is
// a file format (little-endian, 39352 bytes).
struct CdromState {
    uint8_t dataReady;          // 1 after a sector was delivered, 0 after a command
    // 1 from reset until a data sector's header was read (a state saved
    // before the field existed holds 0 here: a header is there).
    uint8_t headerMissing;
    uint8_t interruptEnable;    // port 2 with index 1 or 3
    uint8_t errorCode;          // of the INT5 first answer being prepared
    uint8_t port0;              // index (bits 0-1) and the status bits of port 0
    uint8_t interrupt;          // pending interrupt number, 0 = none
    uint8_t status;             // drive status byte
    uint8_t sector[CD_SECTOR_BUFFER];   // the last sector read, from its header on
    uint8_t seekCommand;        // CdlSeekL or CdlSeekP while that seek runs, else 0
    // Where port 2 and DMA read next, kept as an offset from the start of
    // `sector` (never a pointer, so that the record means the same in a file).
    uint32_t dataPosition;
    uint8_t requested[4];       // last requested position: BCD minute, second, frame
    uint8_t parameters[8];
    uint8_t response[8];
    uint8_t parameterCount;
    uint8_t parameterPosition;
    uint8_t responseCount;
    uint8_t responsePosition;
    uint8_t responseReady;
    uint8_t command;            // last command byte written
    uint8_t dataState;          // 0xFF after a read command, 0 after a sector, 1 after a data request
    uint8_t reserved0957;
    uint32_t reading;           // 0 no, 1 CdlReadN, 2 CdlReadS
    uint8_t trackNumbers[6];    // first, last from CDRgetTN
    uint8_t trackStart[4];      // from CDRgetTD
    uint8_t setPosition[4];     // binary minute, second, frame
    // Where the head is: binary minute, second, frame, then 1 when known
    // (a state saved before the field existed holds 0: not known).
    uint8_t head[4];
    uint8_t trackRequested;     // track of the last CdlGetTD
    uint8_t reserved096F;
    uint32_t playing;           // CD audio
    int32_t currentTrack;
    uint32_t mode;
    uint32_t fileFilter;
    uint32_t channelFilter;
    uint32_t audioEnabled;      // 1 after CdlDemute, 0 after CdlMute
    // Where the pause (index 0) of the track after the one playing starts,
    // from the library's sub-channel; 0 when not known (a state saved
    // before the field existed): auto-pause then comes at its index 1.
    uint32_t nextPause;
    int32_t readResult;         // of the last CDRreadTrack
    int32_t xaState;            // 1 first sector, 0 later, -1 XA stopped
    XaDecoder xa;
    uint32_t reserved89B4;
    uint8_t queuedStage;        // what the command event does next, 0xFF nothing
    uint8_t reserved89B9[3];
    uint32_t stageDelay;
    uint32_t seeked;            // 0 after CdlSetloc, 1 after a seek or the first read
    uint8_t reserved89C4[4084];
};

static_assert(sizeof(CdromState) == 39352);
static_assert(offsetof(CdromState, dataReady) == 0x0000);
static_assert(offsetof(CdromState, headerMissing) == 0x0001);
static_assert(offsetof(CdromState, interruptEnable) == 0x0002);
static_assert(offsetof(CdromState, errorCode) == 0x0003);
static_assert(offsetof(CdromState, port0) == 0x0004);
static_assert(offsetof(CdromState, interrupt) == 0x0005);
static_assert(offsetof(CdromState, status) == 0x0006);
static_assert(offsetof(CdromState, sector) == 0x0007);
static_assert(offsetof(CdromState, seekCommand) == 0x0937);
static_assert(offsetof(CdromState, dataPosition) == 0x0938);
static_assert(offsetof(CdromState, requested) == 0x093C);
static_assert(offsetof(CdromState, parameters) == 0x0940);
static_assert(offsetof(CdromState, response) == 0x0948);
static_assert(offsetof(CdromState, parameterCount) == 0x0950);
static_assert(offsetof(CdromState, parameterPosition) == 0x0951);
static_assert(offsetof(CdromState, responseCount) == 0x0952);
static_assert(offsetof(CdromState, responsePosition) == 0x0953);
static_assert(offsetof(CdromState, responseReady) == 0x0954);
static_assert(offsetof(CdromState, command) == 0x0955);
static_assert(offsetof(CdromState, dataState) == 0x0956);
static_assert(offsetof(CdromState, reserved0957) == 0x0957);
static_assert(offsetof(CdromState, reading) == 0x0958);
static_assert(offsetof(CdromState, trackNumbers) == 0x095C);
static_assert(offsetof(CdromState, trackStart) == 0x0962);
static_assert(offsetof(CdromState, setPosition) == 0x0966);
static_assert(offsetof(CdromState, head) == 0x096A);
static_assert(offsetof(CdromState, trackRequested) == 0x096E);
static_assert(offsetof(CdromState, reserved096F) == 0x096F);
static_assert(offsetof(CdromState, playing) == 0x0970);
static_assert(offsetof(CdromState, currentTrack) == 0x0974);
static_assert(offsetof(CdromState, mode) == 0x0978);
static_assert(offsetof(CdromState, fileFilter) == 0x097C);
static_assert(offsetof(CdromState, channelFilter) == 0x0980);
static_assert(offsetof(CdromState, audioEnabled) == 0x0984);
static_assert(offsetof(CdromState, nextPause) == 0x0988);
static_assert(offsetof(CdromState, readResult) == 0x098C);
static_assert(offsetof(CdromState, xaState) == 0x0990);
static_assert(offsetof(CdromState, xa) == 0x0994);
static_assert(offsetof(CdromState, reserved89B4) == 0x89B4);
static_assert(offsetof(CdromState, queuedStage) == 0x89B8);
static_assert(offsetof(CdromState, reserved89B9) == 0x89B9);
static_assert(offsetof(CdromState, stageDelay) == 0x89BC);
static_assert(offsetof(CdromState, seeked) == 0x89C0);
static_assert(offsetof(CdromState, reserved89C4) == 0x89C4);

extern CdromState cdState;

uint8_t cdPortRead0();
uint8_t cdPortRead1();
uint8_t cdPortRead2();
uint8_t cdPortRead3();
void cdPortWrite0(uint8_t value);
void cdPortWrite1(uint8_t value);
void cdPortWrite2(uint8_t value);
void cdPortWrite3(uint8_t value);
void cdCommandEvent();
void cdReadEvent();
void cdDma(uint32_t madr, uint32_t bcr, uint32_t chcr);
void cdReset();
int cdFreeze(StateStream stream, int mode);
