#include "devices/serial.h"

#include <array>
#include <cstring>

#include "bus/io.h"
#include "core/cpu.h"
#include "core/emu_config.h"
#include "devices/memcard.h"
#include "plugins/plugins.h"

SioState sioState = {SIO_STATUS_IDLE, 0, 0, 0, {}, 0, 0, 0, 0, 0, 0, 0};

namespace {

SioState& s = sioState;

enum CardState : int32_t {
    CARD_IDLE = 0,
    CARD_COMMAND = 1,     // header sent, command and its two bytes follow
    CARD_FRAME_HIGH = 2,
    CARD_FRAME_LOW = 3,
    CARD_TRANSFER = 4,    // the first byte after the address starts the data
    CARD_DATA = 5,
};

enum CardAccess : int32_t { ACCESS_NONE = 0, ACCESS_READ = 1, ACCESS_WRITE = 2 };

enum PadState : int32_t { PAD_IDLE = 0, PAD_COMMAND = 1, PAD_DATA = 2 };

constexpr uint8_t ADDRESS_PAD = 0x01;
constexpr uint8_t ADDRESS_CARD = 0x81;
constexpr uint8_t CARD_READ = 'R';
constexpr uint8_t CARD_WRITE = 'W';
constexpr std::array<uint8_t, 4> CARD_HEADER = {0x00, 0x00, 0x5A, 0x5D};
constexpr uint8_t CARD_ACK1 = 0x5C;
constexpr uint8_t CARD_ACK2 = 0x5D;

// Reply layout of a frame read: 0x5C, 0x5D, address, 128 bytes, checksum, end.
constexpr int32_t READ_DATA = 4;
constexpr int32_t READ_END = READ_DATA + int32_t(CARD_FRAME_SIZE) + 1;   // 133
// Reply layout of a frame write: the data collects in 1..128, the checksum
// byte arrives at position 128, then 0x5C, 0x5D and the end status.
constexpr int32_t WRITE_DATA = 1;
constexpr int32_t WRITE_CHECKSUM_POS = int32_t(CARD_FRAME_SIZE);          // 128
constexpr int32_t WRITE_END = WRITE_DATA + int32_t(CARD_FRAME_SIZE) + 2;  // 131

void scheduleAck()
{
    // With Sio on the interrupt acknowledge forces the bit instead.
    if (emuConfig.Sio == 0) cpuScheduleEvent(EVENT_SERIAL, EVENT_SERIAL_WORD, SIO_ACK_DELAY);
}

// Moves to the next reply byte, never past the last one, so that a guest
// that writes without reading cannot run the position off the buffer.
void advance()
{
    if (s.replyPos < s.replyEnd) ++s.replyPos;
}

PadLibrary* selectedPad()
{
    switch (serialSelectedPort()) {
    case 1: return &pad1Lib;
    case 2: return &pad2Lib;
    default: return nullptr;
    }
}

uint8_t* selectedCardImage() { return cardImageOf(serialSelectedPort()); }

const char* selectedCardPath() { return serialSelectedPort() == 1 ? emuConfig.Mcd1 : emuConfig.Mcd2; }

uint32_t frameNumber() { return uint32_t(s.addrHigh) << 8 | s.addrLow; }

// The card holds 1024 frames; larger numbers (up to 0xFFFF) are answered
// like an original card does: confirmed address 0xFFFF, no data.
bool frameValid() { return frameNumber() < CARD_FRAMES; }

// Data bytes after an identifier and its 0x5A: 2 per halfword, 16
// halfwords when the count is 0.
int32_t padDataBytes(uint8_t id)
{
    const int32_t halfwords = id & 0x0F;
    return halfwords ? 2 * halfwords : 32;
}

// Index of the last reply byte for an identifier.
int32_t padReplyEnd(uint8_t id) { return padDataBytes(id) + 2; }

// ---- Network play -----------------------------------------------------------

// Player 2's bytes wait behind player 1's until port 2 asks for them.
constexpr int32_t NET_PLAYER2 = 128;
constexpr size_t NET_PLAYER2_BYTES = 32;

// The library that answers the bytes after the start byte; under network
// play they all arrived with the start byte.
PadLibrary* polledPad() { return emuConfig.netEnabled ? nullptr : selectedPad(); }

// Port 1's start under network play: pad 1's whole reply goes to the peer
// and both players' replies come back. False when the connection is lost.
bool netExchange()
{
    pad1Lib.PADstartPoll(1);
    s.reply[0] = 0;
    s.reply[1] = pad1Lib.PADpoll(0x42);
    const int32_t n = padDataBytes(s.reply[1]);
    s.reply[2] = pad1Lib.PADpoll(0);
    for (int32_t i = 0; i < n; ++i) s.reply[3 + i] = pad1Lib.PADpoll(0);
    return netLib.NETsendPadData(s.reply, n + 3) != -1 && netLib.NETrecvPadData(s.reply, 1) != -1 &&
           netLib.NETrecvPadData(s.reply + NET_PLAYER2, 2) != -1;
}

// ---- Controllers ----------------------------------------------------------

// Byte 0 of a controller reply. False when the network connection is lost.
bool padStartReply()
{
    if (!emuConfig.netEnabled) {
        if (PadLibrary* pad = selectedPad()) s.reply[0] = pad->PADstartPoll(serialSelectedPort());
        return true;
    }
    if (serialSelectedPort() == 1) return netExchange();
    std::memcpy(s.reply, s.reply + NET_PLAYER2, NET_PLAYER2_BYTES);
    return true;
}

void padStart()
{
    s.status |= SIO_STATUS_RX_READY;
    if (!padStartReply()) {
        netConnectionLost();
        return;
    }
    s.replyEnd = 2;
    s.replyPos = 0;
    s.padState = PAD_COMMAND;
    scheduleAck();
}

void padCommand(uint8_t command)
{
    scheduleAck();
    if (!(command & 0x40)) {
        s.padState = PAD_IDLE;
        return;
    }
    s.padState = PAD_DATA;
    s.replyPos = 1;
    if (PadLibrary* pad = polledPad()) s.reply[1] = pad->PADpoll(command);
    s.replyEnd = padReplyEnd(s.reply[1]);
    if (s.reply[1] == 0x41) {
        if (command == 0x43) s.reply[1] = 0x43;
        else if (command == 0x45) s.reply[1] = 0xF3;
    }
}

void padData(uint8_t value)
{
    advance();
    if (PadLibrary* pad = polledPad()) s.reply[s.replyPos] = pad->PADpoll(value);
    if (s.replyPos == s.replyEnd) {
        s.padState = PAD_IDLE;   // the last byte gets no acknowledge
    } else {
        scheduleAck();
    }
}

// ---- Memory cards ---------------------------------------------------------

void cardStart()
{
    s.status |= SIO_STATUS_RX_READY;
    std::memcpy(s.reply, CARD_HEADER.data(), CARD_HEADER.size());
    s.replyEnd = 3;
    s.replyPos = 0;
    s.cardAccess = ACCESS_NONE;
    scheduleAck();
    s.cardState = CARD_COMMAND;
}

void cardCommand(uint8_t value)
{
    scheduleAck();
    if (s.cardAccess != ACCESS_NONE) {
        advance();
        return;
    }
    s.replyPos = 1;
    if (value == CARD_READ) {
        s.cardAccess = ACCESS_READ;
    } else if (value == CARD_WRITE) {
        s.cardAccess = ACCESS_WRITE;
    } else {
        s.cardState = CARD_IDLE;
    }
}

uint8_t frameChecksum(const uint8_t* data)
{
    uint8_t sum = s.addrHigh ^ s.addrLow;
    for (uint32_t i = 0; i < CARD_FRAME_SIZE; ++i) sum ^= data[i];
    return sum;
}

void cardBeginRead(const uint8_t* image)
{
    s.reply[0] = CARD_ACK1;
    s.reply[1] = CARD_ACK2;
    if (!frameValid()) {
        s.reply[2] = 0xFF;
        s.reply[3] = 0xFF;
        s.replyEnd = 3;
        return;
    }
    s.reply[2] = s.addrHigh;
    s.reply[3] = s.addrLow;
    std::memcpy(s.reply + READ_DATA, image + frameNumber() * CARD_FRAME_SIZE, CARD_FRAME_SIZE);
    s.reply[READ_END - 1] = frameChecksum(s.reply + READ_DATA);
    s.reply[READ_END] = CARD_END_GOOD;
    s.replyEnd = READ_END;
}

void cardBeginWrite(uint8_t first)
{
    s.reply[0] = s.addrLow;
    s.reply[WRITE_DATA] = first;
    s.reply[WRITE_END - 2] = CARD_ACK1;
    s.reply[WRITE_END - 1] = CARD_ACK2;
    s.reply[WRITE_END] = frameValid() ? CARD_END_GOOD : CARD_END_BAD_FRAME;
    s.replyEnd = WRITE_END;
}

void cardTransfer(uint8_t value)
{
    s.replyPos = 0;
    scheduleAck();
    if (const uint8_t* image = selectedCardImage()) {
        if (s.cardAccess == ACCESS_READ) cardBeginRead(image);
        else if (s.cardAccess == ACCESS_WRITE) cardBeginWrite(value);
    }
    s.cardState = CARD_DATA;
}

bool writeInProgress() { return s.cardAccess == ACCESS_WRITE && s.replyEnd == WRITE_END; }

// A checked frame goes into the image and at once into the card file,
// before the end status is sent, so that a file that cannot be written
// reaches the guest as a failed write and the image keeps its old frame.
uint8_t cardCommitFrame()
{
    uint8_t* image = selectedCardImage();
    if (!image || !frameValid()) return CARD_END_BAD_FRAME;
    const uint32_t offset = frameNumber() * CARD_FRAME_SIZE;
    uint8_t previous[CARD_FRAME_SIZE];
    std::memcpy(previous, image + offset, CARD_FRAME_SIZE);
    std::memcpy(image + offset, s.reply + WRITE_DATA, CARD_FRAME_SIZE);
    if (cardSavePart(selectedCardPath(), image, offset, CARD_FRAME_SIZE) == 0) return CARD_END_GOOD;
    std::memcpy(image + offset, previous, CARD_FRAME_SIZE);
    return CARD_END_BAD_FRAME;
}

void cardData(uint8_t value)
{
    advance();
    if (s.cardAccess == ACCESS_WRITE) {
        if (s.replyPos < WRITE_CHECKSUM_POS) {
            s.reply[s.replyPos + 1] = value;
        } else if (s.replyPos == WRITE_CHECKSUM_POS && writeInProgress() && s.reply[WRITE_END] == CARD_END_GOOD) {
            s.reply[WRITE_END] = value == frameChecksum(s.reply + WRITE_DATA) ? cardCommitFrame() : CARD_END_BAD_CHECKSUM;
        }
    }
    scheduleAck();
}

void cardByte(uint8_t value)
{
    switch (s.cardState) {
    case CARD_COMMAND:
        cardCommand(value);
        break;
    case CARD_FRAME_HIGH:
        s.addrHigh = value;
        s.reply[0] = 0;
        s.replyPos = 0;
        s.replyEnd = 1;
        scheduleAck();
        s.cardState = CARD_FRAME_LOW;
        break;
    case CARD_FRAME_LOW:
        s.addrLow = value;
        s.reply[0] = s.addrHigh;
        s.replyPos = 0;
        s.replyEnd = 1;
        scheduleAck();
        s.cardState = CARD_TRANSFER;
        break;
    case CARD_TRANSFER:
        cardTransfer(value);
        break;
    case CARD_DATA:
        cardData(value);
        break;
    default:
        break;
    }
}

// ---- Save states ------------------------------------------------------------

constexpr size_t FREEZE_VALUES = 11;
constexpr size_t FREEZE_RESERVED = 4096;

void packValues(const SioState& from, uint8_t (&out)[FREEZE_VALUES * 4])
{
    const uint32_t values[FREEZE_VALUES] = {
        from.status, from.mode, from.control, from.baud,
        uint32_t(from.replyEnd), uint32_t(from.replyPos), uint32_t(from.cardState), uint32_t(from.cardAccess),
        from.addrHigh, from.addrLow, uint32_t(from.padState),
    };
    for (size_t i = 0; i < FREEZE_VALUES; ++i)
        for (size_t b = 0; b < 4; ++b) out[4 * i + b] = uint8_t(values[i] >> (8 * b));
}

// False when the values cannot come from this port (a damaged state):
// every index must stay inside the reply buffer.
bool unpackValues(const uint8_t (&in)[FREEZE_VALUES * 4], SioState& to)
{
    uint32_t v[FREEZE_VALUES];
    for (size_t i = 0; i < FREEZE_VALUES; ++i)
        v[i] = uint32_t(in[4 * i]) | uint32_t(in[4 * i + 1]) << 8 | uint32_t(in[4 * i + 2]) << 16 |
               uint32_t(in[4 * i + 3]) << 24;
    const bool fits16 = v[0] <= 0xFFFF && v[1] <= 0xFFFF && v[2] <= 0xFFFF && v[3] <= 0xFFFF;
    const bool positions = v[4] < sizeof to.reply && v[5] <= v[4];
    const bool states = v[6] <= CARD_DATA && v[7] <= ACCESS_WRITE && v[10] <= PAD_DATA;
    const bool address = v[8] <= 0xFF && v[9] <= 0xFF;
    if (!fits16 || !positions || !states || !address) return false;
    to.status = uint16_t(v[0]);
    to.mode = uint16_t(v[1]);
    to.control = uint16_t(v[2]);
    to.baud = uint16_t(v[3]);
    to.replyEnd = int32_t(v[4]);
    to.replyPos = int32_t(v[5]);
    to.cardState = int32_t(v[6]);
    to.cardAccess = int32_t(v[7]);
    to.addrHigh = uint8_t(v[8]);
    to.addrLow = uint8_t(v[9]);
    to.padState = int32_t(v[10]);
    return true;
}

}  // namespace

