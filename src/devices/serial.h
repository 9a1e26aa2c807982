// The serial port 0x1F801040: controllers and memory cards.
#pragma once

#include <cstdint>

#include "system/state_stream.h"

struct SioState {
    uint16_t status;
    uint16_t mode;
    uint16_t control;
    uint16_t baud;
    uint8_t reply[256];
    int32_t replyEnd;
    int32_t replyPos;
    int32_t cardState;
    int32_t cardAccess;
    uint8_t addrHigh;
    uint8_t addrLow;
    int32_t padState;
};

extern SioState sioState;

// Status register bits.
constexpr uint16_t SIO_STATUS_IDLE = 0x0005;
constexpr uint16_t SIO_STATUS_RX_READY = 0x0002;
constexpr uint16_t SIO_STATUS_IRQ = 0x0200;

// Control register bits and the two port selections.
constexpr uint16_t SIO_CONTROL_ACK = 0x0010;
constexpr uint16_t SIO_CONTROL_RESET = 0x0040;
constexpr uint16_t SIO_CONTROL_PORT_MASK = 0x2002;
constexpr uint16_t SIO_CONTROL_PORT1 = 0x0002;
constexpr uint16_t SIO_CONTROL_PORT2 = 0x2002;

// Cycles from a byte exchange to the device's acknowledge interrupt.
constexpr uint32_t SIO_ACK_DELAY = 200;

// Memory card end status bytes.
constexpr uint8_t CARD_END_GOOD = 0x47;
constexpr uint8_t CARD_END_BAD_CHECKSUM = 0x4E;
constexpr uint8_t CARD_END_BAD_FRAME = 0xFF;

void serialWriteData(uint8_t value);
uint8_t serialReadData();
void serialWriteControl(uint16_t value);
void serialEvent();
int serialFreeze(StateStream stream, int mode);

// 1 or 2 for the port the control register selects, 0 for none.
int serialSelectedPort();
