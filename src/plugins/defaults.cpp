/*
 * Provides fallbacks for optional plugin exports, built from the entries a library does have. They
 * call through gpuLib and spuLib, so a library's own export is used wherever it exists. The GPU
 * save state moves VRAM through the data port. The SPU fallbacks emulate the register file over
 * the older per-voice exports and share the register image, the transfer address and three
 * register copies, which pluginsResetSpuEmulation clears for each newly bound library.
 */
#include "plugins/defaults.h"

#include <cstdio>
#include <cstring>

#include "bus/memory.h"
#include "platform/messages.h"
#include "plugins/plugins.h"

// One halfword per register from offset 0xC00 up to 0xDFE: 0x200 / 2 = 256 entries.
uint16_t spuRegisterImage[256];
// A byte address in sound RAM, always even: it is set in steps of 8 and advances by 2.
uint32_t spuTransferAddress = 0;

namespace {

// ---------------------------------------------------------------------------
// GPU

constexpr uint32_t kVramWords = 0x40000;

// Sets the GPU up for a transfer of the whole VRAM through the data port:
// command 0xC0 reads it out, 0xA0 writes it in.
void selectWholeVram(uint32_t command)
{
    gpuLib.GPUwriteStatus(0x04000003);
    gpuLib.GPUwriteStatus(0x01000000);
    gpuLib.GPUwriteData(command);
    gpuLib.GPUwriteData(0);
    // Height 0x200 and width 0x400 in 16-bit pixels: 512 * 1024 / 2 = 0x40000 words, which is
    // kVramWords.
    gpuLib.GPUwriteData(0x02000400);
}

// Takes the direction from bits 29-30 of a status word read before selectWholeVram, which
// overwrites it.
void restoreDmaDirection(uint32_t status) { gpuLib.GPUwriteStatus(((status >> 29) & 3) | 0x04000000); }

// Rebuilds the display and drawing modes of a saved status word.
void restoreModes(uint32_t b)
{
    gpuLib.GPUwriteStatus(0);
    gpuLib.GPUwriteData(0x01000000);
    gpuLib.GPUwriteStatus(0x01000000);
    gpuLib.GPUwriteStatus(((b >> 24) & 1) | 0x03000000);
    gpuLib.GPUwriteStatus(((b >> 29) & 3) | 0x04000000);
    // Status bits 17-22 move to bits 0-5 and bit 16 to bit 6: b = 0x00030000 gives 0x01 | 0x40 =
    // 0x41.
    gpuLib.GPUwriteStatus(((b >> 17) & 0x3F) | ((b >> 10) & 0x40) | 0x08000000);
    gpuLib.GPUwriteData((b & 0x7FF) | 0xE1000000);
    gpuLib.GPUwriteData(((b >> 11) & 3) | 0xE6000000);
}

uint32_t* vramWords(GpuFreeze* record) { return reinterpret_cast<uint32_t*>(record->vram); }

// ---------------------------------------------------------------------------
// SPU register emulation

constexpr uint32_t kSpuRamMask = 0x7FFFF;
constexpr uint32_t kSpuBase = 0x1F801C00;
constexpr uint32_t kSpuEnd = 0x1F801E00;
constexpr uint32_t kTransferAddress = 0x1F801DA6;
constexpr uint32_t kTransferData = 0x1F801DA8;
constexpr uint32_t kRecordRegisters = 16;
// The registers fill 0x200 bytes from offset 16, and 16 + 512 = 528.
constexpr uint32_t kRecordSoundRam = 528;
constexpr uint32_t kSoundRamHalfwords = 0x40000;

// Reads of these three registers are answered from here, not from the image; statusCopy keeps just
// the top five bits written.
uint16_t irqAddressCopy = 0;
uint16_t controlCopy = 0;
uint16_t statusCopy = 0;

// Sound RAM is 512 KB: the transfer address wraps at its end.
void advanceTransfer()
{
    spuTransferAddress += 2;
    // After the last halfword, 0x7FFFE + 2 = 0x80000 exceeds the mask and becomes 0.
    if (spuTransferAddress > kSpuRamMask) spuTransferAddress = 0;
}

// Index into spuRegisterImage of a register offset 0xC00-0xDFF, or -1.
int imageIndex(uint32_t r) { return r >= 0xC00 && r < 0xE00 ? int((r - 0xC00) / 2) : -1; }

void writeVoiceRegister(uint32_t r, uint16_t value)
{
    // Each voice has 16 bytes of registers: r = 0xC24 gives 0xC2 - 0xC0 = voice 2, and the low
    // digit 4 selects its pitch. Offsets up to 0xD7F give voices 0 to 23.
    const uint8_t voice = uint8_t((r >> 4) - 0xC0);
    switch (r & 0xF) {
    case 0: spuLib.SPUsetVolumeL(voice, int16_t(value)); break;
    case 2: spuLib.SPUsetVolumeR(voice, int16_t(value)); break;
    case 4: spuLib.SPUsetPitch(voice, value); break;
    case 6: spuLib.SPUsetAddr(voice, value); break;
    default: break;
    }
}

uint16_t* soundRamOf(SpuFreeze* record)
{
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(record) + kRecordSoundRam);
}

