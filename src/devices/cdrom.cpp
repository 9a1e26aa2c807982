// KIVO-SCAFFOLD: placeholder until this module is built; every function here is replaced.
#include "devices/cdrom.h"
uint8_t cdPortRead0() { return 0; }
uint8_t cdPortRead1() { return 0; }
uint8_t cdPortRead2() { return 0; }
uint8_t cdPortRead3() { return 0; }
void cdPortWrite0(uint8_t) {}
void cdPortWrite1(uint8_t) {}
void cdPortWrite2(uint8_t) {}
void cdPortWrite3(uint8_t) {}
void cdCommandEvent() {}
void cdReadEvent() {}
void cdDma(uint32_t, uint32_t, uint32_t) {}
void cdReset() {}
int cdFreeze(StateStream, int) { return 0; }