int serialSelectedPort()
{
    switch (s.control & SIO_CONTROL_PORT_MASK) {
    case SIO_CONTROL_PORT1: return 1;
    case SIO_CONTROL_PORT2: return 2;
    default: return 0;
    }
}

void serialWriteData(uint8_t value)
{
    if (s.padState == PAD_COMMAND) {
        padCommand(value);
    } else if (s.padState == PAD_DATA) {
        padData(value);
    } else if (s.cardState != CARD_IDLE) {
        cardByte(value);
    } else if (value == ADDRESS_PAD) {
        padStart();
    } else if (value == ADDRESS_CARD) {
        cardStart();
    }
}

uint8_t serialReadData()
{
    if (!(s.status & SIO_STATUS_RX_READY)) return 0;
    const uint8_t result = s.reply[s.replyPos];
    if (s.replyPos == s.replyEnd) {
        s.status &= uint16_t(~SIO_STATUS_RX_READY);
        if (s.cardState == CARD_DATA) {
            s.cardState = CARD_IDLE;
        } else if (s.cardState == CARD_COMMAND) {
            // The header is out; the frame address follows.
            s.cardState = CARD_FRAME_HIGH;
            s.status |= SIO_STATUS_RX_READY;
        }
        if (s.padState == PAD_DATA) s.padState = PAD_IDLE;
    }
    return result;
}

