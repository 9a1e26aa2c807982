// The interrupt work of the built-in BIOS: the pad word and pad buffers read
// at the vertical blank, and the vertical-blank and root-counter events.
#include <cstring>

#include "bus/io.h"
#include "bus/memory.h"
#include "core/cpu.h"
#include "core/emu_config.h"
#include "hlebios/hle.h"
#include "hlebios/hle_calls.h"
#include "hlebios/hle_guest.h"
#include "plugins/plugins.h"

namespace {

constexpr uint8_t kAnalogId = 0x23;
constexpr uint32_t kReplyMax = 34;   // two header bytes and at most 32 data bytes
// Room for what a network library hands back in a pad exchange.
constexpr size_t kNetBuffer = 256;

// The root-counter events sit at specifier 0x0002 (index 1) of class 2;
// sub-classes 0-2 are the counters, 3 the vertical blank.
constexpr uint32_t kCounterClass = 2, kCounterIndex = 1, kVblankSub = 3;

// The two button bytes of a pad, polled after its identifier, the first in
// bits 8-15; for an analog pad (id 0x23) the first analog byte is skipped
// and bits 6 and 7 go low when the next two exceed 0x20.
uint32_t pollButtons(const PadLibrary& pad, int port)
{
    pad.PADstartPoll(port);
    const uint8_t id = pad.PADpoll(0x42);
    pad.PADpoll(0);
    uint32_t buttons = uint32_t(pad.PADpoll(0)) << 8;
    buttons |= pad.PADpoll(0);
    if (id == kAnalogId) {
        pad.PADpoll(0);
        if (pad.PADpoll(0) > 0x20) buttons &= ~0x40u;
        if (pad.PADpoll(0) > 0x20) buttons &= ~0x80u;
    }
    return buttons;
}

// Returns false when the network connection was lost.
bool padWordWork()
{
    const uint32_t address = hleKernel.padWord;
    if (!hleRecord(address, 4)) return true;
    if (!emuConfig.netEnabled) {
        // Pad 1 fills the low half (clearing the upper one), pad 2 the upper.
        const uint32_t word = pollButtons(pad1Lib, 1);
        hleStoreWord(address, word);
        hleStoreWord(address, word | pollButtons(pad2Lib, 2) << 16);
        return true;
    }
    pad1Lib.PADstartPoll(1);
    pad1Lib.PADpoll(0x42);
    pad1Lib.PADpoll(0);
    uint16_t value = uint16_t(pad1Lib.PADpoll(0) << 8);
    value |= pad1Lib.PADpoll(0);
    uint8_t buffer[kNetBuffer] = {};
    std::memcpy(buffer, &value, 2);
    if (netLib.NETsendPadData(buffer, 2) == -1) return false;
    for (int player = 1; player <= 2; player++) {
        const uint32_t half = address + 2 * (player - 1);
        std::memset(buffer, 0, sizeof buffer);
        hleCopyOut(buffer, half, 2);
        if (netLib.NETrecvPadData(buffer, player) == -1) return false;
        hleCopyIn(half, buffer, 2);
    }
    return true;
}

// Fills a reply buffer from one pad: status 0, identifier, then the data
// bytes the identifier announces. Returns the byte count.
uint32_t pollReply(const PadLibrary& pad, int port, uint8_t (&reply)[kReplyMax])
{
    pad.PADstartPoll(port);
    reply[0] = 0;
    reply[1] = pad.PADpoll(0x42);
    const uint32_t n = (reply[1] & 0x0F) ? 2 * (reply[1] & 0x0F) : 32;
    pad.PADpoll(0);
    for (uint32_t i = 0; i < n; i++) reply[2 + i] = pad.PADpoll(0);
    return n + 2;
}

bool replyAreaSet(uint32_t address) { return hleRoom(address) != 0; }

// A network exchange into a guest pad buffer, through a host buffer.
bool receiveReply(uint32_t address, int player)
{
    uint8_t buffer[kNetBuffer] = {};
    hleCopyOut(buffer, address, kReplyMax);
    if (netLib.NETrecvPadData(buffer, player) == -1) return false;
    hleCopyIn(address, buffer, kReplyMax);
    return true;
}

bool padBufferWork()
{
    const uint32_t area1 = hleKernel.padReplyArea1, area2 = hleKernel.padReplyArea2;
    uint8_t reply[kReplyMax];
    if (emuConfig.netEnabled && replyAreaSet(area1) && replyAreaSet(area2)) {
        const uint32_t n = pollReply(pad1Lib, 1, reply);
        hleCopyIn(area1, reply, n);
        uint8_t buffer[kNetBuffer] = {};
        std::memcpy(buffer, reply, n);
        if (netLib.NETsendPadData(buffer, int32_t(n)) == -1) return false;
        return receiveReply(area1, 1) && receiveReply(area2, 2);
    }
    if (replyAreaSet(area1)) hleCopyIn(area1, reply, pollReply(pad1Lib, 1, reply));
    if (replyAreaSet(area2)) hleCopyIn(area2, reply, pollReply(pad2Lib, 2, reply));
    return true;
}

// The event of a counter that has fired: an enabled event with a handler
// runs it; one that is polled becomes delivered, for TestEvent to see.
void counterEvent(uint32_t sub) { hleDeliver(hleEventBlock(kCounterClass, sub, kCounterIndex)); }

uint32_t interruptStatus() { return memLoad32(IoBlock + IO_ISTAT); }

}  // namespace

void hleInterrupt()
{
    // The console's pad driver reads the pads at the vertical blank, once a
    // frame, whatever other interrupts come between.
    if (interruptStatus() & IRQ_VBLANK) {
        if (!padWordWork() || !padBufferWork()) {
            netConnectionLost();
            return;
        }
        counterEvent(kVblankSub);
        if (hleAbandoning()) return;
    }

    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t bit = IRQ_TIMER0 << i;
        if (!(interruptStatus() & bit)) continue;
        counterEvent(i);
        if (hleAbandoning()) return;
        ioWrite32(0x1F801070, ~bit);
    }
}
