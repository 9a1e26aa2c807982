// The command event: the first and second answers of every command and the
// start of a read.
#include <cstring>

#include "bus/io.h"
#include "devices/cdrom_internal.h"
#include "plugins/plugins.h"
#include "system/boot.h"

namespace {

// The library's status at the previous CdlNop: a lid that was open then and
// is closed now means a disc was put in.
CdrStatus previousStatus;

// Queues the second answer 2048 cycles after the first is acknowledged.
void queue(uint8_t stage)
{
    cdState.queuedStage = stage;
    cdState.stageDelay = CD_COMMAND_DELAY;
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

void getlocP()
{
    const uint8_t* sub = cdrLib.CDRgetBufferSub();
    if (sub) {
        const uint8_t bytes[8] = {sub[12], sub[13], sub[14], sub[15], sub[16], sub[18], sub[19], sub[20]};
        cdRespondBytes(bytes, 8);
    } else {
        // Without sub-channel data, a position two seconds before the last request.
        const uint8_t* p = cdState.requested;
        cdRespond({0x01, 0x01, p[0], cdBcd(cdBinary(p[1]) - 2), p[2], p[0], p[1], p[2]});
    }
    cdState.interrupt = CD_INT_ACKNOWLEDGE;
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

void getTD()
{
    CdromState& s = cdState;
    s.status |= CD_STATUS_MOTOR;
    s.trackRequested = uint8_t(cdBinary(s.parameters[0]));
    if (cdrLib.CDRgetTD(s.trackRequested, s.trackStart) < 0) {
        cdRespondFirst(s.status | CD_STATUS_ERROR, 4);
        s.interrupt = CD_INT_ERROR;
        return;
    }
    cdRespond({s.status, cdBcd(s.trackStart[2]), cdBcd(s.trackStart[1]), cdBcd(s.trackStart[0])});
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
        break;
    }
    cdState.interrupt = CD_INT_ACKNOWLEDGE;
}

void identify()
{
    CdrStatus st{};
    const bool audio = cdrLib.CDRgetStatus(&st) >= 0 && st.type == CDR_TYPE_AUDIO;
    uint8_t id[8] = {uint8_t(audio ? 0x08 : 0x00), uint8_t(audio ? 0x10 : 0x00), 0, 0, 'K', 'I', 'V', 'O'};
    if (!BootThroughBios) id[1] = uint8_t(id[1] + 0x80);
    cdRespondBytes(id, 8);
    cdState.interrupt = CD_INT_COMPLETE;
}

// Returns false when the read was stopped meanwhile: then nothing answers.
bool startRead()
{
    CdromState& s = cdState;
    if (!s.reading) return false;
    cdRespond({uint8_t(s.status | CD_STATUS_MOTOR)});
    if (!s.seeked) {
        s.seeked = 1;
        s.status |= CD_STATUS_SEEK | CD_STATUS_MOTOR;
    } else {
        s.status |= CD_STATUS_MOTOR;
    }
    s.status |= CD_STATUS_READ;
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
    case CdlSync:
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
        cdRespond({uint8_t(s.status | CD_STATUS_MOTOR)});
        s.status |= CD_STATUS_PLAY | CD_STATUS_MOTOR;
        s.interrupt = CD_INT_ACKNOWLEDGE;
        return true;
    case CdlForward:
    case CdlBackward:
    case CdlStandby:
        answerStatus(s.status | CD_STATUS_MOTOR, CD_INT_COMPLETE);
        return true;
    case CdlStop:
        answerStatus(s.status & ~CD_STATUS_MOTOR, CD_INT_COMPLETE);
        return true;
    case CdlPause:
        s.port0 |= CD_PORT0_BUSY;
        cdRespond({s.status});
        s.interrupt = CD_INT_ACKNOWLEDGE;
        queue(CD_STAGE_PAUSE_DONE);
        return true;
    case CD_STAGE_PAUSE_DONE:
        answerStatus((s.status & ~CD_STATUS_READ) | CD_STATUS_MOTOR, CD_INT_COMPLETE);
        return true;
    case CdlInit:
        answerStatus(CD_STATUS_MOTOR, CD_INT_ACKNOWLEDGE);
        queue(CD_STAGE_INIT_DONE);
        return true;
    case CD_STAGE_INIT_DONE:
        cdRespond({s.status});
        s.interrupt = CD_INT_COMPLETE;
        return true;
    case CdlGetmode:
        s.status |= CD_STATUS_MOTOR;
        cdRespond({s.status, uint8_t(s.mode), uint8_t(s.fileFilter), uint8_t(s.channelFilter), 0, 0});
        s.interrupt = CD_INT_ACKNOWLEDGE;
        return true;
    case CdlGetlocL:
        cdRespondBytes(s.sector, 8);
        s.interrupt = CD_INT_ACKNOWLEDGE;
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
    case CdlSeekL:
    case CdlSeekP:
        cdRespond({uint8_t(s.status | CD_STATUS_MOTOR)});
        s.status |= CD_STATUS_SEEK | CD_STATUS_MOTOR;
        if (stage == CdlSeekL) s.seeked = 1;
        s.interrupt = CD_INT_ACKNOWLEDGE;
        queue(stage == CdlSeekL ? CD_STAGE_SEEKL_DONE : CD_STAGE_SEEKP_DONE);
        return true;
    case CD_STAGE_SEEKL_DONE:
    case CD_STAGE_SEEKP_DONE:
        answerStatus((s.status | CD_STATUS_MOTOR) & ~CD_STATUS_SEEK, CD_INT_COMPLETE);
        return true;
    case CdlTest:
        test();
        return true;
    case CdlID:
        answerStatus(s.status | CD_STATUS_MOTOR, CD_INT_ACKNOWLEDGE);
        queue(CD_STAGE_ID_DONE);
        return true;
    case CD_STAGE_ID_DONE:
        identify();
        return true;
    case CdlReset:
        answerStatus(CD_STATUS_MOTOR, CD_INT_ACKNOWLEDGE);
        return true;
    case CDlReadToc:
        answerStatus(s.status | CD_STATUS_MOTOR, CD_INT_ACKNOWLEDGE);
        queue(CD_STAGE_TOC_DONE);
        return true;
    case CD_STAGE_TOC_DONE:
        answerStatus(s.status | CD_STATUS_MOTOR, CD_INT_COMPLETE);
        return true;
    case CD_STAGE_READ:
        return startRead();
    case CD_STAGE_NONE:
        return false;
    default:
        s.interrupt = CD_INT_COMPLETE;
        return true;
    }
}

}  // namespace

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
