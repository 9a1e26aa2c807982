// The kernel services of the built-in BIOS: program loading and Exec, root
// counters, events, threads, pads, the GPU calls and the table addresses.
#include <algorithm>
#include <cstring>
#include <string>

#include "bus/io.h"
#include "bus/memory.h"
#include "bus/timers.h"
#include "core/cpu.h"
#include "hlebios/hle.h"
#include "hlebios/hle_calls.h"
#include "hlebios/hle_guest.h"
#include "plugins/plugins.h"
#include "system/boot.h"

namespace {

// ---- events -------------------------------------------------------------

// Specifier index: 16 for 0x301, 17 for 0x302, else the lowest set bit of
// the low 16 bits (0 when none is set).
uint32_t specifierIndex(uint32_t specifier)
{
    if (specifier == 0x301) return 16;
    if (specifier == 0x302) return 17;
    const uint32_t low = specifier & 0xFFFF;
    return low ? uint32_t(__builtin_ctz(low)) : 0;
}

uint32_t eventClass(uint32_t descriptor)
{
    const uint32_t cls = (descriptor >> 24) & 0xF;
    return cls == 0xF ? 5 : cls;
}

// The block a descriptor and specifier select; null for the classes the
// table does not hold.
uint8_t* selectedEvent(uint32_t descriptor, uint32_t specifier)
{
    return hleEventBlock(eventClass(descriptor), descriptor & 0x1F, specifierIndex(specifier));
}

uint8_t* eventByHandle(uint32_t handle)
{
    return hleEventBlock((handle & 0xFF) >> 5, handle & 0x1F, (handle >> 8) & 0xFF);
}

uint32_t eventField(const uint8_t* block, uint32_t field) { return memLoad32(block + field); }
void setEventField(uint8_t* block, uint32_t field, uint32_t value) { memStore32(block + field, value); }

// B0 0x07
void deliverEvent()
{
    const uint32_t v0 = hleReg(V0);
    hleDeliver(selectedEvent(hleReg(A0), hleReg(A1)));
    if (hleAbandoning()) return;
    hleResult(v0);
}

// B0 0x08: a class outside the table gets no block and the handle -1.
void openEvent()
{
    uint8_t* block = selectedEvent(hleReg(A0), hleReg(A1));
    if (!block) {
        hleResult(0xFFFFFFFF);
        return;
    }
    setEventField(block, HLE_EVENT_STATUS, HLE_EVENT_OPEN);
    setEventField(block, HLE_EVENT_MODE, hleReg(A2));
    setEventField(block, HLE_EVENT_HANDLER, hleReg(A3));
    const uint32_t cls = eventClass(hleReg(A0));
    hleResult((cls * 32 + (hleReg(A0) & 0x1F)) | specifierIndex(hleReg(A1)) << 8);
}

// The handle calls; a handle that names no block answers 0.
void setEventStatus(uint32_t status)
{
    uint8_t* block = eventByHandle(hleReg(A0));
    if (block) setEventField(block, HLE_EVENT_STATUS, status);
    hleResult(block ? 1 : 0);
}

void closeEvent() { setEventStatus(HLE_EVENT_CLOSED); }

// B0 0x0A: waits until the event is delivered; a disabled or closed event
// answers 0 at once.
void waitEvent()
{
    uint8_t* block = eventByHandle(hleReg(A0));
    const uint32_t status = block ? eventField(block, HLE_EVENT_STATUS) : HLE_EVENT_CLOSED;
    if (status == HLE_EVENT_DELIVERED) {
        setEventField(block, HLE_EVENT_STATUS, HLE_EVENT_ENABLED);
        hleResult(1);
    } else if (status == HLE_EVENT_ENABLED) {
        hleCallAgain();
    } else {
        hleResult(0);
    }
}
void enableEvent() { setEventStatus(HLE_EVENT_ENABLED); }
void disableEvent() { setEventStatus(HLE_EVENT_OPEN); }

void testEvent()
{
    uint8_t* block = eventByHandle(hleReg(A0));
    if (block && eventField(block, HLE_EVENT_STATUS) == HLE_EVENT_DELIVERED) {
        setEventField(block, HLE_EVENT_STATUS, HLE_EVENT_ENABLED);
        hleResult(1);
    } else {
        hleResult(0);
    }
}

// B0 0x20
void undeliverEvent()
{
    uint8_t* block = selectedEvent(hleReg(A0), hleReg(A1));
    if (block && eventField(block, HLE_EVENT_STATUS) == HLE_EVENT_DELIVERED &&
        eventField(block, HLE_EVENT_MODE) == HLE_EVENT_ENABLED)
        setEventField(block, HLE_EVENT_STATUS, HLE_EVENT_ENABLED);
    hleReturnTo();
}

// ---- threads ------------------------------------------------------------

constexpr uint32_t kThreads = 8;

void openThread()
{
    for (uint32_t n = 1; n < kThreads; n++) {
        ThreadBlock& t = hleKernel.threads[n];
        if (t.status != 0) continue;
        t.status = 1;
        t.pc = hleReg(A0);
        t.gpr[SP] = hleReg(A1);
        t.gpr[GP] = hleReg(A2);
        hleResult(n);
        return;
    }
    hleResult(0xFFFFFFFF);
}

void closeThread()
{
    const uint32_t n = hleReg(A0) & 0xFF;
    const bool open = n < kThreads && hleKernel.threads[n].status != 0;
    if (open) hleKernel.threads[n].status = 0;
    hleResult(open ? 1 : 0);
}

void changeThread()
{
    const uint32_t target = hleReg(A0) & 0xFF;
    const uint32_t current = hleKernel.currentThread;
    if (target >= kThreads || hleKernel.threads[target].status == 0 || target == current) {
        hleResult(0);
        return;
    }
    hleReg(V0) = 1;
    if (current < kThreads && hleKernel.threads[current].status == 2) {
        ThreadBlock& from = hleKernel.threads[current];
        from.status = 1;
        from.pc = hleReg(RA);
        std::copy(cpuState.gpr, cpuState.gpr + 32, from.gpr);
    }
    ThreadBlock& to = hleKernel.threads[target];
    // Register 0 stays 0.
    std::copy(to.gpr + 1, to.gpr + 32, cpuState.gpr + 1);
    hleKernel.currentThread = target;
    to.status = 2;
    cpuState.pc = to.pc;
}

// ---- program loading and Exec ----------------------------------------

// exit, _exit and SystemError: the console's kernel stays in a loop.
void hang() { cpuState.pc = HLE_HANG; }

constexpr uint32_t kExecRecord = 60;
constexpr uint32_t kHeaderSize = 76;
constexpr uint32_t kLoadExecRecord = 0xF000;
constexpr size_t kPathMax = 255;

// Starts the program of an EXEC record; the caller's registers are kept in
// the record for the return hook. A record outside guest memory starts
// nothing and answers 0.
void execRecord(uint32_t address)
{
    uint8_t* r = hleRecord(address, kExecRecord);
    if (!r) {
        hleResult(0);
        return;
    }
    memStore32(r + 0x28, hleReg(SP));
    memStore32(r + 0x2C, hleReg(FP));
    memStore32(r + 0x30, hleReg(GP));
    memStore32(r + 0x34, hleReg(RA));
    memStore32(r + 0x38, hleReg(S0));
    // The program's uninitialised data starts out zero, as the console's
    // Exec leaves it.
    if (const uint32_t bssSize = memLoad32(r + 0x1C)) hleFill(memLoad32(r + 0x18), 0, bssSize);
    if (const uint32_t stack = memLoad32(r + 0x20)) hleReg(SP) = hleReg(FP) = stack + memLoad32(r + 0x24);
    hleReg(GP) = memLoad32(r + 4);
    hleReg(S0) = address;
    hleReg(A0) = hleReg(A1);
    hleReg(A1) = hleReg(A2);
    hleReg(RA) = HLE_EXEC_RETURN;
    cpuState.pc = memLoad32(r);
}

bool loadFile(uint32_t pathAddress, uint8_t (&header)[kHeaderSize])
{
    std::string path;
    if (!hleDiscPath(pathAddress, path)) return false;
    return bootLoadDiscFile(("cdrom:\\" + path).c_str(), header) == 0;
}
// A0 0x42
void load()
{
    uint8_t header[kHeaderSize];
    uint8_t* record = hleRecord(hleReg(A1), kExecRecord);
    if (!record || !loadFile(hleReg(A0), header)) {
        hleResult(0);
        return;
    }
    std::memcpy(record, header + 0x10, kExecRecord);
    hleResult(1);
}

// A0 0x43
void exec() { execRecord(hleReg(A0)); }

// A0 0x51: a program that cannot be loaded leaves the console's kernel in
// its loop; nothing is started from a record that was never filled.
void loadExec()
{
    const uint32_t stack = hleReg(A1), stackSize = hleReg(A2);
    uint8_t header[kHeaderSize];
    if (!loadFile(hleReg(A0), header)) {
        hang();
        return;
    }
    uint8_t* record = ram + kLoadExecRecord;
    std::memcpy(record, header + 0x10, kExecRecord);
    memStore32(record + 0x20, stack);
    memStore32(record + 0x24, stackSize);
    hleReg(V0) = 1;
    hleReg(A0) = kLoadExecRecord;
    hleReg(A1) = 1;
    hleReg(A2) = 0;
    execRecord(kLoadExecRecord);
}

// ---- root counters: n = a0 & 3, written back; 3 is the vertical blank --

uint32_t counterNumber()
{
    hleReg(A0) &= 3;
    return hleReg(A0);
}

uint32_t counterMaskBit(uint32_t n) { return n == 3 ? IRQ_VBLANK : IRQ_TIMER0 << n; }

// B0 0x02: the counter counts to the target and starts again, with its
// interrupt at the target when asked (flag 0x1000) and the system clock
// (flag 1) or the counter's other source; counter 3 has nothing to set.
void setCounter()
{
    const uint32_t n = counterNumber(), flags = hleReg(A2);
    if (n == 3) return hleResult(0);
    timerWriteMode(int(n), 0);
    timerWriteTarget(int(n), hleReg(A1));
    uint32_t mode = 0x48;
    if (flags & 0x10) mode |= 1;
    if (!(flags & 1)) mode |= 0x100;
    if (flags & 0x1000) mode |= 0x10;
    timerWriteMode(int(n), mode);
    hleResult(1);
}

void getCounter()
{
    const uint32_t n = counterNumber();
    hleResult(n < 3 ? timerReadCount(int(n)) : 0);
}

void startCounter()
{
    const uint32_t n = counterNumber();
    memStore32(IoBlock + IO_IMASK, memLoad32(IoBlock + IO_IMASK) | counterMaskBit(n));
    hleResult(n < 3 ? 1 : 0);
}

void stopCounter()
{
    const uint32_t bit = counterMaskBit(counterNumber());
    memStore32(IoBlock + IO_IMASK, memLoad32(IoBlock + IO_IMASK) & ~bit);
    hleResult(1);
}

// B0 0x06: the count starts again from 0; the mode and target stay.
void resetCounter()
{
    const uint32_t n = counterNumber();
    if (n == 3) return hleResult(0);
    timerWriteCount(int(n), 0);
    hleResult(1);
}

// C0 0x0A
void changeClearRCnt()
{
    const uint32_t address = 0x8600 + 4 * hleReg(A0);
    const uint32_t old = hleWord(address);
    hleStoreWord(address, hleReg(A1));
    hleResult(old);
}

// ---- pads -------------------------------------------------------------

// The most a pad's reply fills: status, identifier and 32 data bytes.
constexpr uint32_t kPadReply = 34;

void enablePadInterrupts()
{
    ioWrite16(0x1F801074, ioRead16(0x1F801074) | 1);
    cpuState.cp0[CP0_STATUS] |= 0x401;
}

// The buffers start out zero (a pad present with every button down) until
// the first vertical blank fills them.
void initPad()
{
    hleFill(hleReg(A0), 0, std::min<uint32_t>(hleReg(A1), kPadReply));
    hleFill(hleReg(A2), 0, std::min<uint32_t>(hleReg(A3), kPadReply));
    hleKernel.padReplyArea1 = hleReg(A0);
    hleKernel.padReplyLength1 = hleReg(A1);
    hleKernel.padReplyArea2 = hleReg(A2);
    hleKernel.padReplyLength2 = hleReg(A3);
    hleResult(1);
}

void startPad()
{
    enablePadInterrupts();
    hleReturnTo();
}

void stopPad()
{
    hleKernel.padReplyArea1 = hleKernel.padReplyArea2 = HLE_NO_ADDRESS;
    hleReturnTo();
}

// B0 0x15: the old interface answers 2 for the pad types it knows.
void padInit()
{
    enablePadInterrupts();
    hleStoreWord(hleReg(A1), 0xFFFFFFFF);
    hleKernel.padWord = hleReg(A1);
    const uint32_t type = hleReg(A0);
    hleResult(type == 0x20000000 || type == 0x20000001 ? 2 : 0);
}

// B0 0x16: both pads' buttons as the pad word of PAD_init holds them; all
// released while there is none.
void padDr()
{
    uint32_t buttons = 0xFFFFFFFF;
    hleLoadWord(hleKernel.padWord, buttons);
    hleResult(buttons);
}

// ---- GPU --------------------------------------------------------------

constexpr uint32_t kDmaGpuAddress = 0x1F8010A0, kDmaGpuBlock = 0x1F8010A4, kDmaGpuControl = 0x1F8010A8;
constexpr uint32_t kDpcr = 0x1F8010F0, kDicr = 0x1F8010F4;

// Words from guest memory to the GPU data port, cut where the buffer ends.
void writeWords(uint32_t address, uint32_t count)
{
    count = std::min(count, hleRoom(address) / 4);
    const uint8_t* p = memPointer(address);
    for (uint32_t i = 0; i < count; i++) gpuLib.GPUwriteData(memLoad32(p + 4 * i));
}

// The image transfer header of GPU_dw and mem2vram; returns the word count.
uint32_t imageHeader()
{
    const uint32_t x = hleReg(A0), y = hleReg(A1), w = hleReg(A2), h = hleReg(A3);
    gpuLib.GPUwriteData(0xA0000000);
    gpuLib.GPUwriteData((y << 16) | (x & 0xFFFF));
    gpuLib.GPUwriteData((h << 16) | (w & 0xFFFF));
    return (w * h + 1) / 2;
}

void startGpuDma(uint32_t address, uint32_t block, uint32_t control)
{
    gpuLib.GPUwriteStatus(0x04000002);
    ioWrite32(kDicr, 0);
    ioWrite32(kDpcr, ioRead32(kDpcr) | 0x800);
    ioWrite32(kDmaGpuAddress, address);
    ioWrite32(kDmaGpuBlock, block);
    ioWrite32(kDmaGpuControl, control);
}

// The fifth argument, on the stack; false when the stack is not in memory.
bool fifthArgument(uint32_t& value) { return hleLoadWord(hleReg(SP) + 16, value); }

// Answers where the source ends.
void gpuDw()
{
    const uint32_t words = imageHeader();
    uint32_t source;
    if (!fifthArgument(source)) return hleReturnTo();
    writeWords(source, words);
    hleResult(source + 4 * words);
}

void memToVram()
{
    const uint32_t words = imageHeader();
    uint32_t source;
    if (fifthArgument(source)) startGpuDma(source, ((words >> 4) << 16) | 0x10, 0x01000201);
    hleReturnTo();
}

void sendGpuStatus()
{
    gpuLib.GPUwriteStatus(hleReg(A0));
    hleReturnTo();
}

// GPU_cw and GPU_cwb answer what their wait for the GPU answered: ready.
void gpuCw()
{
    gpuLib.GPUwriteData(hleReg(A0));
    hleResult(0);
}

void gpuCwb()
{
    writeWords(hleReg(A0), hleReg(A1));
    hleResult(0);
}

void sendPackets()
{
    startGpuDma(hleReg(A0), 0, 0x01000401);
    hleReturnTo();
}

void gpuReset()
{
    ioWrite32(kDmaGpuControl, 0x401);
    gpuLib.GPUwriteData(0x00400000);
    gpuLib.GPUwriteData(0x00200000);
    gpuLib.GPUwriteData(0x00100000);
    hleResult(0x1F801814);
}

void getGpuStatus() { hleResult(gpuLib.GPUreadStatus()); }

// A0 0x4E: waits while a GPU transfer runs.
void gpuSync()
{
    if (ioRead32(kDmaGpuControl) & 0x01000000) hleCallAgain();
    else hleResult(0);
}

// ---- the end of a program --------------------------------------------

// A0 0x52: the top of the kernel's own stack.
void getSysSp() { hleResult(HLE_KERNEL_STACK); }

// ---- configuration ------------------------------------------------------

// The kernel's counts of event and thread blocks and its stack, as a
// SYSTEM.CNF without those lines leaves them.
constexpr uint32_t kEventBlocks = 0x10, kThreadBlocks = 4, kStackTop = 0x801FFF00;
constexpr uint32_t kRamSizeWord = 0x60, kRamSizeRegister = 0x1F801060;

// A0 0x9D
void getConf()
{
    hleStoreWord(hleReg(A0), kEventBlocks);
    hleStoreWord(hleReg(A1), kThreadBlocks);
    hleStoreWord(hleReg(A2), kStackTop);
    hleReturnTo();
}

// A0 0x9F: the memory control register and the kernel's word at 0x60.
void setMem()
{
    const uint32_t mb = hleReg(A0);
    ioWrite32(kRamSizeRegister, mb == 8 ? 0xB88 : 0x888);
    memStore32(ram + kRamSizeWord, mb);
    hleReturnTo();
}

// A0 0xB4: the 1995 kernel's answers.
constexpr uint32_t kSystemInfo[15] = {0x19951204, 3, 0, 0, 0, 0, 0, 0x400, 0, 0x200, 0, 0, 1, 1, 1};
void getSystemInfo()
{
    const uint32_t i = hleReg(A0);
    if (i == 2) return hleResult(0xBFC00000 | HLE_KERNEL_NAME);
    if (i == 5) return hleResult(memLoad32(ram + kRamSizeWord) << 10);
    hleResult(i < std::size(kSystemInfo) ? kSystemInfo[i] : 0);
}

// C0 0x05: the block the next OpenTh takes.
void freeThreadSlot()
{
    for (uint32_t n = 1; n < kThreads; n++)
        if (hleKernel.threads[n].status == 0) return hleResult(n);
    hleResult(0xFFFFFFFF);
}

// A0 0x44: the recompiler forgets code it translated from RAM that was
// rewritten behind its back.
void flushCache()
{
    currentBackend->invalidate(0x80000000, RAM_SIZE / 4);
    hleReturnTo();
}

// ---- tables -------------------------------------------------------------

void getC0Table() { hleResult(0x674); }
void getB0Table() { hleResult(0x874); }

constexpr HleCall kKernelCalls[] = {
    {HLE_A0, 0x42, load},          {HLE_A0, 0x43, exec},          {HLE_A0, 0x44, flushCache},
    {HLE_A0, 0x9D, getConf},       {HLE_A0, 0x9F, setMem},        {HLE_A0, 0xB4, getSystemInfo},
    {HLE_C0, 0x05, freeThreadSlot},
    {HLE_A0, 0x46, gpuDw},         {HLE_A0, 0x47, memToVram},     {HLE_A0, 0x48, sendGpuStatus},
    {HLE_A0, 0x49, gpuCw},         {HLE_A0, 0x4A, gpuCwb},        {HLE_A0, 0x4B, sendPackets},
    {HLE_A0, 0x4C, gpuReset},      {HLE_A0, 0x4D, getGpuStatus},  {HLE_A0, 0x4E, gpuSync},
    {HLE_A0, 0x51, loadExec},      {HLE_A0, 0x52, getSysSp},      {HLE_A0, 0x06, hang},
    {HLE_A0, 0x3A, hang},          {HLE_A0, 0x40, hang},          {HLE_A0, 0xA1, hang},
    {HLE_B0, 0x38, hang},          {HLE_C0, 0x0B, hang},
    {HLE_B0, 0x02, setCounter},    {HLE_B0, 0x03, getCounter},    {HLE_B0, 0x04, startCounter},
    {HLE_B0, 0x05, stopCounter},   {HLE_B0, 0x06, resetCounter},  {HLE_B0, 0x07, deliverEvent},
    {HLE_B0, 0x08, openEvent},     {HLE_B0, 0x09, closeEvent},    {HLE_B0, 0x0A, waitEvent},
    {HLE_B0, 0x0B, testEvent},     {HLE_B0, 0x0C, enableEvent},   {HLE_B0, 0x0D, disableEvent},
    {HLE_B0, 0x0E, openThread},    {HLE_B0, 0x0F, closeThread},   {HLE_B0, 0x10, changeThread},
    {HLE_B0, 0x12, initPad},       {HLE_B0, 0x13, startPad},      {HLE_B0, 0x14, stopPad},
    {HLE_B0, 0x15, padInit},       {HLE_B0, 0x16, padDr},         {HLE_B0, 0x20, undeliverEvent},
    {HLE_B0, 0x56, getC0Table},    {HLE_B0, 0x57, getB0Table},    {HLE_B0, 0x5B, hleReturnTo},
    {HLE_C0, 0x0A, changeClearRCnt},
};

}  // namespace

std::span<const HleCall> hleKernelCalls() { return kKernelCalls; }

uint8_t* hleEventBlock(uint32_t cls, uint32_t sub, uint32_t index)
{
    if (cls >= HLE_EVENT_CLASSES || sub >= HLE_EVENT_SUBCLASSES || index >= HLE_EVENT_INDEXES) return nullptr;
    return biosRom + hleEventOffset(cls, sub, index);
}

void hleDeliverEvent(uint32_t descriptor, uint32_t specifier) { hleDeliver(selectedEvent(descriptor, specifier)); }

void hleDeliver(uint8_t* block)
{
    if (!block || eventField(block, HLE_EVENT_STATUS) != HLE_EVENT_ENABLED) return;
    if (eventField(block, HLE_EVENT_MODE) != HLE_EVENT_MODE_CALL) {
        setEventField(block, HLE_EVENT_STATUS, HLE_EVENT_DELIVERED);
        return;
    }
    const uint32_t handler = eventField(block, HLE_EVENT_HANDLER);
    if (handler == HLE_ROUTINE_RETURN) return;
    const uint32_t ra = hleReg(RA);
    hleRunGuestRoutine(handler);
    if (!hleAbandoning()) hleReg(RA) = ra;
}
