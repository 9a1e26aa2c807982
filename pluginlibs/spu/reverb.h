// The reverb unit: a 22050 Hz engine working in its sound RAM area, with the
// half-band filters that bring its input down from and its output back up
// to 44100 Hz.
#pragma once

#include <cstdint>

#include "irq.h"
#include "sound_ram.h"

namespace spu {

// The reverb configuration registers 0x1DC0..0x1DFE, in register order.
enum ReverbRegister : uint32_t {
    R_DAPF1, R_DAPF2, R_VIIR, R_VCOMB1, R_VCOMB2, R_VCOMB3, R_VCOMB4, R_VWALL,
    R_VAPF1, R_VAPF2, R_MLSAME, R_MRSAME, R_MLCOMB1, R_MRCOMB1, R_MLCOMB2, R_MRCOMB2,
    R_DLSAME, R_DRSAME, R_MLDIFF, R_MRDIFF, R_MLCOMB3, R_MRCOMB3, R_MLCOMB4, R_MRCOMB4,
    R_DLDIFF, R_DRDIFF, R_MLAPF1, R_MRAPF1, R_MLAPF2, R_MRAPF2, R_VLIN, R_VRIN,
    REVERB_REGISTER_COUNT
};

constexpr uint32_t REVERB_HISTORY = 64;   // ring length of the filters (39 taps)

struct ReverbState {
    uint32_t current;   // the engine's position, a byte address in the work area
    uint32_t ticks;     // even: left step, odd: right step
    uint32_t inPos;     // ring position of the newest filter samples
    int16_t inLeft[REVERB_HISTORY], inRight[REVERB_HISTORY];     // 44100 Hz reverb input
    int16_t outLeft[REVERB_HISTORY], outRight[REVERB_HISTORY];   // engine output, zero-stuffed
};

// What one tick of the engine sees of the registers.
struct ReverbParams {
    const uint16_t* regs;   // REVERB_REGISTER_COUNT values
    uint32_t base;          // ESA * 8
    bool writes;            // SPUCNT bit 7
    int16_t volumeLeft;     // EVOLL
    int16_t volumeRight;    // EVOLR
};

// A write of ESA: the position restarts at the new base.
void reverbSetBase(ReverbState& reverb, uint32_t base);

// One 44100 Hz tick: takes the reverb-send sums and gives the wet output,
// already scaled by the output volumes.
void reverbTick(ReverbState& reverb, SoundRam& ram, IrqState& irq, const ReverbParams& params,
                int32_t inLeft, int32_t inRight, int32_t& wetLeft, int32_t& wetRight);

// `ticks` ticks of silent input at once, when they are sure to be silent
// throughout: no input left in the filters where it is let in, no output
// left where it is heard, zeros in every halfword the steps reach, and no
// interrupt waiting in the area. Each step then writes zeros over zeros and gives
// zero, and only the position, the phase and the filter rings move on.
// Returns false, changing nothing, when that cannot be told.
bool reverbSilentRun(ReverbState& reverb, const SoundRam& ram, const IrqState& irq, const ReverbParams& params,
                     uint32_t ticks);

}  // namespace spu
