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

void serialWriteData(uint8_t value);
uint8_t serialReadData();
void serialWriteControl(uint16_t value);
void serialEvent();
int serialFreeze(StateStream stream, int mode);
