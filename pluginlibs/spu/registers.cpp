/*
 * Routes the guest's register accesses. A write is stored in the register array and, where it must
 * act at once, also passed to the voice, interrupt, reverb or transfer state. A read gives the
 * stored halfword, or the live state where the processor itself moves the value. Key writes only
 * collect pending bits, which the mixer takes at its next tick.
 */
#include "registers.h"

namespace spu {

namespace {

void writeVoice(SpuState& s, uint32_t r, uint16_t value)
{
    // A voice's registers span 16 bytes, so offset 0x34 from REG_FIRST belongs to voice 3.
    Voice& v = s.voices[((r - REG_FIRST) >> 4) % VOICE_COUNT];
    switch (r & 0xF) {
    case VOICE_ENVX:
        v.envelope.level = static_cast<int16_t>(value);
        break;
    case VOICE_LSAX:
        // The register counts in units of 8 bytes; registerRead shifts back by the same 3 bits.
        v.repeatAddress = (static_cast<uint32_t>(value) << 3) & SOUND_RAM_MASK;
        break;
    default:
        break;   // volumes, pitch, start address and ADSR are read by each tick
    }
}

void writeControl(SpuState& s, uint16_t value)
{
    // The interrupt state is updated before the flush, which is handed that state and must see the
    // new arming.
    irqControl(s.irq, value);
    if ((value & CNT_TRANSFER) == TRANSFER_MANUAL) transferFlush(s.transfer, s.ram, s.irq);
}

}  // namespace

void registerWrite(SpuState& s, uint32_t address, uint16_t value)
{
    // Keeps the low 12 bits and drops bit 0, so 0x1F801DAB selects 0xDAA.
    const uint32_t r = address & 0xFFE;
    if (r < REG_FIRST || r > REG_LAST) return;
    // These are reported from live state by registerRead, so a write is dropped before it reaches
    // the array.
    if (r == REG_ENDX0 || r == REG_ENDX1 || r == REG_SPUSTAT || r == REG_MVOLXL || r == REG_MVOLXR) return;
    reg(s, r) = value;
    if (r < REG_VOICES_END) {
        writeVoice(s, r, value);
        return;
    }
    const bool enabled = reg(s, REG_SPUCNT) & CNT_ENABLE;
    switch (r) {
    case REG_KON0:
        // A key on written while the SPU is disabled is lost, not kept until it is enabled. The OR
        // lets several writes between two ticks add up.
        if (enabled) s.pendingKeyOn |= value;
        break;
    case REG_KON1:
        if (enabled) s.pendingKeyOn |= static_cast<uint32_t>(value & 0xFF) << 16;
        // The low byte holds voices 16 to 23: writing 0x0001 sets pending bit 16.
        break;
    case REG_KOFF0:
        s.pendingKeyOff |= value;
        break;
    case REG_KOFF1:
        s.pendingKeyOff |= static_cast<uint32_t>(value & 0xFF) << 16;
        break;
    case REG_ESA:
        reverbSetBase(s.reverb, static_cast<uint32_t>(value) << 3);
        break;
    case REG_IRQA:
        s.irq.address = (static_cast<uint32_t>(value) << 3) & SOUND_RAM_MASK;
        break;
    case REG_TSA:
        transferSetAddress(s.transfer, value);
        break;
    case REG_DATA:
        if ((reg(s, REG_SPUCNT) & CNT_TRANSFER) == TRANSFER_MANUAL) {
            transferWrite(s.transfer, s.ram, s.irq, value);
        } else {
            // Outside manual mode the value waits in the queue; the SPUCNT write that selects
            // manual mode flushes it.
            transferQueue(s.transfer, value);
        }
        break;
    case REG_SPUCNT:
        writeControl(s, value);
        break;
    default:
        break;   // plain storage, read by each tick
    }
}

uint16_t spuStatus(const SpuState& s)
{
    const uint16_t cnt = reg(s, REG_SPUCNT);
    const uint16_t mode = cnt & CNT_TRANSFER;
    uint16_t status = cnt & 0x3F;
    if (s.irq.flag) status |= 0x0040;
    if (cnt & 0x0020) status |= 0x0080;
    if (mode == TRANSFER_DMA_WRITE) status |= 0x0100;
    if (mode == TRANSFER_DMA_READ) status |= 0x0200;
    // The busy bit (0x400) is the transfer clock's (transfer_clock.h).
    if ((reg(s, REG_RAMCTL) & 0x000C) && (s.captureIndex & 0x100)) status |= 0x0800;
    return status;
}

uint16_t registerRead(const SpuState& s, uint32_t address)
{
    const uint32_t r = address & 0xFFE;
    if (r < REG_FIRST || r > REG_LAST) return 0;
    if (r < REG_VOICES_END) {
        const Voice& v = s.voices[((r - REG_FIRST) >> 4) % VOICE_COUNT];
        // Ticks move the level and the repeat address in the voice, not in the register array, so
        // the stored halfword may be stale.
        if ((r & 0xF) == VOICE_ENVX) return static_cast<uint16_t>(v.envelope.level);
        if ((r & 0xF) == VOICE_LSAX) return static_cast<uint16_t>((v.repeatAddress & SOUND_RAM_MASK) >> 3);
        return reg(s, r);
    }
    switch (r) {
    case REG_ENDX0:
        return static_cast<uint16_t>(s.endx);
    case REG_ENDX1:
        return static_cast<uint16_t>((s.endx >> 16) & 0xFF);
    case REG_DATA:
        return 0;
    case REG_SPUSTAT:
        return spuStatus(s);
    case REG_MVOLXL:
        return static_cast<uint16_t>(s.mainLeft.current);
    case REG_MVOLXR:
        return static_cast<uint16_t>(s.mainRight.current);
    default:
        return reg(s, r);
    }
}

}  // namespace spu
