// What the parts of the CD-ROM controller share: timing, the drive status
// bits, responses and the position helpers.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "devices/cdrom.h"

// Delays in CPU cycles.
constexpr uint32_t CD_COMMAND_DELAY = 2048;
constexpr uint32_t CD_PAUSE_DELAY = 262144;
constexpr uint32_t CD_READ_START_DELAY = 262144;
constexpr uint32_t CD_SECTOR_PERIOD = 225792;
constexpr uint32_t CD_SECTOR_PERIOD_DOUBLE = 112896;
constexpr uint32_t CD_RETRY_DELAY = 2048;

// Drive status bits.
constexpr uint8_t CD_STATUS_ERROR = 0x01;
constexpr uint8_t CD_STATUS_MOTOR = 0x02;
constexpr uint8_t CD_STATUS_LID = 0x10;
constexpr uint8_t CD_STATUS_READ = 0x20;
constexpr uint8_t CD_STATUS_SEEK = 0x40;
constexpr uint8_t CD_STATUS_PLAY = 0x80;

// Mode bits.
constexpr uint32_t CD_MODE_AUTOPAUSE = 0x02;
constexpr uint32_t CD_MODE_FILTER = 0x08;
constexpr uint32_t CD_MODE_WHOLE_SECTOR = 0x20;
constexpr uint32_t CD_MODE_XA = 0x40;
constexpr uint32_t CD_MODE_DOUBLE = 0x80;

constexpr uint8_t CD_PORT0_BUSY = 0x80;

// Pending interrupt numbers.
constexpr uint8_t CD_INT_DATA = 1;
constexpr uint8_t CD_INT_COMPLETE = 2;
constexpr uint8_t CD_INT_ACKNOWLEDGE = 3;
constexpr uint8_t CD_INT_ERROR = 5;

// Stages beyond the command codes.
constexpr uint8_t CD_STAGE_PAUSE_DONE = 0x29;
constexpr uint8_t CD_STAGE_INIT_DONE = 0x2A;
constexpr uint8_t CD_STAGE_SEEKL_DONE = 0x35;
constexpr uint8_t CD_STAGE_SEEKP_DONE = 0x36;
constexpr uint8_t CD_STAGE_ID_DONE = 0x3A;
constexpr uint8_t CD_STAGE_TOC_DONE = 0x3E;
constexpr uint8_t CD_STAGE_READ = 0xFA;
constexpr uint8_t CD_STAGE_NONE = 0xFF;

// Command codes the controller acts on by name.
enum CdCommand : uint8_t {
    CdlSync = 0x00, CdlNop, CdlSetloc, CdlPlay, CdlForward, CdlBackward, CdlReadN, CdlStandby, CdlStop, CdlPause,
    CdlInit, CdlMute, CdlDemute, CdlSetfilter, CdlSetmode, CdlGetmode, CdlGetlocL, CdlGetlocP, Cdl18, CdlGetTN,
    CdlGetTD, CdlSeekL, CdlSeekP, CdlTest = 0x19, CdlID, CdlReadS, CdlReset, CDlReadToc = 0x1E,
};

constexpr uint8_t cdBcd(int x) { return uint8_t((x / 10) * 16 + x % 10); }
constexpr int cdBinary(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// Sets the response bytes, the count and the ready flag; the read position starts over.
void cdRespond(std::initializer_list<uint8_t> bytes);
void cdRespondBytes(const uint8_t* bytes, int count);
// The response keeps its bytes past the first: only the first and the count change.
void cdRespondFirst(uint8_t first, int count);

void cdScheduleCommand(uint32_t delay);
void cdScheduleRead(uint32_t delay);
uint32_t cdSectorPeriod();

void cdStopAudio();
void cdStopReading();
// Starts CD audio from the set position or, at 0:00:00, from the current track.
void cdStartAudio();
// Asks the library for the sector at the set position (BCD in `requested`).
void cdRequestSector();
// The set position one frame later.
void cdAdvancePosition();