void serialWriteControl(uint16_t value)
{
    s.control = uint16_t(value & ~SIO_CONTROL_ACK);
    if (value & SIO_CONTROL_ACK) s.status &= uint16_t(~SIO_STATUS_IRQ);
    if ((value & SIO_CONTROL_RESET) || s.control == 0) {
        cpuState.pending &= ~EVENT_SERIAL;
        s.padState = PAD_IDLE;
        s.cardState = CARD_IDLE;
        s.replyPos = 0;
        s.status = SIO_STATUS_IDLE;
    }
}

void serialEvent()
{
    s.status |= SIO_STATUS_IRQ;
    irqRaise(IRQ_SERIAL);
}

int serialFreeze(StateStream stream, int mode)
{
    if (mode == STATE_WRITE) {
        uint8_t values[FREEZE_VALUES * 4];
        packValues(s, values);
        if (stateWrite(stream, s.reply, sizeof s.reply) != 0 || stateWrite(stream, values, sizeof values) != 0)
            return -1;
        return stateReserved(stream, STATE_WRITE, FREEZE_RESERVED);
    }
    // Nothing changes unless the whole block reads and makes sense.
    SioState loaded = s;
    uint8_t values[FREEZE_VALUES * 4];
    if (stateRead(stream, loaded.reply, sizeof loaded.reply) != 0 || stateRead(stream, values, sizeof values) != 0 ||
        stateReserved(stream, STATE_READ, FREEZE_RESERVED) != 0)
        return -1;
    if (!unpackValues(values, loaded)) return -1;
    s = loaded;
    return 0;
}
