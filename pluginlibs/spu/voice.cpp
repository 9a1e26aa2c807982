/*
 * Plays a voice block by block: key on marks a block as due, the fetch decodes it behind three
 * carried-over samples, and the end of a block picks the next address. needBlock only records the
 * need, so the fetch must run before sampling goes on.
 */
#include "voice.h"

#include "tables.h"

namespace spu {

void voiceKeyOn(Voice& voice, uint16_t startAddress)
{
    voice.blockAddress = (static_cast<uint32_t>(startAddress) << 3) & SOUND_RAM_MASK & ~0xFu;
    voice.counter = 0;
    for (int16_t& s : voice.samples) s = 0;
    voice.history = {};
    voice.flags = 0;
    voice.needBlock = 1;
    envelopeKeyOn(voice.envelope);
}

void voiceFetchBlock(Voice& voice, const SoundRam& ram, IrqState& irq)
{
    voice.needBlock = 0;
    const uint32_t address = voice.blockAddress & SOUND_RAM_MASK & ~0xFu;
    uint8_t block[ADPCM_BLOCK_BYTES];
    ramReadBlock(ram, address, block);
    irqTouchBlock(irq, address);
    voice.flags = block[1];
    if (voice.flags & ADPCM_LOOP_START) voice.repeatAddress = address;
    // Indices 28 to 30 move to 0 to 2 before decoding overwrites them, so interpolation runs on
    // across the block boundary.
    voice.samples[0] = voice.samples[ADPCM_BLOCK_SAMPLES];
    voice.samples[1] = voice.samples[ADPCM_BLOCK_SAMPLES + 1];
    voice.samples[2] = voice.samples[ADPCM_BLOCK_SAMPLES + 2];
    adpcmDecodeBlock(block, voice.history, voice.samples + 3);
}

int32_t voiceSample(const Voice& voice)
{
    uint32_t position = voice.counter >> 12;
    if (position >= ADPCM_BLOCK_SAMPLES) position = ADPCM_BLOCK_SAMPLES - 1;
    // Counter 0x1800 gives position 1 and i 0x80, so the weights are entries 0x7F, 0x17F, 0x180
    // and 0x80.
    const uint32_t i = (voice.counter >> 4) & 0xFF;
    const int16_t* s = voice.samples + position;   // s[3] is the newest
    const auto& g = INTERPOLATION_TABLE;
    return ((g[0x0FF - i] * s[0]) >> 15) + ((g[0x1FF - i] * s[1]) >> 15) + ((g[0x100 + i] * s[2]) >> 15) +
           ((g[0x000 + i] * s[3]) >> 15);
}

bool voiceEndBlock(Voice& voice)
{
    // The overshoot carries into the next block: 0x1C200 leaves 0x200.
    voice.counter -= PITCH_BLOCK;
    if (voice.counter >= PITCH_BLOCK) voice.counter = 0;
    voice.needBlock = 1;
    if (!(voice.flags & ADPCM_LOOP_END)) {
        voice.blockAddress = (voice.blockAddress + ADPCM_BLOCK_BYTES) & SOUND_RAM_MASK;
        return false;
    }
    // The jump reads LSAX now, so a write during the block redirects it.
    voice.blockAddress = voice.repeatAddress & SOUND_RAM_MASK & ~0xFu;
    if (!(voice.flags & ADPCM_LOOP_REPEAT)) envelopeSilence(voice.envelope);
    return true;
}

}  // namespace spu
