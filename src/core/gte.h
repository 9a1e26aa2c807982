// The geometry transformation engine (coprocessor 2): the six transfers and
// the 22 commands. Every routine works on cpuState and its code field; the
// registers are cpuState.gteData and cpuState.gteControl.
#pragma once

#include <array>
#include <cstdint>

// Data registers (cpuState.gteData).
enum GteDataIndex : uint32_t {
    GTE_VXY0 = 0, GTE_VZ0, GTE_VXY1, GTE_VZ1, GTE_VXY2, GTE_VZ2, GTE_RGB, GTE_OTZ,
    GTE_IR0, GTE_IR1, GTE_IR2, GTE_IR3, GTE_SXY0, GTE_SXY1, GTE_SXY2, GTE_SXYP,
    GTE_SZ0, GTE_SZ1, GTE_SZ2, GTE_SZ3, GTE_RGB0, GTE_RGB1, GTE_RGB2, GTE_RES1,
    GTE_MAC0, GTE_MAC1, GTE_MAC2, GTE_MAC3, GTE_IRGB, GTE_ORGB, GTE_LZCS, GTE_LZCR
};

// Control registers (cpuState.gteControl).
enum GteControlIndex : uint32_t {
    GTE_R11R12 = 0, GTE_R13R21, GTE_R22R23, GTE_R31R32, GTE_R33, GTE_TRX, GTE_TRY, GTE_TRZ,
    GTE_L11L12, GTE_L13L21, GTE_L22L23, GTE_L31L32, GTE_L33, GTE_RBK, GTE_GBK, GTE_BBK,
    GTE_LR1LR2, GTE_LR3LG1, GTE_LG2LG3, GTE_LB1LB2, GTE_LB3, GTE_RFC, GTE_GFC, GTE_BFC,
    GTE_OFX, GTE_OFY, GTE_H, GTE_DQA, GTE_DQB, GTE_ZSF3, GTE_ZSF4, GTE_FLAG
};

// FLAG bits. Lane n (1..3) uses index n - 1 of the lane tables.
constexpr uint32_t GTE_FLAG_SUMMARY = 0x80000000;
constexpr uint32_t GTE_FLAG_SUMMARY_SOURCES = 0x7F87E000;
constexpr uint32_t GTE_FLAG_LANE_NEGATIVE[3] = {1u << 29, 1u << 28, 1u << 27};
constexpr uint32_t GTE_FLAG_LANE_POSITIVE[3] = {1u << 26, 1u << 25, 1u << 24};
constexpr uint32_t GTE_FLAG_LANE_SATURATED[3] = {1u << 24, 1u << 23, 1u << 22};
constexpr uint32_t GTE_FLAG_COLOUR_SATURATED[3] = {1u << 21, 1u << 20, 1u << 19};
constexpr uint32_t GTE_FLAG_DEPTH = 1u << 18;
constexpr uint32_t GTE_FLAG_DIVIDE = 1u << 17;
constexpr uint32_t GTE_FLAG_SCREEN_POSITIVE = 1u << 16;
constexpr uint32_t GTE_FLAG_SCREEN_NEGATIVE = 1u << 15;
constexpr uint32_t GTE_FLAG_SX = 1u << 14;
constexpr uint32_t GTE_FLAG_SY = 1u << 13;
constexpr uint32_t GTE_FLAG_IR0 = 1u << 12;

// Transfers: MFC2, CFC2, MTC2 and CTC2 (COP2 rs 0, 2, 4, 6), LWC2 (opcode
// 0x32) and SWC2 (opcode 0x3A), decoded from cpuState.code.
void gteMFC2();
void gteCFC2();
void gteMTC2();
void gteCTC2();
void gteLWC2();
void gteSWC2();

