// The whole sound processor in one plain record: registers, voices, reverb,
// CD input, transfers and sound RAM. Save states copy it as it is, so it
// holds only fixed-width values (no pointers), with the same layout on
// 32-bit and 64-bit hosts.
#pragma once

#include <cstdint>
#include <type_traits>

#include "cd_input.h"
#include "irq.h"
#include "noise.h"
#include "reverb.h"
#include "sound_ram.h"
#include "transfer.h"
#include "voice.h"
#include "volume.h"

namespace spu {

// Registers by the low 12 bits of their address.
constexpr uint32_t REG_FIRST = 0xC00;
constexpr uint32_t REG_LAST = 0xDFE;
constexpr uint32_t REG_VOICES_END = 0xD80;
constexpr uint32_t REG_MVOLL = 0xD80, REG_MVOLR = 0xD82, REG_EVOLL = 0xD84, REG_EVOLR = 0xD86;
constexpr uint32_t REG_KON0 = 0xD88, REG_KON1 = 0xD8A, REG_KOFF0 = 0xD8C, REG_KOFF1 = 0xD8E;
constexpr uint32_t REG_PMON0 = 0xD90, REG_PMON1 = 0xD92, REG_NON0 = 0xD94, REG_NON1 = 0xD96;
constexpr uint32_t REG_EON0 = 0xD98, REG_EON1 = 0xD9A, REG_ENDX0 = 0xD9C, REG_ENDX1 = 0xD9E;
constexpr uint32_t REG_ESA = 0xDA2, REG_IRQA = 0xDA4, REG_TSA = 0xDA6, REG_DATA = 0xDA8;
constexpr uint32_t REG_SPUCNT = 0xDAA, REG_RAMCTL = 0xDAC, REG_SPUSTAT = 0xDAE;
constexpr uint32_t REG_AVOLL = 0xDB0, REG_AVOLR = 0xDB2, REG_BVOLL = 0xDB4, REG_BVOLR = 0xDB6;
constexpr uint32_t REG_MVOLXL = 0xDB8, REG_MVOLXR = 0xDBA, REG_REVERB = 0xDC0;

// Voice registers: offsets inside each voice's 16 bytes.
constexpr uint32_t VOICE_VOLL = 0x0, VOICE_VOLR = 0x2, VOICE_PITCH = 0x4, VOICE_SSA = 0x6;
constexpr uint32_t VOICE_ADSR1 = 0x8, VOICE_ADSR2 = 0xA, VOICE_ENVX = 0xC, VOICE_LSAX = 0xE;

// SPUCNT bits.
constexpr uint16_t CNT_ENABLE = 0x8000, CNT_UNMUTE = 0x4000, CNT_REVERB = 0x0080;
constexpr uint16_t CNT_TRANSFER = 0x0030, CNT_CD = 0x0001, CNT_CD_REVERB = 0x0004;
constexpr uint16_t TRANSFER_MANUAL = 0x0010, TRANSFER_DMA_WRITE = 0x0020, TRANSFER_DMA_READ = 0x0030;

constexpr uint32_t CAPTURE_SAMPLES = 0x200;
constexpr uint32_t CAPTURE_BYTES = 2 * CAPTURE_SAMPLES;   // each of the four buffers
constexpr uint32_t VOICE_MASK = (1u << VOICE_COUNT) - 1;

struct SpuState {
    uint16_t regs[(REG_LAST - REG_FIRST) / 2 + 1];   // the last value written to each register
    Voice voices[VOICE_COUNT];
    uint32_t pendingKeyOn;    // key-on bits written since the last tick
    uint32_t pendingKeyOff;
    uint32_t endx;
    VolumeState mainLeft;
    VolumeState mainRight;
    Noise noise;
    ReverbState reverb;
    IrqState irq;
    Transfer transfer;
    uint32_t captureIndex;    // next capture sample, 0..0x1FF
    uint32_t cycleRemainder;  // SPUasync units not yet making a tick
    CdInput cd;
    SoundRam ram;
};
static_assert(std::is_trivially_copyable_v<SpuState>);
static_assert(sizeof(SpuState) == 0xA0F9C, "the state record is a save-state format");

inline uint16_t& reg(SpuState& s, uint32_t shortAddress) { return s.regs[((shortAddress - REG_FIRST) >> 1) & 0xFF]; }
inline uint16_t reg(const SpuState& s, uint32_t shortAddress)
{
    return s.regs[((shortAddress - REG_FIRST) >> 1) & 0xFF];
}
inline uint16_t voiceReg(const SpuState& s, uint32_t voice, uint32_t offset)
{
    return reg(s, REG_FIRST + voice * 16 + offset);
}
// A pair of mask registers as one 24-bit voice mask.
inline uint32_t voiceMask(const SpuState& s, uint32_t low)
{
    return (reg(s, low) | static_cast<uint32_t>(reg(s, low + 2)) << 16) & VOICE_MASK;
}

}  // namespace spu
