// CD audio: where Play starts, the seek before the music, and the tick of
// every sector while it plays: the position moves on, report interrupts
// give it to the guest, and the end of a track pauses (auto-pause) or the
// end of the disc stops the drive. Positions come from the library's table
// of contents, so they follow emulated time exactly.
#include <algorithm>

#include "core/emu_config.h"
#include "devices/cdrom_internal.h"
#include "plugins/plugins.h"

namespace {

constexpr uint8_t LEAD_OUT_TRACK = 0xAA;

// The start of a track (0 for the lead-out) in frames, or -1.
int32_t trackStart(int track)
{
    uint8_t td[4] = {};
    if (cdrLib.CDRgetTD(uint8_t(track), td) < 0) return -1;
    const uint8_t msf[3] = {td[2], td[1], td[0]};
    return cdFrames(msf);
}

void putTime(int32_t frames, uint8_t* out)
{
    out[0] = cdBcd(frames / (60 * 75) % 100);
    out[1] = cdBcd(frames / 75 % 60);
    out[2] = cdBcd(frames % 75);
}

// The longest pause looked for before a track's index 1: a minute.
constexpr int32_t MAX_PAUSE = 60 * 75;

// The track sub-channel Q gives for a frame, or -1 when the library has
// no sub-channel for it.
int subQTrack(int32_t frames)
{
    uint8_t time[3];
    putTime(frames, time);
    if (cdrLib.CDRreadTrack(time) < 0) return -1;
    const uint8_t* sub = cdrLib.CDRgetBufferSub();
    return sub ? cdBinary(sub[12]) : -1;
}

// Where track's pause begins: the first frame whose sub-channel Q names
// the track (Q changes track at the pause, not at index 1). 0 when the
// library cannot tell. Asked before the music starts: while it plays, the
// library's sub-channel follows the music. The sector the library holds
// changes.
uint32_t pauseStart(int track, int32_t from)
{
    uint8_t tn[6] = {};
    if (cdrLib.CDRgetTN(tn) < 0 || track > tn[1]) return 0;
    const int32_t start = trackStart(track);
    if (start <= from) return 0;
    int32_t low = std::max(from + 1, start - MAX_PAUSE), high = start;
    uint32_t found = 0;
    if (subQTrack(high) == track) {
        // The first frame naming the track lies in (low - 1, high].
        while (low < high) {
            const int32_t middle = low + (high - low) / 2;
            const int q = subQTrack(middle);
            if (q < 0) break;
            if (q == track) high = middle;
            else low = middle + 1;
        }
        if (low == high) found = uint32_t(high);
    }
    return found;
}

}  // namespace

int32_t cdLeadOut() { return trackStart(0); }

bool cdBeyondLeadOut(int32_t frames)
{
    const int32_t leadOut = cdLeadOut();
    return leadOut >= 0 && frames >= leadOut;
}

void cdSeekFailed()
{
    CdromState& s = cdState;
    s.status = CD_STATUS_SEEK_ERROR;
    cdRespond({s.status, CD_ERROR_SEEK});
    s.interrupt = CD_INT_ERROR;
}

CdTrackPosition cdLocate(int32_t frames)
{
    uint8_t tn[6] = {};
    if (cdrLib.CDRgetTN(tn) < 0 || tn[0] == 0 || tn[1] < tn[0]) return {0, frames};
    for (int t = tn[1]; t > tn[0]; t--) {
        const int32_t start = trackStart(t);
        if (start >= 0 && frames >= start) return {t, frames - start};
    }
    // Before the first track's start lies its pause, counting down.
    const int32_t first = trackStart(tn[0]);
    return {tn[0], first >= 0 ? frames - first : frames};
}

void cdPositionQ(int32_t frames, uint8_t* out)
{
    if (cdBeyondLeadOut(frames)) {
        out[0] = LEAD_OUT_TRACK;
        out[1] = 0x01;
        putTime(frames - cdLeadOut(), out + 2);
    } else {
        // In a track's pause (index 0) the time counts down to 00:00:00 on
        // its last sector.
        const CdTrackPosition at = cdLocate(frames);
        out[0] = cdBcd(std::max(at.track, 1));
        out[1] = at.relative < 0 ? 0x00 : 0x01;
        putTime(at.relative < 0 ? -at.relative - 1 : at.relative, out + 2);
    }
    putTime(frames, out + 5);
}

