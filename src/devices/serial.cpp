// KIVO-SCAFFOLD: placeholder until this module is built; every function here is replaced.
#include "devices/serial.h"
SioState sioState;
void serialWriteData(uint8_t) {}
uint8_t serialReadData() { return 0; }
void serialWriteControl(uint16_t) {}
void serialEvent() {}
int serialFreeze(StateStream, int) { return 0; }
