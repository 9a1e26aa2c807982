// The CD-ROM controller's ports, command writes, DMA channel 3, reset and
// save state. What happens later runs from the command and read events
// (cdrom_stages.cpp, cdrom_read.cpp).
#include "devices/cdrom.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "bus/dma.h"
#include "bus/memory.h"
#include "core/cpu.h"
#include "core/emu_config.h"
#include "devices/cdrom_internal.h"
#include "plugins/plugins.h"

CdromState cdState;

namespace {

constexpr uint32_t PORT_BASE = 0x1800;
constexpr uint8_t ACKNOWLEDGE = 0x07;
constexpr uint8_t DATA_REQUEST = 0x80;
constexpr uint32_t DMA_CHANNEL = 3;
constexpr uint32_t DMA_TO_RAM = 0x11000000;
constexpr uint32_t DMA_TO_RAM_CHOPPED = 0x11400100;

bool oddIndex() { return (cdState.port0 & 1) != 0; }

// Parameter counts the drive checks: exact, or a range for Play (an
// optional track) and Test (a sub-function and its arguments); -1 for
// commands that take any.
struct ParameterCount {
    int8_t least, most;
};

constexpr ParameterCount parameterCount(uint8_t command)
{
    switch (command) {
    case CdlSetloc: return {3, 3};
    case CdlPlay: return {0, 1};
    case CdlSetfilter: return {2, 2};
    case CdlSetmode:
    case CdlGetTD:
    case Cdl18: return {1, 1};
    case CdlTest: return {1, 8};
    case CdlReset: return {-1, -1};
    default: return {0, 0};
    }
}

bool isBcd(uint8_t b) { return (b & 0x0F) <= 9 && (b >> 4) <= 9; }

bool supported(uint8_t command)
{
    return command >= CdlNop && command <= CDlReadToc && command != 0x17 && command != 0x18 && command != 0x1D;
}

// Commands that need a disc in the closed drive.
bool needsDisc(uint8_t command)
{
    return (command >= CdlSetloc && command <= CdlPause) || (command >= CdlMute && command <= CdlDemute) ||
           (command >= CdlGetlocL && command <= CdlSeekP) || command == CdlReadS;
}

// The error code a command is refused with before it does anything, or 0.
uint8_t refusal(uint8_t command)
{
    const CdromState& s = cdState;
    if (!supported(command)) return CD_ERROR_COMMAND;
    const ParameterCount count = parameterCount(command);
    if (count.least >= 0 && (s.parameterCount < count.least || s.parameterCount > count.most)) return CD_ERROR_COUNT;
    if (command == CdlSetloc &&
        (!isBcd(s.parameters[0]) || !isBcd(s.parameters[1]) || !isBcd(s.parameters[2]) || s.parameters[1] >= 0x60 ||
         s.parameters[2] >= 0x75))
        return CD_ERROR_PARAMETER;
    if ((command == Cdl18 && s.parameters[0] == 0) || (command == CdlGetTD && !isBcd(s.parameters[0])))
        return CD_ERROR_PARAMETER;
    if (needsDisc(command)) {
        CdrStatus st{};
        if (cdrLib.CDRgetStatus(&st) >= 0 && (st.type == CDR_TYPE_NONE || (st.status & CDR_STATUS_LID_OPEN)))
            return CD_ERROR_NOT_READY;
    }
    return 0;
}

// Port reads other than port 2 leave the byte in the register page.
uint8_t keep(uint32_t port, uint8_t value)
{
    IoBlock[PORT_BASE + port] = value;
    return value;
}

// Moves size bytes from the data position out; what lies past the sector
// buffer reads as zeros.
template <typename Sink>
void takeData(uint32_t size, Sink sink)
{
    const uint32_t at = std::min<uint32_t>(cdState.dataPosition, CD_SECTOR_BUFFER);
    const uint32_t inside = std::min<uint32_t>(size, CD_SECTOR_BUFFER - at);
    sink(cdState.sector + at, inside, size - inside);
    cdState.dataPosition = at + inside;
}

// Ends reading and playing at once: the status shows it from the first answer on.
void stopActivity()
{
    cdStopAudio();
    cdStopReading();
    cdState.status &= ~CD_STATUS_ACTIVITY;
}

void immediateAction(uint8_t command)
{
    CdromState& s = cdState;
    switch (command) {
    case CdlSetloc:
        cdStopReading();
        s.seeked = 0;
        s.status &= ~CD_STATUS_SEEK_ERROR;
        for (int i = 0; i < 3; i++) s.setPosition[i] = uint8_t(cdBinary(s.parameters[i]));
        break;
    case CdlPlay: {
        const int32_t from = cdPlayTarget();
        stopActivity();
        s.seeked = 1;
        cdSetFrames(s.setPosition, from);
        s.playing = 1;
        break;
    }
    case CdlForward:
        if (s.currentTrack <= 169) s.currentTrack++;
        break;
    case CdlBackward:
        if (s.currentTrack > 1) s.currentTrack--;
        break;
    case CdlReadN:
    case CdlReadS:
        cdStopAudio();
        cdStopReading();
        s.status &= ~CD_STATUS_PLAY;
        s.reading = command == CdlReadN ? 1 : 2;
        s.xaState = 1;
        s.dataState = 0xFF;
        break;
    case CdlPause:
        // The first answer still shows what was going on; the second clears
        // it. A read resumes with the last sector it delivered.
        if (s.reading && s.dataState != 0xFF) {
            cdSetFrames(s.setPosition, cdFrames(s.setPosition) - 1);
            cdRequestSector();
        }
        cdStopAudio();
        cdStopReading();
        break;
    case CdlStandby:
    case CdlStop:
    case CdlReset:
    case CdlSeekL:
    case CdlSeekP:
        stopActivity();
        break;
    case CdlInit:
        stopActivity();
        s.mode = CD_MODE_WHOLE_SECTOR;
        break;
    case CdlMute:
        s.audioEnabled = 0;
        break;
    case CdlDemute:
        s.audioEnabled = 1;
        break;
    case CdlSetfilter:
        s.fileFilter = s.parameters[0];
        s.channelFilter = s.parameters[1];
        break;
    case CdlSetmode:
        s.mode = s.parameters[0];
        break;
    default:
        break;
    }
}

void acknowledge()
{
    CdromState& s = cdState;
    s.interrupt = 0;
    if (s.queuedStage == CD_STAGE_NONE) {
        s.queuedStage = 0;
        return;
    }
    // A command waiting for its first answer keeps its own schedule.
    if (s.queuedStage != 0 && !(cpuState.pending & EVENT_CD_COMMAND)) cdScheduleCommand(s.stageDelay);
    if (s.reading && !s.responseReady) cdScheduleRead(cdSectorPeriod());
}

}  // namespace