// Play's parameter: a track of the disc starts that track, a number past
// the last track restarts the current one, none (or 0) starts at a Setloc
// target or goes on from where the head is. Without a table of contents
// the track number is ignored.
int32_t cdPlayTarget()
{
    const CdromState& s = cdState;
    const int32_t here = cdFrames(s.setPosition);
    if (s.parameterCount == 0 || s.parameters[0] == 0) return here;
    uint8_t tn[6] = {};
    if (cdrLib.CDRgetTN(tn) < 0) return here;
    const int wanted = cdBinary(s.parameters[0]);
    const int track = wanted >= tn[0] && wanted <= tn[1] ? wanted : cdLocate(here).track;
    const int32_t start = trackStart(track);
    return start >= 0 ? start : here;
}

void cdPlayEvent()
{
    CdromState& s = cdState;
    if (!s.playing) return;
    if (s.status & CD_STATUS_SEEK) {
        // The seek is over: the music starts.
        s.status = uint8_t((s.status & ~CD_STATUS_ACTIVITY) | CD_STATUS_MOTOR | CD_STATUS_PLAY);
        const int32_t here = cdFrames(s.setPosition);
        s.currentTrack = std::max(1, cdLocate(here).track);
        // In the pause before a track, sub-channel Q names that track already.
        if (subQTrack(here) == s.currentTrack + 1) s.currentTrack++;
        s.nextPause = pauseStart(s.currentTrack + 1, here);
        // The library is asked again for the sector the controller wanted last.
        if (s.requested[0] | s.requested[1] | s.requested[2]) s.readResult = cdrLib.CDRreadTrack(s.requested);
        if (!emuConfig.Cdda) cdrLib.CDRplay(s.setPosition);
        cdScheduleRead(cdSectorPeriod());
        return;
    }
    const int32_t next = cdFrames(s.setPosition) + 1;
    const CdTrackPosition at = cdLocate(next);
    const bool autoPause = (s.mode & CD_MODE_AUTOPAUSE) != 0;
    const bool endOfDisc = cdBeyondLeadOut(next);
    // The track ends where sub-channel Q names the next one: at its pause
    // where the library shows it, else at its index 1.
    const bool trackEnds = s.nextPause ? uint32_t(next) >= s.nextPause : at.track > s.currentTrack;
    if (endOfDisc || (autoPause && trackEnds)) {
        // The end waits for the guest to take the interrupt before it.
        if (s.interrupt != 0) {
            cdScheduleRead(CD_RETRY_DELAY);
            return;
        }
        cdStopAudio();
        // Auto-pause holds the head at the end of the old track; at the end
        // of the disc the motor stops.
        s.status &= ~CD_STATUS_ACTIVITY;
        s.status = autoPause ? s.status | CD_STATUS_MOTOR : s.status & ~CD_STATUS_MOTOR;
        cdRespond({s.status});
        s.interrupt = CD_INT_END;
        cdRaiseInterrupt();
        return;
    }
    cdSetFrames(s.setPosition, next);
    if (at.track > s.currentTrack) {
        s.currentTrack = at.track;
        s.nextPause = 0;   // not to be asked while the music plays
    }
    // Reports every tenth frame, the absolute time and the time in the track
    // (seconds with bit 7 set) in turn; one the guest has not taken yet is
    // not overwritten.
    const int frame = next % 75;
    if ((s.mode & CD_MODE_REPORT) && frame % 10 == 0 && s.interrupt == 0) {
        uint8_t q[8];
        cdPositionQ(next, q);
        const bool absolute = frame / 10 % 2 == 0;
        cdRespond({s.status, q[0], q[1], absolute ? q[5] : q[2], uint8_t(absolute ? q[6] : q[3] | 0x80),
                   absolute ? q[7] : q[4], 0, 0});
        s.interrupt = CD_INT_DATA;
        cdRaiseInterrupt();
    }
    cdScheduleRead(cdSectorPeriod());
}
