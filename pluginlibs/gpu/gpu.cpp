#include "gpu.h"

#include <algorithm>
#include <cstring>

#include "timing.h"

namespace kivo::gpu {

void Gpu::powerOn()
{
    vram_.clear();
    latches_ = {};
    gp0_.allowTextureDisable(false);
    reset();
    std::fill(visited_.begin(), visited_.end(), 0);
    walk_ = 0;
    chainRam_ = nullptr;
    idleNow();
}

void Gpu::setClock(const uint32_t* cycle)
{
    clock_ = cycle;
    idleNow();
}

uint32_t Gpu::busyCycles() const
{
    const uint32_t spent = now() - busyStart_;
    return spent < busyLength_ ? busyLength_ - spent : 0;
}

void Gpu::charge()
{
    const uint64_t clocks = gp0_.takeClocks();
    if (clocks == 0 || !clock_) return;
    if (busyCycles() == 0) {
        busyStart_ = now();
        busyLength_ = 0;
    }
    // Kept far below the counter's wrap, however much work arrives at once.
    constexpr uint64_t LONGEST = 1u << 30;
    busyLength_ = static_cast<uint32_t>(std::min<uint64_t>(LONGEST, busyLength_ + gpuClocksToCycles(clocks)));
}

void Gpu::reset()
{
    gp0_.reset();
    const uint32_t vramSizeBit = latches_.vramSizeBit;
    display_ = {};
    latches_.vramSizeBit = vramSizeBit;
}

void Gpu::writeStatus(uint32_t word)
{
    const uint32_t param = word & 0xFFFFFF;
    switch ((word >> 24) & 0x3F) {
    case 0x00:
        reset();
        idleNow();
        break;
    case 0x01:
        // The FIFO is cleared: what was queued is not drawn.
        gp0_.abandon();
        idleNow();
        break;
    case 0x02: gp0_.acknowledgeInterrupt(); break;
    case 0x03: display_.disabled = param & 1; break;
    case 0x04: display_.dmaDirection = param & 3; break;
    case 0x05: display_.start = param & 0x7FFFF; break;
    case 0x06: display_.horizontalRange = param; break;
    case 0x07: display_.verticalRange = param & 0xFFFFF; break;
    case 0x08: display_.mode = param & 0xFF; break;
    case 0x09:
        latches_.vramSizeBit = param & 1;
        gp0_.allowTextureDisable(latches_.vramSizeBit);
        break;
    case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: case 0x16: case 0x17:
    case 0x18: case 0x19: case 0x1A: case 0x1B: case 0x1C: case 0x1D: case 0x1E: case 0x1F:
        information(param & 0xF);
        break;
    default: break;
    }
}

void Gpu::information(uint32_t index)
{
    const DrawState& d = gp0_.drawState();
    switch (index) {
    case 0x2: latches_.readLatch = d.textureWindow; break;
    case 0x3: latches_.readLatch = d.areaTopLeft; break;
    case 0x4: latches_.readLatch = d.areaBottomRight; break;
    case 0x5: latches_.readLatch = d.offset; break;
    case 0x7: latches_.readLatch = 2; break;   // GPU version: the later revision
    case 0x8: latches_.readLatch = 0; break;
    default: break;                            // the latch keeps its value
    }
}

uint32_t Gpu::readData()
{
    if (gp0_.downloading()) latches_.readLatch = gp0_.readDownload();
    return latches_.readLatch;
}

uint32_t Gpu::readStatus()
{
    if (!display_.lines480()) latches_.oddLine = !latches_.oddLine;
    return status();
}

uint32_t Gpu::status() const
{
    const DrawState& d = gp0_.drawState();
    const DisplayState& s = display_;
    uint32_t status = d.drawMode & 0x7FF;
    status |= d.maskBits << 11;
    status |= (s.interlace() ? !latches_.field : 1u) << 13;
    status |= ((s.mode >> 7) & 1) << 14;
    status |= ((d.drawMode >> 11) & 1) << 15;
    status |= ((s.mode >> 6) & 1) << 16;
    status |= (s.mode & 3) << 17;
    status |= ((s.mode >> 2) & 1) << 19;
    status |= ((s.mode >> 3) & 1) << 20;
    status |= ((s.mode >> 4) & 1) << 21;
    status |= ((s.mode >> 5) & 1) << 22;
    status |= uint32_t{s.disabled} << 23;
    status |= uint32_t{gp0_.interruptRequested()} << 24;
    // While drawing, the command FIFO fills and neither a command nor a
    // block is taken; a half-received command or image waits for its words.
    const bool busy = busyCycles() > 0;
    const uint32_t readyCommand = !busy && gp0_.idle();
    const uint32_t readySend = gp0_.downloading();
    const uint32_t readyBlock = !busy;
    const uint32_t request[4] = {0, 1, readyBlock, readySend};
    status |= request[s.dmaDirection] << 25;
    status |= readyCommand << 26;
    status |= readySend << 27;
    status |= readyBlock << 28;
    status |= s.dmaDirection << 29;
    // Bit 31: the field shown in 480-line mode; elsewhere it stands in for
    // the per-scanline toggle, so that loops waiting for it to change end.
    status |= uint32_t{s.lines480() ? latches_.field : latches_.oddLine} << 31;
    return status;
}

void Gpu::writeDataBlock(const uint32_t* words, size_t count)
{
    gp0_.writeBlock(words, count);
    charge();
}

void Gpu::readDataBlock(uint32_t* words, size_t count)
{
    for (size_t i = 0; i < count; ++i) words[i] = readData();
}

void Gpu::finishDma()
{
    if (chainRam_) walkChain(false);
}

void Gpu::dmaChain(const uint32_t* ram, uint32_t address)
{
    if (++walk_ == 0) {
        std::fill(visited_.begin(), visited_.end(), 0);
        walk_ = 1;
    }
    chainRam_ = ram;
    chainNode_ = address & (RAM_SIZE - 4);
    walkChain(clock_ != nullptr);
}

uint32_t Gpu::dmaProgress()
{
    if (chainRam_) walkChain(clock_ != nullptr);
    // A list left part-way goes on once the GPU has room again.
    return chainRam_ ? std::max(busyCycles(), 1u) : busyCycles();
}

// Nodes until the list ends or, in slices, a slice of work is queued.
void Gpu::walkChain(bool slice)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(chainRam_);
    auto load = [bytes](uint32_t at) {
        uint32_t word;
        std::memcpy(&word, bytes + (at & (RAM_SIZE - 4)), sizeof word);
        return word;
    };
    uint32_t node = chainNode_;
    // The host's clock stands still during the walk, so only work charged
    // can fill the slice; empty nodes (most of an ordering table) charge none.
    bool full = slice && busyCycles() > LIST_SLICE_CYCLES;
    for (;;) {
        if (full) {
            chainNode_ = node;
            return;
        }
        uint32_t& mark = visited_[node / 4];
        if (mark == walk_) break;   // reached before: the list loops
        mark = walk_;
        const uint32_t header = load(node);
        const uint32_t count = header >> 24;
        if (count > 0) {
            if (node + 4 * count < RAM_SIZE) {
                gp0_.writeBlock(chainRam_ + node / 4 + 1, count);
            } else {
                for (uint32_t i = 1; i <= count; ++i) gp0_.write(load(node + 4 * i));
            }
            charge();
            full = slice && busyCycles() > LIST_SLICE_CYCLES;
        }
        const uint32_t next = header & 0xFFFFFF;
        if (next & 0x800000) break;   // 0xFFFFFF, or any other address outside RAM
        node = next & (RAM_SIZE - 4);
    }
    chainRam_ = nullptr;
}

void Gpu::vblank()
{
    if (display_.interlace()) latches_.field = !latches_.field;
}

void Gpu::restore(const DisplayState& display, const Latches& latches)
{
    display_.start = display.start & 0x7FFFF;
    display_.horizontalRange = display.horizontalRange & 0xFFFFFF;
    display_.verticalRange = display.verticalRange & 0xFFFFF;
    display_.mode = display.mode & 0xFF;
    display_.disabled = display.disabled;
    display_.dmaDirection = display.dmaDirection & 3;
    latches_ = latches;
    latches_.vramSizeBit &= 1;
    gp0_.allowTextureDisable(latches_.vramSizeBit);
    chainRam_ = nullptr;
    idleNow();
}

}  // namespace kivo::gpu
