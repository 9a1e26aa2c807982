// Loads and stores. A constant address in the BIOS is folded, in RAM or the
// scratchpad read directly, at one of a few device registers read or
// written directly or through the library's entry; everything else finds
// its page at run time, inline for memory and through the bus routines for
// the rest. Stores into RAM always look their page up in the write table,
// which drops RAM while the cache is isolated, and discard compiled code
// they overwrite.
#include <array>

#include "bus/memory.h"
#include "bus/timers.h"
#include "plugins/plugins.h"
#include "recompiler/ia32_gen.h"

namespace {

// The bus routines as generated code calls them; a narrow store puts the
// whole register on the bus, as the CPU does.
uint32_t busRead(uint32_t bytes)
{
    return bytes == 1 ? ia32Routine(&memRead8) : bytes == 2 ? ia32Routine(&memRead16) : ia32Routine(&memRead32);
}

uint32_t busWrite(uint32_t bytes)
{
    return bytes == 1 ? ia32Routine(&memStoreByte) : bytes == 2 ? ia32Routine(&memStoreHalf) : ia32Routine(&memWrite32);
}

// Host bytes of a constant address the fast path reads from RAM or the
// BIOS image, or null.
const uint8_t* fastBytes(uint32_t a, uint32_t bytes) { return memFastPointer(readPageTable, a, bytes); }

bool inBios(const uint8_t* p) { return p >= biosRom && p < biosRom + BIOS_ROM_SIZE; }
bool inRam(const uint8_t* p) { return p >= ram && p < ram + RAM_SIZE; }

constexpr uint32_t SCRATCH_START = 0x1F800000, SCRATCH_END = 0x1F801000;

// Host address of the scratchpad bytes of a, or 0 when not wholly inside.
uint32_t scratchAddress(uint32_t a, uint32_t bytes)
{
    if (a < SCRATCH_START || a > SCRATCH_END - bytes) return 0;
    return ia32Addr(IoBlock + (a & 0xFFF));
}

// Host address of a constant load's bytes read directly: RAM or scratchpad.
uint32_t directLoadAddress(uint32_t a, uint32_t bytes)
{
    const uint8_t* p = fastBytes(a, bytes);
    if (p && inRam(p)) return ia32Addr(p);
    return scratchAddress(a, bytes);
}

// The device registers a constant address reaches without the bus.
constexpr uint32_t IRQ_STATUS = 0x1F801070, IRQ_MASK = 0x1F801074, DMA_FIRST = 0x1F801080, DMA_CONTROL = 0x1F8010F0,
                   GPU_DATA = 0x1F801810, GPU_STATUS = 0x1F801814, SPU_FIRST = 0x1F801C00,
                   SPU_LAST = 0x1F801DFF;

// Offset of a register within its DMA channel (0 address, 4 block, 8
// control), or -1.
int dmaOffset(uint32_t a)
{
    if (a < DMA_FIRST || a >= DMA_FIRST + 0x70 || (a & 3) != 0) return -1;
    return int(a & 0xF);
}

// Registers that read as the plain word the I/O block holds. The address
// registers' reads are masked, the interrupt control's computed: the bus.
bool plainLoadRegister(uint32_t a)
{
    const int dma = dmaOffset(a);
    return a == IRQ_STATUS || a == IRQ_MASK || dma == 4 || dma == 8 || a == DMA_CONTROL;
}

// Registers whose writes are plain stores of the bits they keep (0: not
// one of them). The control register's write starts waiting transfers, so
// it takes the bus.
uint32_t plainStoreBits(uint32_t a)
{
    const int dma = dmaOffset(a);
    if (a == IRQ_MASK) return 0x7FF;
    if (dma == 0) return 0x00FFFFFF;
    if (dma == 4) return 0xFFFFFFFF;
    return 0;
}

uint32_t ioWord(uint32_t a) { return ia32Addr(IoBlock + (a & 0xFFFF)); }

// The address into a host register.
void addressInto(Ia32Reg r, uint32_t s, uint32_t imm)
{
    if (ia32Known(s)) {
        ia32MovRI(r, ia32Value(s) + imm);
        return;
    }
    ia32MovRM(r, ia32Gpr(s));
    if (imm != 0) ia32AluRI(ALU_ADD, r, imm);
}

void pushValue(uint32_t t)
{
    if (ia32Known(t)) ia32PushI(ia32Value(t));
    else ia32PushM(ia32Gpr(t));
}

// eax from host bytes at m, extended as the load of that size does.
void loadDirect(uint32_t m, uint32_t bytes, bool isSigned)
{
    if (bytes == 4) ia32MovRM(EAX, m);
    else if (bytes == 2) isSigned ? ia32MovsxM16(EAX, m) : ia32MovzxM16(EAX, m);
    else isSigned ? ia32MovsxM8(EAX, m) : ia32MovzxM8(EAX, m);
}

uint32_t foldBios(const uint8_t* p, uint32_t bytes, bool isSigned)
{
    if (bytes == 4) return memLoad32(p);
    if (bytes == 2) return isSigned ? uint32_t(int32_t(int16_t(memLoad16(p)))) : memLoad16(p);
    return isSigned ? uint32_t(int32_t(int8_t(*p))) : *p;
}

// Device registers a constant LW or LHU reaches without the bus; true when
// handled. Reads with an effect (the GPU's, the SPU's, a counter's) are made
// even for r0.
bool loadDevice(uint32_t a, uint32_t t, uint32_t bytes, bool isSigned)
{
    if (bytes == 4) {
        if (plainLoadRegister(a)) {
            if (t) ia32MovRM(EAX, ioWord(a));
        } else if (a == GPU_DATA || a == GPU_STATUS) {
            ia32CallLibrary(ia32Addr(a == GPU_DATA ? reinterpret_cast<void*>(&gpuLib.GPUreadData)
                                                   : reinterpret_cast<void*>(&gpuLib.GPUreadStatus)),
                            0);
        } else {
            return false;
        }
    } else if (bytes == 2 && !isSigned) {
        const uint32_t counter = (a >> 4) & 3;
        const bool timer = a >= 0x1F801100 && a < 0x1F801130 && counter < 3;
        if (a >= SPU_FIRST && a <= SPU_LAST) {
            ia32PadArgs(4);
            ia32PushI(a);
            ia32CallLibrary(ia32Addr(&spuLib.SPUreadRegister), 4);
            ia32MovzxR16(EAX, EAX);
        } else if (timer && (a & 0xF) == 0) {
            ia32PadArgs(4);
            ia32PushI(counter);
            ia32CallHost(ia32Routine(&timerReadCount), 4);
            ia32MovzxR16(EAX, EAX);
        } else if (timer && (a & 0xF) == 8) {
            // The mode is no plain word: reading it reports the interrupt line
            // and clears the reached flags, so it goes through the bus.
            if (t) ia32MovzxM16(EAX, ia32Field(rootCounters[counter].target));
        } else {
            return false;
        }
    } else {
        return false;
    }
    ia32Store(t, EAX);
    return true;
}

// ---- Accesses whose address is known at run time only ----
//
// RAM and whatever else a page table maps are read and written inline,
// through the page tables as the bus routines do; the I/O page, unmapped
// pages and unaligned addresses go to the bus routines, with
// cpuState.cycle counted through the instruction for them only (the paths
// join with the count as it was). ecx holds the guest address, edx the
// host address once found.

struct SlowPaths {
    uint8_t* jumps[3];
    int count = 0;
    void add(uint8_t* field) { jumps[count++] = field; }
    void patch()
    {
        for (int i = 0; i < count; i++) ia32PatchRel32(jumps[i]);
    }
};

// edx = host address of an access of `bytes` at the guest address, or a
// jump to a slow path. A constant address still has its page read at run
// time: a store's page leaves the write table while the cache is isolated.
void findPage(uint8_t** table, uint32_t s, uint32_t imm, uint32_t bytes, SlowPaths& slow)
{
    if (ia32Known(s)) {
        const uint32_t a = ia32Value(s) + imm;
        ia32MovRM(EDX, ia32Addr(&table[a >> 16]));
        ia32TestRR(EDX, EDX);
        slow.add(ia32Jcc32(COND_E, 0));
        if (const uint32_t offset = a & 0xFFFF) ia32AluRI(ALU_ADD, EDX, offset);
        return;
    }
    addressInto(ECX, s, imm);
    if (bytes > 1) {
        ia32TestRI(ECX, bytes - 1);
        slow.add(ia32Jcc32(COND_NE, 0));
    }
    ia32MovRR(EAX, ECX);
    ia32ShiftRI(SHIFT_SHR, EAX, 16);
    ia32MovRI(EDX, ia32Addr(table));
    ia32MovRIndexed(EDX, EDX, EAX, 2);
    ia32TestRR(EDX, EDX);
    slow.add(ia32Jcc32(COND_E, 0));
    ia32AluRI(ALU_CMP, EDX, ia32Addr(IoBlock));
    slow.add(ia32Jcc32(COND_E, 0));
    ia32MovzxR16(EAX, ECX);
    ia32AluRR(ALU_ADD, EDX, EAX);
}

// Whether the inline path can serve the access at all: a constant address
// that is unaligned or in the I/O page always takes the bus.
bool inlineAccess(uint32_t s, uint32_t imm, uint32_t bytes)
{
    if (!ia32Known(s)) return true;
    const uint32_t a = ia32Value(s) + imm;
    return (a & (bytes - 1)) == 0 && (a >> 16) != 0x1F80;
}

void pushGuestAddress(uint32_t s, uint32_t imm)
{
    if (ia32Known(s)) ia32PushI(ia32Value(s) + imm);
    else ia32PushR(ECX);
}

void slowCall(uint32_t routine, uint32_t argBytes)
{
    const uint32_t ahead = ia32BlockCycles() - ia32Synced;
    const uint32_t cycle = ia32Field(cpuState.cycle);
    if (ahead) ia32AluMI(ALU_ADD, cycle, ahead);
    ia32CallAndPop(routine, argBytes);
    if (ahead) ia32AluMI(ALU_SUB, cycle, ahead);
}

void loadThroughBase(uint32_t bytes, bool isSigned)
{
    if (bytes == 4) ia32MovRB(EAX, EDX);
    else if (bytes == 2) isSigned ? ia32MovsxRB16(EAX, EDX) : ia32MovzxRB16(EAX, EDX);
    else isSigned ? ia32MovsxRB8(EAX, EDX) : ia32MovzxRB8(EAX, EDX);
}

void extendResult(uint32_t bytes, bool isSigned)
{
    if (bytes == 2) isSigned ? ia32MovsxR16(EAX, EAX) : ia32MovzxR16(EAX, EAX);
    else if (bytes == 1) isSigned ? ia32MovsxR8(EAX, EAX) : ia32MovzxR8(EAX, EAX);
}

void loadAtRunTime(uint32_t s, uint32_t t, uint32_t imm, uint32_t bytes, bool isSigned)
{
    SlowPaths slow;
    uint8_t* done = nullptr;
    const bool fast = inlineAccess(s, imm, bytes);
    if (fast) {
        findPage(readPageTable, s, imm, bytes, slow);
        loadThroughBase(bytes, isSigned);
        done = ia32Jmp32(0);
        slow.patch();
    }
    ia32PadArgs(4);
    pushGuestAddress(s, imm);
    slowCall(busRead(bytes), 4);
    extendResult(bytes, isSigned);
    if (done) ia32PatchRel32(done);
    ia32Store(t, EAX);
}

// Over compiled code? The host address in edx becomes a RAM offset, whose
// word's bit in the code map says; a hit discards the blocks over it.
// Returns the jumps taken when nothing was compiled there.
void checkCode(uint32_t bytes, uint8_t* (&plain)[2])
{
    ia32AluRI(ALU_SUB, EDX, ia32Addr(ram));
    ia32AluRI(ALU_CMP, EDX, RAM_SIZE);
    plain[0] = ia32Jcc32(COND_AE, 0);
    ia32MovRR(EAX, EDX);
    ia32ShiftRI(SHIFT_SHR, EAX, 2);
    ia32BtMR(ia32Addr(recCodeBits), EAX);
    plain[1] = ia32Jcc32(COND_AE, 0);
    ia32PadArgs(8);
    ia32PushI(bytes);
    ia32PushR(EDX);
    ia32CallAndPop(ia32Routine(&recCodeWritten), 8);
}

void storeThroughBase(uint32_t t, uint32_t bytes)
{
    ia32Load(EAX, t);
    if (bytes == 4) ia32MovBR(EDX, EAX);
    else if (bytes == 2) ia32MovB16R(EDX, EAX);
    else ia32MovB8R(EDX, EAX);
}

void storeAtRunTime(uint32_t s, uint32_t t, uint32_t imm, uint32_t bytes)
{
    SlowPaths slow;
    uint8_t* plain[2] = {};
    uint8_t* check = nullptr;
    if (inlineAccess(s, imm, bytes)) {
        findPage(writePageTable, s, imm, bytes, slow);
        storeThroughBase(t, bytes);
        checkCode(bytes, plain);
        check = ia32Jmp32(0);
        slow.patch();
    }
    ia32PadArgs(8);
    pushValue(t);
    pushGuestAddress(s, imm);
    slowCall(busWrite(bytes), 8);
    if (check) ia32PatchRel32(check);
    ia32LeaveIfCodeChanged();
    for (uint8_t* p : plain) {
        if (p) ia32PatchRel32(p);
    }
}

void load(uint32_t code, uint32_t bytes)
{
    const uint32_t s = rsOf(code), t = rtOf(code), imm = immSigned(code);
    const bool isSigned = (code >> 26 & 4) == 0;
    if (ia32Known(s)) {
        const uint32_t a = ia32Value(s) + imm;
        if (const uint8_t* p = fastBytes(a, bytes); p && inBios(p)) {
            ia32SetConstant(t, foldBios(p, bytes, isSigned));
            return;
        }
        if (const uint32_t m = directLoadAddress(a, bytes)) {
            if (t == 0) return;
            loadDirect(m, bytes, isSigned);
            ia32Store(t, EAX);
            return;
        }
        if (loadDevice(a, t, bytes, isSigned)) return;
    }
    loadAtRunTime(s, t, imm, bytes, isSigned);
}

// A constant SW or SH to a device register; true when handled.
bool storeDevice(uint32_t a, uint32_t t, uint32_t bytes)
{
    if (const uint32_t bits = bytes == 4 ? plainStoreBits(a) : 0) {
        if (ia32Known(t)) {
            ia32MovMI(ioWord(a), ia32Value(t) & bits);
        } else {
            ia32MovRM(EAX, ia32Gpr(t));
            if (bits != 0xFFFFFFFF) ia32AluRI(ALU_AND, EAX, bits);
            ia32MovMR(ioWord(a), EAX);
        }
    } else if (bytes == 4 && (a == GPU_DATA || a == GPU_STATUS)) {
        ia32PadArgs(4);
        pushValue(t);
        ia32CallLibrary(ia32Addr(a == GPU_DATA ? reinterpret_cast<void*>(&gpuLib.GPUwriteData)
                                               : reinterpret_cast<void*>(&gpuLib.GPUwriteStatus)),
                        4);
    } else if (bytes == 2 && a >= SPU_FIRST && a <= SPU_LAST) {
        ia32PadArgs(8);
        pushValue(t);
        ia32PushI(a);
        ia32CallLibrary(ia32Addr(&spuLib.SPUwriteRegister), 8);
    } else {
        return false;
    }
    return true;
}

void storeDirect(uint32_t m, uint32_t t, uint32_t bytes)
{
    if (ia32Known(t)) {
        const uint32_t v = ia32Value(t);
        if (bytes == 4) ia32MovMI(m, v);
        else if (bytes == 2) ia32MovM16I(m, uint16_t(v));
        else ia32MovM8I(m, uint8_t(v));
        return;
    }
    ia32MovRM(EAX, ia32Gpr(t));
    if (bytes == 4) ia32MovMR(m, EAX);
    else if (bytes == 2) ia32MovM16R(m, EAX);
    else ia32MovM8R(m, EAX);
}

void store(uint32_t code, uint32_t bytes)
{
    const uint32_t s = rsOf(code), t = rtOf(code), imm = immSigned(code);
    if (ia32Known(s)) {
        const uint32_t a = ia32Value(s) + imm;
        if (const uint32_t m = scratchAddress(a, bytes)) {
            storeDirect(m, t, bytes);
            return;
        }
        if (storeDevice(a, t, bytes)) return;
    }
    storeAtRunTime(s, t, imm, bytes);
}

// The merge tables of the unaligned accesses, by address & 3.
struct Merge {
    std::array<uint32_t, 4> shift;
    std::array<uint32_t, 4> keep;
};
constexpr Merge kLwl = {{24, 16, 8, 0}, {0x00FFFFFF, 0x0000FFFF, 0x000000FF, 0}};
constexpr Merge kLwr = {{0, 8, 16, 24}, {0, 0xFF000000, 0xFFFF0000, 0xFFFFFF00}};
constexpr Merge kSwl = {{24, 16, 8, 0}, {0xFFFFFF00, 0xFFFF0000, 0xFF000000, 0}};
constexpr Merge kSwr = {{0, 8, 16, 24}, {0, 0x000000FF, 0x0000FFFF, 0x00FFFFFF}};

// ecx = table[edx].
void lookUp(const std::array<uint32_t, 4>& table)
{
    ia32MovRI(ECX, ia32Addr(table.data()));
    ia32MovRIndexed(ECX, ECX, EDX, 2);
}

// The generic start of LWL, LWR, SWL and SWR: eax = the aligned word read
// through the bus, edx = address & 3. Without `merge` (a load into r0) the
// read is made and its arguments stay counted; false then.
bool readAlignedWord(uint32_t s, uint32_t imm, bool merge)
{
    ia32SyncCycles();
    addressInto(EAX, s, imm);
    ia32PadArgs(8);
    ia32PushR(EAX);
    ia32AluRI(ALU_AND, EAX, ~3u);
    ia32PushR(EAX);
    ia32Call(ia32Routine(&memRead32));
    if (!merge) {
        recCompile.stackBytes += 8 + ia32ArgPad(8);
        return false;
    }
    ia32AluRI(ALU_ADD, ESP, 4);
    ia32PopR(EDX);
    ia32AluRI(ALU_ADD, ESP, ia32ArgPad(8));
    ia32AluRI(ALU_AND, EDX, 3);
    return true;
}

}  // namespace