// How each data register keeps a written word and reads it back: whole, as
// its low half sign- or zero-extended, or by a rule of its own that only
// gteReadData and gteWriteData know (SXYP, IRGB, ORGB, LZCS, LZCR). Code
// generators move the first three kinds inline.
enum class GteDataKind : uint8_t { Word, Signed16, Unsigned16, Special };

inline constexpr std::array<GteDataKind, 32> kGteDataKinds = [] {
    std::array<GteDataKind, 32> t{};
    t.fill(GteDataKind::Word);
    for (uint32_t r : {GTE_VZ0, GTE_VZ1, GTE_VZ2, GTE_IR0, GTE_IR1, GTE_IR2, GTE_IR3}) t[r] = GteDataKind::Signed16;
    for (uint32_t r : {GTE_OTZ, GTE_SZ0, GTE_SZ1, GTE_SZ2, GTE_SZ3}) t[r] = GteDataKind::Unsigned16;
    for (uint32_t r : {GTE_SXYP, GTE_IRGB, GTE_ORGB, GTE_LZCS, GTE_LZCR}) t[r] = GteDataKind::Special;
    return t;
}();

// Register access with the console's read and write rules: the 16-bit data
// registers read back sign-extended (VZ, IR) or zero-extended (OTZ, SZ),
// SXYP reads SXY2, IRGB and ORGB read the colour packed from IR1..IR3, LZCR
// the count of LZCS; SXYP pushes, IRGB expands and LZCS counts on write.
// The 16-bit control registers read back sign-extended, and FLAG keeps bits
// 12-30 with bit 31 the OR of its error bits. reg is taken modulo 32.
uint32_t gteReadData(uint32_t reg);
void gteWriteData(uint32_t reg, uint32_t value);
uint32_t gteReadControl(uint32_t reg);
void gteWriteControl(uint32_t reg, uint32_t value);

// Commands, by function field (bits 5-0 of the command word; bit 25 is not
// looked at). Each clears FLAG first; sf and lm come from cpuState.code.
void gteRTPS();   // 0x01
void gteNCLIP();  // 0x06
void gteOP();     // 0x0C
void gteDPCS();   // 0x10
void gteINTPL();  // 0x11
void gteMVMVA();  // 0x12
void gteNCDS();   // 0x13
void gteCDP();    // 0x14
void gteNCDT();   // 0x16
void gteNCCS();   // 0x1B
void gteCC();     // 0x1C
void gteNCS();    // 0x1E
void gteNCT();    // 0x20
void gteSQR();    // 0x28
void gteDCPL();   // 0x29
void gteDPCT();   // 0x2A
void gteAVSZ3();  // 0x2D
void gteAVSZ4();  // 0x2E
void gteRTPT();   // 0x30
void gteGPF();    // 0x3D
void gteGPL();    // 0x3E
void gteNCCT();   // 0x3F

using GteCommand = void (*)();

// A function field that names no command: nothing happens.
inline void gteNoCommand() {}

// The commands by function field.
inline constexpr std::array<GteCommand, 64> kGteCommands = [] {
    std::array<GteCommand, 64> t{};
    t.fill(gteNoCommand);
    t[0x01] = gteRTPS;
    t[0x06] = gteNCLIP;
    t[0x0C] = gteOP;
    t[0x10] = gteDPCS;
    t[0x11] = gteINTPL;
    t[0x12] = gteMVMVA;
    t[0x13] = gteNCDS;
    t[0x14] = gteCDP;
    t[0x16] = gteNCDT;
    t[0x1B] = gteNCCS;
    t[0x1C] = gteCC;
    t[0x1E] = gteNCS;
    t[0x20] = gteNCT;
    t[0x28] = gteSQR;
    t[0x29] = gteDCPL;
    t[0x2A] = gteDPCT;
    t[0x2D] = gteAVSZ3;
    t[0x2E] = gteAVSZ4;
    t[0x30] = gteRTPT;
    t[0x3D] = gteGPF;
    t[0x3E] = gteGPL;
    t[0x3F] = gteNCCT;
    return t;
}();
