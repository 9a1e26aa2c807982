// How long sound RAM transfers keep the SPU busy: the console moves a
// halfword in about two CPU cycles (DMA channel 4 takes 0x420 cycles per
// 0x100 words), with SPUSTAT's busy bit set meanwhile; the channel
// completes once that time has passed. Without the host's cycle counter
// transfers take no time.
#pragma once

#include <cstdint>

namespace spu {

constexpr uint32_t TRANSFER_CYCLES_PER_HALFWORD = 2;
constexpr uint16_t STAT_TRANSFER_BUSY = 0x0400;

// Busy from a start cycle for a length, compared by unsigned distance, so
// that a counter set back (a reset, a loaded state) ends the transfer.
class TransferClock {
public:
    void setClock(const uint32_t* cycle)
    {
        clock_ = cycle;
        length_ = 0;
    }
    // A transfer of this many halfwords starts now, or after the one in progress.
    void charge(uint32_t halfwords)
    {
        if (!clock_ || halfwords == 0) return;
        if (!busy()) {
            start_ = *clock_;
            length_ = 0;
        }
        length_ += halfwords * TRANSFER_CYCLES_PER_HALFWORD;
    }
    bool busy() const { return clock_ && *clock_ - start_ < length_; }

private:
    const uint32_t* clock_ = nullptr;
    uint32_t start_ = 0, length_ = 0;
};

}  // namespace spu