uint8_t* registerSlot(SpuFreeze* record, uint32_t address)
{
    return reinterpret_cast<uint8_t*>(record) + kRecordRegisters + (address - kSpuBase);
}

// The transfer address is parked at 0 while the sound RAM moves, so the
// whole of it goes through the transfer port from its start.
template <typename Move>
void moveSoundRam(Move move)
{
    const uint16_t saved = spuLib.SPUreadRegister(kTransferAddress);
    spuLib.SPUwriteRegister(kTransferAddress, 0);
    move();
    spuLib.SPUwriteRegister(kTransferAddress, saved);
}

void fillSpuHeader(SpuFreeze* record)
{
    std::memset(record, 0, sizeof(SpuFreeze));
    std::memcpy(record->name, "Kivo", 4);
    record->version = 1;
    record->size = SPU_DEFAULT_FREEZE_SIZE;
}

}  // namespace

// ---------------------------------------------------------------------------
// GPU

void PLUGIN_CALL pluginsDefaultGPUreadDataMem(uint32_t* words, int32_t count)
{
    // A count of zero or less moves nothing.
    for (int32_t i = 0; i < count; i++) words[i] = gpuLib.GPUreadData();
}

void PLUGIN_CALL pluginsDefaultGPUwriteDataMem(uint32_t* words, int32_t count)
{
    for (int32_t i = 0; i < count; i++) gpuLib.GPUwriteData(words[i]);
}

void PLUGIN_CALL pluginsDefaultGPUdisplayText(const char* text) { consolePrintf("%s\n", text); }