void ia32Load8(uint32_t code) { load(code, 1); }
void ia32Load16(uint32_t code) { load(code, 2); }
void ia32Load32(uint32_t code) { load(code, 4); }
void ia32Store8(uint32_t code) { store(code, 1); }
void ia32Store16(uint32_t code) { store(code, 2); }
void ia32Store32(uint32_t code) { store(code, 4); }

void ia32LoadLeftRight(uint32_t code)
{
    const uint32_t s = rsOf(code), t = rtOf(code), imm = immSigned(code);
    const bool left = (code >> 26) == 0x22;
    const Merge& merge = left ? kLwl : kLwr;
    const Ia32Shift shift = left ? SHIFT_SHL : SHIFT_SHR;
    if (ia32Known(s)) {
        const uint32_t a = ia32Value(s) + imm;
        if (const uint32_t m = directLoadAddress(a & ~3u, 4)) {
            if (t == 0) return;
            ia32MovRM(EAX, m);
            ia32Load(ECX, t);
            ia32AluRI(ALU_AND, ECX, merge.keep[a & 3]);
            ia32ShiftRI(shift, EAX, uint8_t(merge.shift[a & 3]));
            ia32AluRR(ALU_OR, EAX, ECX);
            ia32Store(t, EAX);
            return;
        }
    }
    if (!readAlignedWord(s, imm, t != 0)) return;
    lookUp(merge.shift);
    ia32ShiftRCl(shift, EAX);
    lookUp(merge.keep);
    ia32Load(EDX, t);
    ia32AluRR(ALU_AND, EDX, ECX);
    ia32AluRR(ALU_OR, EAX, EDX);
    ia32Store(t, EAX);
}

