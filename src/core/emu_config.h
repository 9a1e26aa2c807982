// The settings record. Field names are the names the settings file stores
// them under; Hle and netEnabled are not stored.
#pragma once

#include <cstdint>

struct EmuConfig {
    char Gpu[256];
    char Spu[256];
    char Cdr[256];
    char Pad1[256];
    char Pad2[256];
    char Net[256];
    char Mcd1[256];
    char Mcd2[256];
    char Bios[256];
    char BiosDir[256];
    char PluginsDir[256];
    char Lang[256];
    int32_t Xa;        // 1 = XA audio decoding off
    int32_t Sio;       // 1 = serial port interrupt always enabled
    int32_t Mdec;      // 1 = black-and-white movies
    int32_t PsxAuto;   // 1 = NTSC or PAL from the disc
    int32_t PsxType;   // 0 NTSC, 1 PAL
    int32_t QKeys;     // 1 = F12 snapshot key off
    int32_t Cdda;      // 1 = CD audio off
    int32_t Hle;       // 1 while the built-in BIOS is in use
    int32_t Cpu;       // 0 = recompiler, otherwise interpreter
    int32_t PsxOut;    // 1 = console output
    int32_t SpuIrq;    // 1 = SPU interrupt always raised
    int32_t RCntFix;
    int32_t netEnabled;
    int32_t VSyncWA;
};

extern EmuConfig emuConfig;

// Copies text into a settings field, always terminated and cut to fit.
void configSetText(char (&field)[256], const char* text);
