// The read event: one sector per sector period, XA audio to the SPU, and
// the pause at the end of an XA file. While CD audio plays, the same event
// is its tick; after a seek command, the end of the seek.
#include <cstring>

#include "core/emu_config.h"
#include "devices/cdrom_internal.h"
#include "devices/xa.h"
#include "plugins/plugins.h"

namespace {

constexpr int SUBHEADER = 4;   // file, channel, submode, coding
constexpr uint8_t SUBMODE_AUDIO = 0x04;
constexpr uint8_t SUBMODE_EOF = 0x80;

// Hands an XA audio sector that passes the filters to the decoder and the
// SPU; a first sector with an invalid rate stops XA for this read.
void playXa()
{
    CdromState& s = cdState;
    if (!s.audioEnabled || !(s.mode & CD_MODE_XA) || emuConfig.Xa || s.xaState == -1) return;
    const uint8_t* sub = s.sector + SUBHEADER;
    if (!(sub[2] & SUBMODE_AUDIO)) return;
    if ((s.mode & CD_MODE_FILTER) && sub[1] != s.channelFilter) return;
    if (sub[0] != s.fileFilter) return;
    if (xaDecodeAudioSector(&s.xa, sub, s.xaState) != 0) {
        s.xaState = -1;
        return;
    }
    spuLib.SPUplayADPCMchannel(&s.xa);
    s.xaState = 0;
}

}  // namespace

void cdReadEvent()
{
    CdromState& s = cdState;
    if (!s.reading) {
        if (s.seekCommand) cdSeekEvent();
        else cdPlayEvent();
        return;
    }
    if (s.interrupt != 0) {
        cdScheduleRead(CD_RETRY_DELAY);
        return;
    }
    if (cdBeyondLeadOut(cdFrames(s.setPosition))) {
        cdStopReading();
        cdSeekFailed();
        cdRaiseInterrupt();
        return;
    }
    s.dataReady = 1;
    s.status = (s.status | CD_STATUS_READ | CD_STATUS_MOTOR) & ~CD_STATUS_SEEK;
    cdRespond({s.status});

    const uint8_t* buffer = cdrLib.CDRgetBuffer();
    if (!buffer || s.readResult < 0) {
        // The same position is asked again; the guest sees the error at once.
        std::memset(s.sector, 0, CD_SECTOR_READ);
        s.response[0] |= CD_STATUS_ERROR;
        s.interrupt = CD_INT_ERROR;
        cdRequestSector();
        cdScheduleRead(cdSectorPeriod());
        cdRaiseInterrupt();
        return;
    }
    std::memcpy(s.sector, buffer, CD_SECTOR_READ);
    s.headerMissing = 0;
    s.interrupt = CD_INT_DATA;
    playXa();
    cdAdvancePosition();
    s.dataState = 0;

    if ((s.sector[SUBHEADER + 2] & SUBMODE_EOF) && (s.mode & CD_MODE_AUTOPAUSE)) {
        // The guest's acknowledgement brings the pause answer and the next read event.
        s.queuedStage = CdlPause;
        s.stageDelay = CD_COMMAND_DELAY;
        cdRaiseInterrupt();
        return;
    }
    cdRequestSector();
    cdScheduleRead(cdSectorPeriod());
    cdRaiseInterrupt();
}
