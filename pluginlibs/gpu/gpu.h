// The GPU as the console sees it: the GP0 and GP1 ports, GPUREAD and
// GPUSTAT, block and linked-list DMA, and the interlace field that the
// vertical blank advances. Given the host's cycle counter, its work takes
// the console's time: GPUSTAT shows it busy meanwhile, and linked lists are
// drawn a slice at a time as that time passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display_state.h"
#include "gp0.h"
#include "vram.h"

namespace kivo::gpu {

// Guest RAM as GPUdmaChain sees it.
constexpr uint32_t RAM_SIZE = 2 * 1024 * 1024;

class Gpu {
public:
    Gpu() : gp0_(vram_), visited_(RAM_SIZE / 4) {}

    // Power-on: VRAM cleared, GP1(00h), GP1(09h) and GPUREAD to 0.
    void powerOn();

    void writeData(uint32_t word)
    {
        gp0_.write(word);
        charge();
    }
    void writeStatus(uint32_t word);
    uint32_t readData();
    // GPUSTAT as the guest reads it (bit 31 moves on with every read).
    uint32_t readStatus();
    // GPUSTAT without moving bit 31.
    uint32_t status() const;
    void writeDataBlock(const uint32_t* words, size_t count);
    void readDataBlock(uint32_t* words, size_t count);
    // Walks a linked list in the 2 MB of guest RAM starting at address.
    // Every node address is masked into RAM; a node reached a second
    // time means the list loops, and the walk ends there. With a clock,
    // only a slice of the list is drawn here, the rest by dmaProgress.
    void dmaChain(const uint32_t* ram, uint32_t address);
    // Draws the next slice of a list left part-way; the cycles until the
    // DMA in progress is complete (0: complete now).
    uint32_t dmaProgress();
    // Draws the rest of a list left part-way at once (before a state is saved).
    void finishDma();
    // The host's cycle counter (null: the work takes no time).
    void setClock(const uint32_t* cycle);
    // The vertical blank: the next interlace field.
    void vblank();

    const Vram& vram() const { return vram_; }
    Vram& vram() { return vram_; }
    const DisplayState& display() const { return display_; }
    const DrawState& drawState() const { return gp0_.drawState(); }

    // Save states.
    struct Latches {
        uint32_t readLatch = 0;
        uint32_t vramSizeBit = 0;   // GP1(09h), which GP1(00h) keeps
        bool field = false;         // interlace field flag
        bool oddLine = false;       // bit 31 outside 480-line mode
    };
    const Gp0& gp0() const { return gp0_; }
    Gp0& gp0() { return gp0_; }
    const Latches& latches() const { return latches_; }
    void restore(const DisplayState& display, const Latches& latches);

private:
    void reset();
    void information(uint32_t index);
    uint32_t now() const { return clock_ ? *clock_ : 0; }
    void idleNow() { busyLength_ = 0; }
    // Cycles of work still ahead of the GPU.
    uint32_t busyCycles() const;
    // Adds the work of the words just taken to the GPU's time.
    void charge();
    void walkChain(bool slice);

    Vram vram_;
    Gp0 gp0_;
    DisplayState display_;
    Latches latches_;
    std::vector<uint32_t> visited_;   // per RAM word: walk that last reached it
    uint32_t walk_ = 0;
    const uint32_t* clock_ = nullptr;
    // Busy from a start cycle for a length, compared by unsigned distance, so
    // that a counter set back (a reset, a loaded state) ends the work.
    uint32_t busyStart_ = 0, busyLength_ = 0;
    const uint32_t* chainRam_ = nullptr;  // a list being walked, and its next node
    uint32_t chainNode_ = 0;
};

}  // namespace kivo::gpu