PluginLong PLUGIN_CALL pluginsDefaultGPUfreeze(uint32_t type, GpuFreeze* record)
{
    switch (type) {
    case GPU_FREEZE_SAVE: {
        record->version = 1;
        const uint32_t s = gpuLib.GPUreadStatus();
        selectWholeVram(0xC0000000);
        gpuLib.GPUreadDataMem(vramWords(record), kVramWords);
        restoreDmaDirection(s);
        // Read again after the direction is back, so the record does not hold the direction used
        // for the transfer.
        record->status = gpuLib.GPUreadStatus();
        return 1;
    }
    case GPU_FREEZE_LOAD: {
        record->version = 1;
        const uint32_t s = gpuLib.GPUreadStatus();
        selectWholeVram(0xA0000000);
        gpuLib.GPUwriteDataMem(vramWords(record), kVramWords);
        restoreDmaDirection(s);
        // Comes last, so the modes and DMA direction of the record win over those in force before
        // the load.
        restoreModes(record->status);
        return 1;
    }
    case GPU_FREEZE_SLOT: {
        uint32_t slot;
        // For this type the pointer leads to a slot number, not to a full record.
        std::memcpy(&slot, record, sizeof slot);
        char text[64];
        std::snprintf(text, sizeof text, "*KIVO*: Selected State %ld", long(slot));
        gpuLib.GPUdisplayText(text);
        return 1;
    }
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// CD-ROM

PluginLong PLUGIN_CALL pluginsDefaultCDRgetStatus(CdrStatus* status)
{
    status->status = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// SPU

void pluginsResetSpuEmulation()
{
    std::memset(spuRegisterImage, 0, sizeof spuRegisterImage);
    spuTransferAddress = 0;
    irqAddressCopy = controlCopy = statusCopy = 0;
}

void PLUGIN_CALL pluginsDefaultSPUwriteRegister(uint32_t address, uint16_t value)
{
    const uint32_t r = address & 0xFFF;
    // The image takes every write in range, so registers without a copy of their own read back the
    // last value written.
    if (int i = imageIndex(r); i >= 0) spuRegisterImage[i] = value;
    if (r >= 0xC00 && r < 0xD80) {
        writeVoiceRegister(r, value);
        return;
    }
    switch (r) {
    case 0xD88: spuLib.SPUstartChannels1(value); break;
    case 0xD8A: spuLib.SPUstartChannels2(value); break;
    case 0xD8C: spuLib.SPUstopChannels1(value); break;
    case 0xD8E: spuLib.SPUstopChannels2(value); break;
    case 0xDA4: irqAddressCopy = value; break;
    // The register counts in units of 8 bytes: 0x0200 means byte 0x1000 and reads back as 0x0200.
    // The largest value, 0xFFFF * 8 = 0x7FFF8, still lies inside sound RAM.
    case 0xDA6: spuTransferAddress = uint32_t(value) * 8; break;
    case 0xDA8:
        spuLib.SPUputOne(spuTransferAddress, value);
        advanceTransfer();
        break;
    case 0xDAA: controlCopy = value; break;
    case 0xDAE: statusCopy = value & 0xF800; break;
    default: break;
    }
}

uint16_t PLUGIN_CALL pluginsDefaultSPUreadRegister(uint32_t address)
{
    const uint32_t r = address & 0xFFF;
    switch (r) {
    case 0xDA4: return irqAddressCopy;
    case 0xDA6: return uint16_t(spuTransferAddress / 8);
    case 0xDA8:
        advanceTransfer();
        return spuLib.SPUgetOne(spuTransferAddress);
    case 0xDAA: return controlCopy;
    case 0xDAE: return statusCopy;
    default: break;
    }
    const int i = imageIndex(r);
    return i >= 0 ? spuRegisterImage[i] : 0;
}

void PLUGIN_CALL pluginsDefaultSPUwriteDMA(uint16_t value)
{
    spuLib.SPUputOne(spuTransferAddress, value);
    advanceTransfer();
}

uint16_t PLUGIN_CALL pluginsDefaultSPUreadDMA()
{
    // Read before advancing, so that the first halfword comes from the address that was set.
    const uint16_t v = spuLib.SPUgetOne(spuTransferAddress);
    advanceTransfer();
    return v;
}

void PLUGIN_CALL pluginsDefaultSPUwriteDMAMem(uint16_t* halfwords, int32_t count)
{
    for (int32_t i = 0; i < count; i++) spuLib.SPUwriteDMA(halfwords[i]);
}

void PLUGIN_CALL pluginsDefaultSPUreadDMAMem(uint16_t* halfwords, int32_t count)
{
    for (int32_t i = 0; i < count; i++) halfwords[i] = spuLib.SPUreadDMA();
}

// The record: header, the registers at 16, the sound RAM at 528. The
// transfer data register is not kept (reading it would move the address).
PluginLong PLUGIN_CALL pluginsDefaultSPUfreeze(uint32_t type, SpuFreeze* record)
{
    switch (type) {
    case SPU_FREEZE_HEADER: fillSpuHeader(record); return 1;
    case SPU_FREEZE_SAVE:
        fillSpuHeader(record);
        // Goes before the registers: moveSoundRam has put the transfer address back by the time
        // the loop records it.
        moveSoundRam([&] { spuLib.SPUreadDMAMem(soundRamOf(record), kSoundRamHalfwords); });
        for (uint32_t a = kSpuBase; a < kSpuEnd; a += 2)
            memStore16(registerSlot(record, a), a == kTransferData ? 0 : spuLib.SPUreadRegister(a));
        return 1;
    case SPU_FREEZE_LOAD:
        // A record from elsewhere that is too small to hold ours is refused.
        if (record->size < kRecordSoundRam + 2 * kSoundRamHalfwords) return 0;
        moveSoundRam([&] { spuLib.SPUwriteDMAMem(soundRamOf(record), kSoundRamHalfwords); });
        // The transfer address is among these registers, so it ends at the recorded value. Writing
        // the data register would store a halfword in sound RAM and move the address.
        for (uint32_t a = kSpuBase; a < kSpuEnd; a += 2)
            if (a != kTransferData) spuLib.SPUwriteRegister(a, memLoad16(registerSlot(record, a)));
        return 1;
    default: return 0;
    }
}
