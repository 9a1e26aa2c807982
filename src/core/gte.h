// The geometry transformation engine (coprocessor 2): the six transfers and
// the 22 commands. Every routine works on cpuState and its code field.
#pragma once

#include <cstdint>

// Transfers.
void gteMFC2();
void gteCFC2();
void gteMTC2();
void gteCTC2();
void gteLWC2();
void gteSWC2();

// Register access with the read and write rules of each data register.
uint32_t gteReadData(uint32_t reg);
void gteWriteData(uint32_t reg, uint32_t value);

// Commands, by function field.
void gteRTPS();
void gteNCLIP();
void gteOP();
void gteDPCS();
void gteINTPL();
void gteMVMVA();
void gteNCDS();
void gteCDP();
void gteNCDT();
void gteNCCS();
void gteCC();
void gteNCS();
void gteNCT();
void gteSQR();
void gteDCPL();
void gteDPCT();
void gteAVSZ3();
void gteAVSZ4();
void gteRTPT();
void gteGPF();
void gteGPL();
void gteNCCT();
