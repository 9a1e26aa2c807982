/*
 * Stands in for the CD-ROM library and the SPU's XA entry, answering from the settings in the
 * global fakeCdr and recording most requests there as text lines. A read fills the shared sector
 * view and the Q record, and the two buffer getters then hand out pointers to those same statics,
 * so a read has to come before a fetch and the next read overwrites what was fetched.
 * installFakeCdr resets the settings and records before it fills the entry tables, so a test
 * changes its answers after that call.
 */
#include "fake_cdr.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "plugins/plugins.h"

FakeCdr fakeCdr;

namespace {

uint8_t view[2340];
CdrSubQ subQ;

std::string msf(const uint8_t* t)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X", t[0], t[1], t[2]);
    return text;
}

void log(const std::string& line) { fakeCdr.calls.push_back(line); }

PluginLong PLUGIN_CALL getTN(uint8_t* buffer)
{
    log("CDRgetTN");
    // A failing answer is still logged, but leaves the buffer untouched.
    if (fakeCdr.tnResult < 0) return fakeCdr.tnResult;
    buffer[0] = fakeCdr.firstTrack;
    buffer[1] = fakeCdr.lastTrack;
    return 0;
}

// Track 0 asks for the lead-out, and a track past the list fails with -1. The position is binary
// and goes out frame first: absolute 1000 gives 25, 13, 0.
PluginLong PLUGIN_CALL getTD(uint8_t track, uint8_t* buffer)
{
    log("CDRgetTD " + std::to_string(track));
    if (fakeCdr.tdResult < 0) return fakeCdr.tdResult;
    int32_t abs = fakeCdr.leadOut;
    if (track >= 1 && track <= fakeCdr.trackStarts.size()) abs = fakeCdr.trackStarts[track - 1];
    else if (track != 0) return -1;
    buffer[0] = uint8_t(abs % 75);
    buffer[1] = uint8_t(abs / 75 % 60);
    buffer[2] = uint8_t(abs / 4500);
    return 0;
}

PluginLong PLUGIN_CALL readTrack(uint8_t* time)
{
    log("CDRreadTrack " + msf(time));
    fakeCdr.makeSector(time, view);
    // Track and index by the track starts and their pauses.
    const auto binary = [](uint8_t b) { return (b >> 4) * 10 + (b & 15); };
    const int32_t abs = (binary(time[0]) * 60 + binary(time[1])) * 75 + binary(time[2]);
    uint8_t track = 1, index = 1;
    // The last track that matches wins, so the starts must ascend. With a pause of 150 and track 2
    // at 1000, sectors 850 to 999 report track 2 index 0, and 1000 reports index 1.
    for (size_t t = 1; t < fakeCdr.trackStarts.size(); t++)
        if (abs >= fakeCdr.trackStarts[t] - fakeCdr.pause) {
            track = uint8_t(t + 1);
            index = abs >= fakeCdr.trackStarts[t];
        }
    // The time within the track, bytes 3 to 5, stays zero; the absolute time is the requested BCD
    // position unchanged.
    uint8_t q[12] = {0x41, track, index, 0x00, 0x00, 0x00, 0x00, time[0], time[1], time[2], 0, 0};
    std::memcpy(reinterpret_cast<uint8_t*>(&subQ) + offsetof(CdrSubQ, controlAdr), q, sizeof q);
    return fakeCdr.readResult;
}

uint8_t* PLUGIN_CALL getBuffer() { return fakeCdr.nullBuffer ? nullptr : view; }

uint8_t* PLUGIN_CALL getBufferSub() { return fakeCdr.withSubQ ? reinterpret_cast<uint8_t*>(&subQ) : nullptr; }

PluginLong PLUGIN_CALL play(uint8_t* time)
{
    char text[32];
    // Prints the bytes in decimal, unlike msf: a byte of 0x16 shows as 22 here.
    std::snprintf(text, sizeof text, "CDRplay %d:%d:%d", time[0], time[1], time[2]);
    log(text);
    return 0;
}

PluginLong PLUGIN_CALL stop()
{
    log("CDRstop");
    return 0;
}

PluginLong PLUGIN_CALL getStatus(CdrStatus* status)
{
    log("CDRgetStatus");
    std::memset(status, 0, sizeof *status);
    status->type = fakeCdr.discType;
    status->status = fakeCdr.lidOpen ? CDR_STATUS_LID_OPEN : 0;
    return fakeCdr.statusResult;
}

void PLUGIN_CALL playAdpcm(XaDecoder* decoder) { fakeCdr.xaSectors.push_back(*decoder); }

}  // namespace

void defaultSector(const uint8_t* time, uint8_t* out)
{
    std::memset(out, 0, 2340);
    out[0] = time[0];
    out[1] = time[1];
    out[2] = time[2];
    out[3] = 0x02;
    out[6] = out[10] = 0x08;
    // Only the frame byte shifts the pattern, which wraps at 256: for frame 0x16, byte 12 is 0x22.
    for (int i = 12; i < 2340; i++) out[i] = uint8_t(time[2] + i);
}

size_t FakeCdr::count(const std::string& prefix) const
{
    size_t n = 0;
    // rfind limited to position 0 matches only at the start of the line, so "CDRgetTD 1" also
    // counts "CDRgetTD 10".
    for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
}

bool FakeCdr::called(const std::string& line) const
{
    for (const std::string& c : calls)
        if (c == line) return true;
    return false;
}

void installFakeCdr()
{
    fakeCdr = FakeCdr{};
    // The reset above empties makeSector, and readTrack calls it unconditionally, so the default
    // has to be set afterwards.
    fakeCdr.makeSector = defaultSector;
    cdrLib.CDRgetTN = getTN;
    cdrLib.CDRgetTD = getTD;
    cdrLib.CDRreadTrack = readTrack;
    cdrLib.CDRgetBuffer = getBuffer;
    cdrLib.CDRgetBufferSub = getBufferSub;
    cdrLib.CDRplay = play;
    cdrLib.CDRstop = stop;
    cdrLib.CDRgetStatus = getStatus;
    spuLib.SPUplayADPCMchannel = playAdpcm;
}
