// KIVO-SCAFFOLD: placeholder until this module is built; every function here is replaced.
#include "core/gte.h"
// The kGteCommands table in the header takes the addresses of the command routines, so each of
// them needs a definition here for the program to link, even where its body does nothing.
void gteMFC2() {}
void gteCFC2() {}
void gteMTC2() {}
void gteCTC2() {}
void gteLWC2() {}
void gteSWC2() {}
void gteRTPS() {}
void gteNCLIP() {}
void gteOP() {}
void gteDPCS() {}
void gteINTPL() {}
void gteMVMVA() {}
void gteNCDS() {}
void gteCDP() {}
void gteNCDT() {}
void gteNCCS() {}
void gteCC() {}
void gteNCS() {}
void gteNCT() {}
void gteSQR() {}
void gteDCPL() {}
void gteDPCT() {}
void gteAVSZ3() {}
void gteAVSZ4() {}
void gteRTPT() {}
void gteGPF() {}
void gteGPL() {}
void gteNCCT() {}
uint32_t gteReadData(uint32_t) { return 0; }
void gteWriteData(uint32_t, uint32_t) {}