void cdRespondBytes(const uint8_t* bytes, int count)
{
    std::memcpy(cdState.response, bytes, size_t(count));
    cdState.responseCount = uint8_t(count);
    cdState.responsePosition = 0;
    cdState.responseReady = 1;
}

void cdRespond(std::initializer_list<uint8_t> bytes) { cdRespondBytes(bytes.begin(), int(bytes.size())); }

void cdRespondFirst(uint8_t first, int count)
{
    cdState.response[0] = first;
    cdState.responseCount = uint8_t(count);
    cdState.responsePosition = 0;
    cdState.responseReady = 1;
}

void cdScheduleCommand(uint32_t delay) { cpuScheduleEvent(EVENT_CD_COMMAND, EVENT_CD_COMMAND_WORD, delay); }
void cdScheduleRead(uint32_t delay) { cpuScheduleEvent(EVENT_CD_READ, EVENT_CD_READ_WORD, delay); }
uint32_t cdSectorPeriod() { return (cdState.mode & CD_MODE_DOUBLE) ? CD_SECTOR_PERIOD_DOUBLE : CD_SECTOR_PERIOD; }

void cdStopAudio()
{
    if (!cdState.playing) return;
    if (!emuConfig.Cdda) cdrLib.CDRstop();
    cdState.playing = 0;
    cpuState.pending &= ~EVENT_CD_READ;
}

// A seek under way ends with reading too.
void cdStopReading()
{
    if (!cdState.reading && !cdState.seekCommand) return;
    cdState.reading = 0;
    cdState.seekCommand = 0;
    cpuState.pending &= ~EVENT_CD_READ;
}

void cdRequestSector()
{
    for (int i = 0; i < 3; i++) cdState.requested[i] = cdBcd(cdState.setPosition[i]);
    cdState.readResult = cdrLib.CDRreadTrack(cdState.requested);
}

void cdAdvancePosition() { cdSetFrames(cdState.setPosition, cdFrames(cdState.setPosition) + 1); }

int32_t cdFrames(const uint8_t* msf) { return (msf[0] * 60 + msf[1]) * 75 + msf[2]; }

// Positions stay within what three binary bytes hold (99:59:74 at most).
void cdSetFrames(uint8_t* msf, int32_t frames)
{
    frames = std::clamp<int32_t>(frames, 0, 100 * 60 * 75 - 1);
    msf[0] = uint8_t(frames / (60 * 75));
    msf[1] = uint8_t(frames / 75 % 60);
    msf[2] = uint8_t(frames % 75);
}

uint8_t cdPortRead0()
{
    uint8_t v = cdState.port0;
    v = cdState.responseReady ? v | 0x20 : v & ~0x20;
    if (cdState.dataReady) v |= 0x40;
    v |= 0x18;
    cdState.port0 = v;
    return keep(0, v);
}

uint8_t cdPortRead1()
{
    CdromState& s = cdState;
    if (!s.responseReady) return keep(1, 0);
    const uint8_t v = s.response[s.responsePosition & 7];
    s.responsePosition++;
    if (s.responsePosition >= s.responseCount) s.responseReady = 0;
    return keep(1, v);
}