void ia32StoreLeftRight(uint32_t code)
{
    const uint32_t s = rsOf(code), t = rtOf(code), imm = immSigned(code);
    const bool left = (code >> 26) == 0x2A;
    const Merge& merge = left ? kSwl : kSwr;
    const Ia32Shift shift = left ? SHIFT_SHR : SHIFT_SHL;
    if (ia32Known(s)) {
        const uint32_t a = ia32Value(s) + imm;
        if (const uint32_t m = scratchAddress(a & ~3u, 4)) {
            ia32MovRM(EAX, m);
            ia32Load(ECX, t);
            ia32ShiftRI(shift, ECX, uint8_t(merge.shift[a & 3]));
            ia32AluRI(ALU_AND, EAX, merge.keep[a & 3]);
            ia32AluRR(ALU_OR, EAX, ECX);
            ia32MovMR(m, EAX);
            return;
        }
    }
    readAlignedWord(s, imm, true);
    lookUp(merge.keep);
    ia32AluRR(ALU_AND, EAX, ECX);
    lookUp(merge.shift);
    ia32Load(EDX, t);
    ia32ShiftRCl(shift, EDX);
    ia32AluRR(ALU_OR, EAX, EDX);
    ia32PadArgs(8);
    ia32PushR(EAX);
    addressInto(EDX, s, imm);
    ia32AluRI(ALU_AND, EDX, ~3u);
    ia32PushR(EDX);
    ia32CallHost(ia32Routine(&memWrite32), 8);
    ia32LeaveIfCodeChanged();
}
