// The command event: the first and second answers of every command and the
// start of a read.
#include <cstring>

#include "bus/io.h"
#include "core/emu_config.h"
#include "devices/cdrom_internal.h"
#include "plugins/plugins.h"
#include "system/boot.h"

namespace {

// The library's status at the previous CdlNop: a lid that was open then and
// is closed now means a disc was put in.
CdrStatus previousStatus;

// Queues the second answer, due the delay after the first is acknowledged.
void queue(uint8_t stage, uint32_t delay = CD_COMMAND_DELAY)
{
    cdState.queuedStage = stage;
    cdState.stageDelay = delay;
}

// An INT5 answer: the status with the error bit, then the code.
void refuse(uint8_t code)
{
    cdRespond({uint8_t(cdState.status | CD_STATUS_ERROR), code});
    cdState.interrupt = CD_INT_ERROR;
}

// The unlock sequence's commands are refused with a fixed status.
void refuseCommand()
{
    const uint8_t command = cdState.command;
    if (command >= 0x50 && command <= 0x57) {
        cdRespond({0x11, CD_ERROR_COMMAND});
        cdState.interrupt = CD_INT_ERROR;
        return;
    }
    refuse(cdState.errorCode);
}



// The first answer with the status after a change.
void answerStatus(uint8_t status, uint8_t interrupt)
{
    cdState.status = status;
    cdRespond({status});
    cdState.interrupt = interrupt;
}

void nop()
{
    CdromState& s = cdState;
    cdRespond({s.status});
    s.interrupt = CD_INT_ACKNOWLEDGE;
    CdrStatus current{};
    if (cdrLib.CDRgetStatus(&current) < 0) return;
    if (current.type == CDR_TYPE_NONE) s.interrupt = CD_INT_ERROR;
    if (current.status & CDR_STATUS_LID_OPEN) {
        s.interrupt = CD_INT_ERROR;
        s.response[0] = uint8_t((s.response[0] | CD_STATUS_LID | CD_STATUS_ERROR) & ~CD_STATUS_MOTOR);
    } else if (previousStatus.status & CDR_STATUS_LID_OPEN) {
        s.status |= CD_STATUS_MOTOR;
        s.response[0] |= CD_STATUS_MOTOR;
        bootIdentifyDisc();
    }
    previousStatus = current;
}

void getlocL()
{
    CdromState& s = cdState;
    if (s.headerMissing || s.playing || (s.status & (CD_STATUS_SEEK | CD_STATUS_SEEK_ERROR))) {
        refuse(CD_ERROR_NOT_READY);
        return;
    }
    cdRespondBytes(s.sector, 8);
    s.interrupt = CD_INT_ACKNOWLEDGE;
}

// Sub-channel Q where the head is: the library's, of the sector it read
// there, or else the position in the table of contents (while CD audio
// plays, and after it).
void getlocP()
{
    CdromState& s = cdState;
    if (s.status & CD_STATUS_SEEK_ERROR) {
        refuse(CD_ERROR_NOT_READY);
        return;
    }
    const uint8_t here[3] = {cdBcd(s.setPosition[0]), cdBcd(s.setPosition[1]), cdBcd(s.setPosition[2])};
    const uint8_t* sub = s.playing ? nullptr : cdrLib.CDRgetBufferSub();
    if (sub && std::memcmp(s.requested, here, 3) == 0) {
        const uint8_t bytes[8] = {sub[12], sub[13], sub[14], sub[15], sub[16], sub[18], sub[19], sub[20]};
        cdRespondBytes(bytes, 8);
    } else {
        uint8_t q[8];
        cdPositionQ(cdFrames(s.setPosition), q);
        cdRespondBytes(q, 8);
    }
    s.interrupt = CD_INT_ACKNOWLEDGE;
}

void getTN()
{
    CdromState& s = cdState;
    s.status |= CD_STATUS_MOTOR;
    if (cdrLib.CDRgetTN(s.trackNumbers) < 0) {
        cdRespondFirst(s.status | CD_STATUS_ERROR, 3);
        s.interrupt = CD_INT_ERROR;
        return;
    }
    cdRespond({s.status, cdBcd(s.trackNumbers[0]), cdBcd(s.trackNumbers[1])});
    s.interrupt = CD_INT_ACKNOWLEDGE;
}

// A track's start to the second: the drive leaves the frames out. A track
// past the last one is a bad parameter.
void getTD()
{
    CdromState& s = cdState;
    s.status |= CD_STATUS_MOTOR;
    s.trackRequested = uint8_t(cdBinary(s.parameters[0]));
    if (cdrLib.CDRgetTD(s.trackRequested, s.trackStart) < 0) {
        refuse(CD_ERROR_PARAMETER);
        return;
    }
    cdRespond({s.status, cdBcd(s.trackStart[2]), cdBcd(s.trackStart[1])});
    s.interrupt = CD_INT_ACKNOWLEDGE;
}

void test()
{
    static constexpr uint8_t VERSION[4] = {0x98, 0x06, 0x10, 0xC3};
    switch (cdState.parameters[0]) {
    case 0x20:
        cdRespondBytes(VERSION, 4);
        break;
    case 0x22:
        cdRespondBytes(reinterpret_cast<const uint8_t*>("for Euro"), 8);
        break;
    case 0x23:
    case 0x24:
        cdRespondBytes(reinterpret_cast<const uint8_t*>("CXD2940Q"), 8);
        break;
    default:
        refuse(CD_ERROR_PARAMETER);
        return;
    }
    cdState.interrupt = CD_INT_ACKNOWLEDGE;
}

// The region letter of a licensed disc, from the licence text in sector 4
// ("Sony Computer Entertainment Amer", "Euro", "Inc."); a disc without one
// takes the console's video standard. The sector read for it is read again
// for whatever was asked of the library before.
uint8_t regionLetter()
{
    static constexpr int REGION_TEXT = 12 + 0x3C;   // past header and sub-header
    static constexpr struct {
        char text[5];
        uint8_t letter;
    } REGIONS[] = {{"Amer", 'A'}, {"Euro", 'E'}, {"Inc.", 'I'}};
    uint8_t time[3] = {0x00, 0x02, 0x04};   // sector 4
    uint8_t letter = emuConfig.PsxType ? 'E' : 'A';
    if (cdrLib.CDRreadTrack(time) >= 0) {
        if (const uint8_t* sector = cdrLib.CDRgetBuffer())
            for (const auto& r : REGIONS)
                if (std::memcmp(sector + REGION_TEXT, r.text, 4) == 0) letter = r.letter;
    }
    if (cdState.requested[0] | cdState.requested[1] | cdState.requested[2])
        cdState.readResult = cdrLib.CDRreadTrack(cdState.requested);
    return letter;
}

// GetID's second answer: a data disc is a licensed Mode 2 disc (an image
// carries no wobble to tell otherwise); an audio disc or none is refused.
void identify()
{
    CdromState& s = cdState;
    CdrStatus st{};
    const uint32_t type = cdrLib.CDRgetStatus(&st) >= 0 ? st.type : CDR_TYPE_DATA;
    if (type == CDR_TYPE_NONE) {
        cdRespond({CD_STATUS_ID_ERROR, 0x40, 0, 0, 0, 0, 0, 0});
        s.interrupt = CD_INT_ERROR;
    } else if (type == CDR_TYPE_AUDIO) {
        cdRespond({uint8_t(s.status | CD_STATUS_ID_ERROR), 0x90, 0, 0, 0, 0, 0, 0});
        s.interrupt = CD_INT_ERROR;
    } else {
        cdRespond({s.status, 0x00, 0x20, 0x00, 'S', 'C', 'E', regionLetter()});
        s.interrupt = CD_INT_COMPLETE;
    }
}

// The second answer of a seek: the head is at the target and has read it.
void seekDone(uint8_t command)
{
    CdromState& s = cdState;
    const int32_t target = cdFrames(s.setPosition);
    if (cdBeyondLeadOut(target)) {
        cdSeekFailed();
        return;
    }
    cdRequestSector();
    const uint8_t* sector = cdrLib.CDRgetBuffer();
    const uint8_t* sub = cdrLib.CDRgetBufferSub();
    const bool audio = sub && !(sub[11] & 0x40);
    if (command == CdlSeekL) {
        // SeekL goes by data headers, which audio has none of.
        if (audio) {
            cdSeekFailed();
            return;
        }
        if (sector && s.readResult >= 0) {
            std::memcpy(s.sector, sector, CD_SECTOR_READ);
            s.headerMissing = 0;
        }
    }
    s.seeked = 1;
    answerStatus(uint8_t((s.status | CD_STATUS_MOTOR) & ~CD_STATUS_SEEK), CD_INT_COMPLETE);
}

// Pause and Stop take long while the drive was busy, little when it was not.
uint32_t pauseDelay()
{
    if (!(cdState.status & CD_STATUS_ACTIVITY)) return CD_PAUSE_IDLE_DELAY;
    return (cdState.mode & CD_MODE_DOUBLE) ? CD_PAUSE_DELAY_DOUBLE : CD_PAUSE_DELAY;
}

uint32_t stopDelay()
{
    if (!(cdState.status & CD_STATUS_MOTOR)) return CD_STOP_IDLE_DELAY;
    return (cdState.mode & CD_MODE_DOUBLE) ? CD_STOP_DELAY_DOUBLE : CD_STOP_DELAY;
}

// The status with the motor on and one activity bit: at most one of
// reading, seeking and playing shows, and a new activity ends a seek error.
uint8_t busyWith(uint8_t activity)
{
    return uint8_t((cdState.status & ~(CD_STATUS_ACTIVITY | CD_STATUS_SEEK_ERROR)) | CD_STATUS_MOTOR | activity);
}

// Returns false when the read was stopped meanwhile: then nothing answers.
bool startRead()
{
    CdromState& s = cdState;
    if (!s.reading) return false;
    cdRespond({uint8_t(s.status | CD_STATUS_MOTOR)});
    // A Setloc not yet seeked to seeks first.
    s.status = busyWith(s.seeked ? CD_STATUS_READ : CD_STATUS_SEEK);
    s.seeked = 1;
    cdRequestSector();
    cdScheduleRead(CD_READ_START_DELAY);
    s.interrupt = CD_INT_ACKNOWLEDGE;
    return true;
}

// Acts on a stage; false when no interrupt is to be raised.
bool runStage(uint8_t stage)
{
    CdromState& s = cdState;
    switch (stage) {
    case CdlMute:
    case CdlDemute:
    case CdlSetfilter:
    case CdlSetmode:
    case CdlSetloc:
        answerStatus(s.status | CD_STATUS_MOTOR, CD_INT_ACKNOWLEDGE);
        return true;
    case CdlNop:
        nop();
        return true;
    case CdlPlay:
        if (!s.playing) return false;
        cdRespond({uint8_t(s.status | CD_STATUS_MOTOR)});
        s.status = busyWith(CD_STATUS_SEEK);
        cdScheduleRead(CD_READ_START_DELAY);
        s.interrupt = CD_INT_ACKNOWLEDGE;
        return true;
    case CdlForward:
    case CdlBackward:
        answerStatus(s.status | CD_STATUS_MOTOR, CD_INT_COMPLETE);
        return true;
    case CdlStandby:
        if (s.status & CD_STATUS_MOTOR) {
            refuse(CD_ERROR_COUNT);   // the motor is on already
            return true;
        }
        answerStatus(s.status, CD_INT_ACKNOWLEDGE);
        queue(CD_STAGE_STANDBY_DONE);
        return true;
    case CD_STAGE_STANDBY_DONE:
        answerStatus(s.status | CD_STATUS_MOTOR, CD_INT_COMPLETE);
        return true;
    case CdlStop:
        cdRespond({s.status});
        s.interrupt = CD_INT_ACKNOWLEDGE;
        queue(CD_STAGE_STOP_DONE, stopDelay());
        return true;
    case CD_STAGE_STOP_DONE:
        answerStatus(s.status & ~CD_STATUS_MOTOR, CD_INT_COMPLETE);
        return true;
    case CdlPause:
        cdStopReading();   // a pause queued at the end of an XA file stops the reading here
        s.port0 |= CD_PORT0_BUSY;
        cdRespond({s.status});
        s.interrupt = CD_INT_ACKNOWLEDGE;
        queue(CD_STAGE_PAUSE_DONE, pauseDelay());
        return true;
    case CD_STAGE_PAUSE_DONE:
        answerStatus((s.status & ~CD_STATUS_ACTIVITY) | CD_STATUS_MOTOR, CD_INT_COMPLETE);
        return true;
    case CdlInit:
        answerStatus(CD_STATUS_MOTOR, CD_INT_ACKNOWLEDGE);
        queue(CD_STAGE_INIT_DONE);
        return true;
    case CD_STAGE_INIT_DONE:
        cdRespond({s.status});
        s.interrupt = CD_INT_COMPLETE;
        return true;
    case CdlGetmode:   // the drive's Getparam
        s.status |= CD_STATUS_MOTOR;
        cdRespond({s.status, uint8_t(s.mode), 0x00, uint8_t(s.fileFilter), uint8_t(s.channelFilter)});
        s.interrupt = CD_INT_ACKNOWLEDGE;
        return true;
    case CdlGetlocL:
        getlocL();
        return true;
    case CdlGetlocP:
        getlocP();
        return true;
    case CdlGetTN:
        getTN();
        return true;
    case CdlGetTD:
        getTD();
        return true;
    case Cdl18:   // the drive's SetSession
        answerStatus(s.status | CD_STATUS_MOTOR, CD_INT_ACKNOWLEDGE);
        queue(CD_STAGE_SESSION_DONE, CD_READ_START_DELAY);
        return true;
    case CD_STAGE_SESSION_DONE:
        // An image holds one session.
        if (s.parameters[0] != 1) cdSeekFailed();
        else answerStatus(s.status | CD_STATUS_MOTOR, CD_INT_COMPLETE);
        return true;
    case CdlSeekL:
    case CdlSeekP:
        cdRespond({uint8_t(s.status | CD_STATUS_MOTOR)});
        s.status = busyWith(CD_STATUS_SEEK);
        s.interrupt = CD_INT_ACKNOWLEDGE;
        s.seekCommand = stage;
        cdScheduleRead(CD_READ_START_DELAY);
        return true;
    case CdlTest:
        test();
        return true;
    case CdlID:
        answerStatus(s.status | CD_STATUS_MOTOR, CD_INT_ACKNOWLEDGE);
        queue(CD_STAGE_ID_DONE, CD_ID_DELAY);
        return true;
    case CD_STAGE_ID_DONE:
        identify();
        return true;
    case CdlReset:
        answerStatus(CD_STATUS_MOTOR, CD_INT_ACKNOWLEDGE);
        return true;
    case CDlReadToc:
        answerStatus(s.status | CD_STATUS_MOTOR, CD_INT_ACKNOWLEDGE);
        queue(CD_STAGE_TOC_DONE, CD_TOC_DELAY);
        return true;
    case CD_STAGE_TOC_DONE:
        answerStatus(s.status | CD_STATUS_MOTOR, CD_INT_COMPLETE);
        return true;
    case CD_STAGE_READ:
        return startRead();
    case CD_STAGE_ERROR:
        refuseCommand();
        return true;
    case CD_STAGE_NONE:
        return false;
    default:
        s.interrupt = CD_INT_COMPLETE;
        return true;
    }
}

}  // namespace

void cdSeekEvent()
{
    CdromState& s = cdState;
    if (!s.seekCommand) return;
    if (s.interrupt != 0) {
        cdScheduleRead(CD_RETRY_DELAY);
        return;
    }
    const uint8_t command = s.seekCommand;
    s.seekCommand = 0;
    seekDone(command);
    if (s.interruptEnable != 0x18) irqRaise(IRQ_CDROM);
}

void cdCommandEvent()
{
    CdromState& s = cdState;
    if (s.interrupt != 0) {
        cdScheduleCommand(CD_RETRY_DELAY);
        return;
    }
    s.port0 &= ~CD_PORT0_BUSY;
    const uint8_t stage = s.queuedStage;
    s.queuedStage = CD_STAGE_NONE;
    if (runStage(stage) && s.interruptEnable != 0x18) irqRaise(IRQ_CDROM);
}