uint8_t cdPortRead2()
{
    if (cdState.dataState == 0) return 0;
    uint8_t v = 0;
    takeData(1, [&](const uint8_t* from, uint32_t inside, uint32_t) {
        if (inside) v = *from;
    });
    return v;
}

uint8_t cdPortRead3()
{
    if (cdState.interrupt == 0) return keep(3, 0);
    return keep(3, oddIndex() ? cdState.interrupt | 0xE0 : 0xFF);
}

// Only the index bits can be written; the others report the controller's state.
void cdPortWrite0(uint8_t value)
{
    cdState.port0 = (cdState.port0 & 0xFC) | (value & 0x03);
    if (value == 0) {
        cdState.parameterCount = 0;
        cdState.parameterPosition = 0;
        cdState.responseReady = 0;
    }
}

// A command is taken with its parameters, which leave the FIFO; one the
// drive refuses gets an INT5 first answer and does nothing. An interrupt
// still pending stays: the answer comes after it is acknowledged.
void cdPortWrite1(uint8_t value)
{
    CdromState& s = cdState;
    s.command = value;
    s.dataReady = 0;
    if (oddIndex()) return;
    s.errorCode = refusal(value);
    if (s.errorCode) {
        s.queuedStage = CD_STAGE_ERROR;
    } else {
        immediateAction(value);
        s.queuedStage = value == CdlReadN || value == CdlReadS ? CD_STAGE_READ : value;
    }
    s.parameterCount = 0;
    s.parameterPosition = 0;
    s.port0 |= CD_PORT0_BUSY;
    cdScheduleCommand(value == CdlInit && !s.errorCode ? CD_INIT_ACK_DELAY : CD_ACK_DELAY);
}

void cdPortWrite2(uint8_t value)
{
    CdromState& s = cdState;
    if (!oddIndex()) {
        if (s.parameterPosition < sizeof s.parameters) {
            s.parameters[s.parameterPosition++] = value;
            s.parameterCount++;
        }
    } else if (value == 7) {
        s.parameterCount = 0;
        s.parameterPosition = 0;
        s.responseReady = 1;
        s.port0 &= 0xFC;
    } else {
        s.interruptEnable = value;
    }
}

// Software acknowledges with 0x07 or 0x1F (all cause bits): both count.
void cdPortWrite3(uint8_t value)
{
    CdromState& s = cdState;
    if (oddIndex()) {
        if ((value & ACKNOWLEDGE) == ACKNOWLEDGE) acknowledge();
    } else if (value == DATA_REQUEST && s.dataState == 0) {
        s.dataState = 1;
        s.dataPosition = (s.mode & CD_MODE_WHOLE_SECTOR) ? 0 : 12;
    }
}

void cdDma(uint32_t madr, uint32_t bcr, uint32_t chcr)
{
    if ((chcr == DMA_TO_RAM || chcr == DMA_TO_RAM_CHOPPED) && cdState.dataState != 0) {
        const uint32_t words = bcr & 0xFFFF;
        takeData(words * 4, [&](const uint8_t* from, uint32_t inside, uint32_t zeros) {
            static constexpr std::array<uint8_t, 4096> ZEROS{};
            memCopyIn(madr, from, inside);
            for (uint32_t done = 0; done < zeros;) {
                const uint32_t n = std::min<uint32_t>(zeros - done, ZEROS.size());
                memCopyIn(madr + inside + done, ZEROS.data(), n);
                done += n;
            }
        });
        currentBackend->invalidate(madr, words);
    }
    dmaFinish(DMA_CHANNEL);
}

void cdReset()
{
    std::memset(&cdState, 0, sizeof cdState);
    cdState.headerMissing = 1;
    cdState.currentTrack = 1;
    cdState.fileFilter = 1;
    cdState.channelFilter = 1;
}

// The block: the record, then the data position as an offset from the start
// of the sector buffer. Neither is trusted on load: the position is clamped
// to the buffer, the XA sample count to what a sector decodes to, and every
// index into the record's arrays is masked or bounded where it is used.
int cdFreeze(StateStream stream, int mode)
{
    uint32_t offset = cdState.dataPosition;
    if (stateTransfer(stream, mode, &cdState, sizeof cdState) != 0) return -1;
    if (stateTransfer(stream, mode, &offset, sizeof offset) != 0) return -1;
    if (mode == STATE_READ) {
        cdState.dataPosition = std::min<uint32_t>(offset, CD_SECTOR_BUFFER);
        // The sound library trusts the sample count of the XA record.
        cdState.xa.samples = std::clamp(cdState.xa.samples, 0, 4032);
        // The sector the next read event takes was asked of the library
        // before the save; this library has not been asked yet.
        if (cdState.reading) cdState.readResult = cdrLib.CDRreadTrack(cdState.requested);
    }
    return 0;
}
