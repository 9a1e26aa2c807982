// What the parts of the CD-ROM controller share: timing, the drive status
// bits, responses and the position helpers.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "devices/cdrom.h"

// Delays in CPU cycles, as the console takes them: first answers arrive
// about 46 000 cycles after the command (Init's later), a sector every
// 1/75 s at single speed.
constexpr uint32_t CD_ACK_DELAY = 46000;
constexpr uint32_t CD_INIT_ACK_DELAY = 81102;
constexpr uint32_t CD_COMMAND_DELAY = 2048;   // second answers whose time is not known
constexpr uint32_t CD_ID_DELAY = 18944;
constexpr uint32_t CD_TOC_DELAY = 33868800;   // reading the table of contents takes about a second
constexpr uint32_t CD_PAUSE_DELAY = 2168860;
constexpr uint32_t CD_PAUSE_DELAY_DOUBLE = 1097107;
constexpr uint32_t CD_PAUSE_IDLE_DELAY = 7666;   // when neither reading nor playing
constexpr uint32_t CD_STOP_DELAY = 13863626;
constexpr uint32_t CD_STOP_DELAY_DOUBLE = 25845878;
constexpr uint32_t CD_STOP_IDLE_DELAY = 7547;    // when the motor is already off
constexpr uint32_t CD_READ_START_DELAY = 262144;   // the seek before reading or playing
constexpr uint32_t CD_SECTOR_PERIOD = 451584;
constexpr uint32_t CD_SECTOR_PERIOD_DOUBLE = 225792;
constexpr uint32_t CD_RETRY_DELAY = 2048;

// Drive status bits.
constexpr uint8_t CD_STATUS_ERROR = 0x01;
constexpr uint8_t CD_STATUS_MOTOR = 0x02;
constexpr uint8_t CD_STATUS_SEEK_ERROR = 0x04;
constexpr uint8_t CD_STATUS_ID_ERROR = 0x08;
constexpr uint8_t CD_STATUS_LID = 0x10;
constexpr uint8_t CD_STATUS_READ = 0x20;
constexpr uint8_t CD_STATUS_SEEK = 0x40;
constexpr uint8_t CD_STATUS_PLAY = 0x80;
constexpr uint8_t CD_STATUS_ACTIVITY = CD_STATUS_READ | CD_STATUS_SEEK | CD_STATUS_PLAY;

// Mode bits.
constexpr uint32_t CD_MODE_AUTOPAUSE = 0x02;
constexpr uint32_t CD_MODE_REPORT = 0x04;
constexpr uint32_t CD_MODE_FILTER = 0x08;
constexpr uint32_t CD_MODE_WHOLE_SECTOR = 0x20;
constexpr uint32_t CD_MODE_XA = 0x40;
constexpr uint32_t CD_MODE_DOUBLE = 0x80;

constexpr uint8_t CD_PORT0_BUSY = 0x80;

// Pending interrupt numbers.
constexpr uint8_t CD_INT_DATA = 1;
constexpr uint8_t CD_INT_COMPLETE = 2;
constexpr uint8_t CD_INT_ACKNOWLEDGE = 3;
constexpr uint8_t CD_INT_END = 4;
constexpr uint8_t CD_INT_ERROR = 5;

// Error codes after the status byte of an INT5 answer.
constexpr uint8_t CD_ERROR_PARAMETER = 0x10;
constexpr uint8_t CD_ERROR_COUNT = 0x20;
constexpr uint8_t CD_ERROR_COMMAND = 0x40;
constexpr uint8_t CD_ERROR_NOT_READY = 0x80;
constexpr uint8_t CD_ERROR_SEEK = 0x04;

// Stages beyond the command codes.
constexpr uint8_t CD_STAGE_STANDBY_DONE = 0x27;
constexpr uint8_t CD_STAGE_STOP_DONE = 0x28;
constexpr uint8_t CD_STAGE_PAUSE_DONE = 0x29;
constexpr uint8_t CD_STAGE_INIT_DONE = 0x2A;
constexpr uint8_t CD_STAGE_SESSION_DONE = 0x32;
constexpr uint8_t CD_STAGE_ID_DONE = 0x3A;
constexpr uint8_t CD_STAGE_TOC_DONE = 0x3E;
constexpr uint8_t CD_STAGE_ERROR = 0xF5;   // an INT5 first answer with the kept error code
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

// Stopping leaves the status bits to the caller: a Pause still shows them
// in its first answer.
void cdStopAudio();
void cdStopReading();
// Asks the library for the sector at the set position (BCD in `requested`).
void cdRequestSector();
// The set position one frame later.
void cdAdvancePosition();

// Positions as frames from 00:00:00.
int32_t cdFrames(const uint8_t* msf);
void cdSetFrames(uint8_t* msf, int32_t frames);
// The start of the lead-out, or -1 when the library cannot tell.
int32_t cdLeadOut();
bool cdBeyondLeadOut(int32_t frames);
// A seek that cannot land (past the lead-out, or SeekL onto audio): an
// INT5 answer, the motor stops and the seek error shows until the next
// seek, read or play.
void cdSeekFailed();
// Where a frame lies: its track (0 when the library has no table of
// contents) and the frame's distance from that track's start.
struct CdTrackPosition {
    int track;
    int32_t relative;
};
CdTrackPosition cdLocate(int32_t frames);
// The 8 bytes of sub-channel Q a GetlocP gives for a frame: track, index,
// time in the track, absolute time (BCD).
void cdPositionQ(int32_t frames, uint8_t* out);

// CD audio (cdrom_play.cpp): the start position of Play with its
// parameters, the seek and the tick of every sector while playing.
int32_t cdPlayTarget();
void cdPlayEvent();
// The end of a SeekL or SeekP (cdrom_stages.cpp): its second answer. It
// runs from the read event, so commands sent during the seek do not
// cancel it.
void cdSeekEvent();
