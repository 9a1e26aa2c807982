#include "rec_differential.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "bus/io.h"
#include "bus/memory.h"
#include "core/cpu.h"
#include "core/disassembler.h"
#include "core/interpreter.h"
#include "machine.h"
#include "platform/messages.h"
#include "mips_words.h"
#include "recompiler/recompiler.h"

namespace {

using namespace mips;

constexpr uint32_t kProgram = 0x80040000;
constexpr uint32_t kWords = 96;
constexpr uint32_t kEnd = kProgram + 4 * kWords;   // nop; j kExit; nop
constexpr uint32_t kExit = kEnd + 0x100;
constexpr uint32_t kSpin = kExit + 20;
constexpr uint32_t kData = 0x80100000;
constexpr uint32_t kBudget = 200000;
// The linked runs' cycle limit: programs end long before it, then poll at
// kExit and spin at kSpin, where a later device event arrives.
constexpr uint32_t kLinkedBudget = 20000;

// Bases the programs address memory through; no instruction writes them,
// but for the region base, which only LUI sets to one of the regions, so
// that the accesses after it in a block have constant addresses, and the
// pointer, which only loads from the pointer table set.
constexpr uint32_t kDataBase = S0, kScratchBase = S1, kCodeBase = S2, kIoBase = S3, kEndBase = S4, kRegionBase = AT,
                   kPointer = S5;
constexpr uint16_t kRegions[] = {0x8010, 0x8004, 0x1F80, 0xA010, 0x9F80, 0xBF80};
// The pointer table, at this offset into the data, past what the programs
// store to: addresses in the data and the scratchpad, most unaligned.
constexpr uint32_t kPointerTable = 0x200;
constexpr uint32_t kPointerCount = 8;

constexpr uint32_t kCu0 = 0x10000000, kCu2 = 0x40000000, kUserMode = 0x2;
constexpr uint32_t kCop0Reads[] = {3, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15};

// The exception handler some programs install (the vector jumps to it): it
// makes coprocessors 0 and 2 usable, leaves interrupts disabled on return
// and returns to the instruction that raised the exception, past it for a
// system call, so that a program that starts with the geometry engine or
// coprocessor 0 unusable (in user mode) runs on once it has raised the
// exception.
constexpr uint32_t kHandler = kEnd + 0x200;
constexpr uint32_t K0 = 26, K1 = 27;
constexpr std::array<uint32_t, 15> kHandlerWords = {
    mfc0(K1, CP0_STATUS), lui(K0, (kCu0 | kCu2) >> 16), special(0x25, K1, K0, K1), ori(K1, K1, 4),
    immediate(0x0E, K1, K1, 4), mtc0(K1, CP0_STATUS), mfc0(K1, CP0_CAUSE), mfc0(K0, CP0_EXCEPTPC),
    immediate(0x0C, K1, K1, 0x3C), immediate(0x0E, K1, K1, 0x20), bne(K1, 0, 2), NOP, addiu(K0, K0, 4),
    jr(K0), RFE};

// The I/O registers a program may touch without plug-ins: the interrupt
// status and mask, the root counters, and a DMA channel's address and block
// registers and the DMA control and interrupt registers (no transfer starts
// without the channel's control register).
constexpr uint32_t kRegisters[] = {0x70, 0x74, 0x100, 0x104, 0x108, 0x110, 0x114,
                                   0x118, 0x120, 0xA0, 0xA4, 0xF0, 0xF4};
constexpr uint32_t kRegisterCount = std::size(kRegisters);

class Generator {
public:
    explicit Generator(uint32_t seed) : rng_(seed) {}

    uint32_t any() { return uint32_t(rng_()); }
    uint32_t below(uint32_t n) { return any() % n; }
    bool chance(uint32_t percent) { return below(100) < percent; }

    // What instructions write: at..t7, t8, t9; mostly a few, so that
    // instructions meet each other's results and loads their readers.
    uint32_t dest() { return chance(70) ? T0 + below(4) : std::array<uint32_t, 16>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 24, 25}[below(16)]; }
    uint32_t source() { return chance(90) ? dest() : below(32); }

    // A load or store through one of the bases, at a place it may touch.
    uint32_t memory(uint32_t op, uint32_t index)
    {
        uint32_t base, offset;
        switch (below(8)) {
        case 0: case 1: base = kDataBase; offset = below(0x100); break;
        case 2:
            // Data, code, scratchpad or I/O registers at a constant address.
            base = kRegionBase;
            offset = chance(25) ? 0x1000 + kRegisters[below(kRegisterCount)] : below(0x100);
            break;
        case 3: base = kScratchBase; offset = below(0x100); break;
        case 4: {
            base = kIoBase;
            offset = kRegisters[below(kRegisterCount)] + (op >= 0x28 ? 0 : below(4));
            break;
        }
        default:
            // The program itself: ahead of the instruction, behind it, or
            // the instruction and its delay slot.
            base = kCodeBase;
            offset = chance(50) ? 4 * (index + below(4)) + below(4) : below(4 * kWords);
            break;
        }
        const uint32_t rt = op >= 0x28 ? source() : dest();
        return immediate(op, base, rt, int32_t(offset & 0x7FFF));
    }

    uint32_t branch(uint32_t index)
    {
        // Forward only, to at most the end jump, so that every program ends.
        const uint32_t room = kWords - index;
        const int32_t offset = int32_t(below(room));
        switch (below(10)) {
        case 0: return beq(source(), source(), offset);
        case 1: return bne(source(), source(), offset);
        case 2: return immediate(0x06, source(), 0, offset);   // BLEZ
        case 3: return immediate(0x07, source(), 0, offset);   // BGTZ
        case 4: {
            static constexpr uint32_t kKinds[] = {0x00, 0x01, 0x10, 0x11};
            return immediate(0x01, source(), kKinds[below(4)], offset);
        }
        case 5: return j(kProgram + 4 * (index + 1 + below(room)));
        case 6: return 0x0C000000 | (((kProgram + 4 * (index + 1 + below(room))) >> 2) & 0x03FFFFFF);   // JAL
        case 7: return jr(kEndBase);
        case 8: return special(0x09, kEndBase, 0, dest());   // JALR
        default: return b(offset);
        }
    }

    uint32_t word(uint32_t index)
    {
        switch (below(20)) {
        case 0: case 1: case 2: case 3: {
            static constexpr uint32_t kFuncts[] = {0x00, 0x02, 0x03, 0x04, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x18,
                                                   0x19, 0x1A, 0x1B, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27,
                                                   0x2A, 0x2B, 0x0D, 0x01, 0x05, 0x14, 0x3F};
            return special(kFuncts[below(29)], source(), source(), dest(), below(32));
        }
        case 4: case 5: case 6:
            return immediate(0x08 + below(8), source(), dest(), int32_t(any() & 0xFFFF));
        case 7: case 8: case 9: {
            static constexpr uint32_t kLoads[] = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x32};
            return memory(kLoads[below(8)], index);
        }
        case 10: case 11: {
            static constexpr uint32_t kStores[] = {0x28, 0x29, 0x2A, 0x2B, 0x2E, 0x3A};
            return memory(kStores[below(6)], index);
        }
        case 12: case 13: case 14: return branch(index);
        case 15: {
            // COP0 moves; writes to Status and Cause come from a register
            // the program set up with interrupt bits.
            if (chance(60)) return mfc0(dest(), kCop0Reads[below(std::size(kCop0Reads))]);
            if (chance(70)) return mtc0(source(), chance(50) ? 3 : 9);
            return chance(50) ? RFE : mtc0(T9, 12 + below(2));
        }
        case 16: case 17: {
            // COP2 moves and commands.
            if (chance(50)) {
                static constexpr uint32_t kMoves[] = {0, 2, 4, 6};
                return cop2Move(kMoves[below(4)], chance(50) ? dest() : source(), below(32));
            }
            static constexpr uint32_t kCommands[] = {0x01, 0x06, 0x0C, 0x10, 0x11, 0x12, 0x13, 0x14, 0x16, 0x1B, 0x1C,
                                                     0x1E, 0x20, 0x28, 0x29, 0x2A, 0x2D, 0x2E, 0x30, 0x3D, 0x3E, 0x3F};
            return 0x4A000000 | (any() & 0x01FFFFC0) | kCommands[below(22)];
        }
        case 18:
            if (chance(20)) return SYSCALL;
            return chance(30) ? lui(kRegionBase, kRegions[below(std::size(kRegions))]) : lui(dest(), any() & 0xFFFF);
        default:
            return NOP;
        }
    }

    // A branch over one word whose delay slot loads a general register that
    // a coprocessor's instruction at the branch target reads or overwrites:
    // the load delay against the engine's moves, loads and stores and the
    // moves to coprocessor 0. The loads are LB..LW, MFC0, MFC2 and CFC2;
    // LWC2 and SWC2 address through the pointer.
    std::array<uint32_t, 4> loadDelayOverlap(uint32_t index)
    {
        uint32_t r = dest();
        uint32_t target;
        switch (below(7)) {
        case 0: target = cop2Move(4, r, below(32)); break;
        case 1: target = cop2Move(6, r, below(32)); break;
        case 2: target = cop2Move(0, r, below(32)); break;
        case 3: target = cop2Move(2, r, below(32)); break;
        case 4: r = kPointer; target = immediate(0x32, kPointer, below(32), int32_t(4 * below(4))); break;
        case 5: r = kPointer; target = immediate(0x3A, kPointer, below(32), int32_t(4 * below(4))); break;
        default: target = mtc0(r, chance(50) ? 3 : 9); break;
        }
        uint32_t load;
        if (r == kPointer) {
            load = lw(kPointer, int32_t(kPointerTable + 4 * below(kPointerCount)), kDataBase);
        } else {
            switch (below(4)) {
            case 0: {
                static constexpr uint32_t kLoads[] = {0x20, 0x21, 0x23, 0x24, 0x25};
                load = immediate(kLoads[below(5)], kDataBase, r, int32_t(below(0x100)));
                break;
            }
            case 1: load = mfc0(r, kCop0Reads[below(std::size(kCop0Reads))]); break;
            case 2: load = cop2Move(0, r, below(32)); break;
            default: load = cop2Move(2, r, below(32)); break;
            }
        }
        const uint32_t branch = chance(50) ? b(2) : chance(50) ? beq(source(), source(), 2) : bne(source(), source(), 2);
        return {branch, load, word(index + 2), target};
    }

private:
    std::mt19937 rng_;
};

struct Program {
    std::array<uint32_t, 32> gpr;
    uint32_t lo, hi, status, cause;
    std::array<uint32_t, 32> gteData, gteControl;
    std::vector<uint32_t> code;
    std::array<uint32_t, 64> data, scratch;
    std::array<uint32_t, kPointerCount> pointers;
    bool handler;   // the program's own exception handler, not the built-in BIOS's
    uint32_t poll, pollMask;   // the final poll's load and the bits it waits for
    uint32_t pollNext;         // the word after the poll's load
    uint32_t pollSlot;         // its branch's delay slot
    uint32_t istat, imask;
    uint32_t eventDelay;   // the GPU DMA event, 0: none
};

Program makeProgram(Generator& g)
{
    Program p;
    for (uint32_t& r : p.gpr) {
        switch (g.below(4)) {
        case 0: r = g.below(16); break;
        case 1: r = uint32_t(-int32_t(g.below(16))); break;
        case 2: r = 0x80000000 >> g.below(32); break;
        default: r = g.any(); break;
        }
    }
    p.gpr[0] = 0;
    p.gpr[kDataBase] = kData;
    p.gpr[kScratchBase] = 0x1F800000;
    p.gpr[kCodeBase] = kProgram;
    p.gpr[kIoBase] = 0x1F801000;
    p.gpr[kEndBase] = kEnd;
    p.gpr[kRegionBase] = kData;
    for (uint32_t& w : p.pointers) w = (g.chance(50) ? kData : 0x1F800000) + g.below(0x100);
    p.gpr[kPointer] = p.pointers[0];
    // Interrupt enable and masks for Status, a software interrupt for Cause.
    // With the built-in BIOS's handler, which returns to where the
    // exception was raised, the geometry engine is usable, in kernel mode,
    // so that its instructions run rather than raise coprocessor unusable
    // again and again; with the program's own, that starts unusable too,
    // and coprocessor 0 in user mode.
    p.handler = g.chance(25);
    const auto coprocessors = [&] {
        if (!p.handler) return kCu2;
        uint32_t bits = g.chance(50) ? kCu2 : 0;
        if (g.chance(50)) bits |= kCu0;
        if (g.chance(30)) bits |= kUserMode;
        return bits;
    };
    p.gpr[T9] = g.chance(50) ? (coprocessors() | 0x401 | (g.below(4) << 8)) : (g.below(4) << 8);
    p.lo = g.any();
    p.hi = g.any();
    p.status = coprocessors() | (g.chance(30) ? 0x401 : 0);
    p.cause = 0;
    for (uint32_t& r : p.gteData) r = g.chance(50) ? g.below(0x1000) : g.any();
    for (uint32_t& r : p.gteControl) r = g.chance(50) ? g.below(0x1000) : g.any();
    for (uint32_t i = 0; i < kWords; i++) p.code.push_back(g.word(i));
    for (int n = 0; n < 2; n++) {
        if (!g.chance(50)) continue;
        const uint32_t at = g.below(kWords - 4);
        const std::array<uint32_t, 4> overlap = g.loadDelayOverlap(at);
        std::copy(overlap.begin(), overlap.end(), p.code.begin() + at);
    }
    // A no-op first, so that a branch taken in a delay slot towards the end
    // does not make the final jump a delay slot of its own.
    p.code.push_back(NOP);
    p.code.push_back(j(kExit));
    p.code.push_back(NOP);
    for (uint32_t& w : p.data) w = g.any();
    for (uint32_t& w : p.scratch) w = g.any();
    // The poll reads the interrupt registers, the DMA registers, the
    // scratchpad or the data, which change only at events and stores, or a
    // root counter, which changes all the time; some reads are unaligned.
    struct Polled {
        uint32_t base, offset;
    };
    static constexpr Polled kPolled[] = {{kIoBase, 0x70}, {kIoBase, 0x74}, {kIoBase, 0xA0}, {kIoBase, 0xF0},
                                         {kIoBase, 0xF4}, {kIoBase, 0x100}, {kScratchBase, 0}, {kDataBase, 0}};
    static constexpr uint32_t kPollLoads[] = {0x23, 0x25, 0x24, 0x21};
    const Polled polled = kPolled[g.below(std::size(kPolled))];
    const uint32_t offset = polled.offset + (g.chance(20) ? g.below(4) : 0);
    p.poll = immediate(kPollLoads[g.below(std::size(kPollLoads))], polled.base, T3, int32_t(offset));
    p.pollMask = g.chance(50) ? g.below(0x10000) : 1u << g.below(16);
    // A delay slot may count the rounds (by a step, which the recompiler
    // adds for the rounds it counts at once, unless another word reads the
    // count; or by what the poll read, which makes each round differ).
    static constexpr uint32_t kPollNext[] = {NOP, NOP, addu(T6, T5, T0)};
    static constexpr uint32_t kPollSlots[] = {NOP, addiu(T5, T5, 1), addiu(T5, T5, -3), addu(T6, T3, T4),
                                              addu(T5, T5, T3)};
    p.pollNext = kPollNext[g.below(std::size(kPollNext))];
    p.pollSlot = kPollSlots[g.below(std::size(kPollSlots))];
    p.istat = g.chance(30) ? g.below(0x800) : 0;
    p.imask = g.chance(50) ? g.below(0x800) : 0;
    p.eventDelay = g.chance(30) ? 1 + g.below(200) : 0;
    return p;
}

void startProgram(TestMachine& machine, const Program& p)
{
    machine.reset();
    std::memcpy(cpuState.gpr, p.gpr.data(), sizeof cpuState.gpr);
    cpuState.lo = p.lo;
    cpuState.hi = p.hi;
    cpuState.cp0[CP0_STATUS] = p.status;
    cpuState.cp0[CP0_CAUSE] = p.cause;
    std::memcpy(cpuState.gteData, p.gteData.data(), sizeof cpuState.gteData);
    std::memcpy(cpuState.gteControl, p.gteControl.data(), sizeof cpuState.gteControl);
    memCopyIn(kProgram, p.code.data(), uint32_t(4 * p.code.size()));
    // The final loops, each one block that goes round in host registers
    // while the linked runs last. The first polls until a load finds a bit
    // of the mask set: every round does the same but for a count, so that
    // while the load finds what changes only at events, the rounds until
    // the next check are one. The second reads a root counter through the bus (which shows
    // the cycle count the loop keeps), counts, mixes, stores and loops.
    const std::array<uint32_t, 12> loops = {p.poll, p.pollNext, immediate(0x0C, T3, T4, int32_t(p.pollMask)), beq(T4, 0, -4),
                                            p.pollSlot, lw(T3, 0x100, kIoBase), addiu(T0, T0, 1), special(0x26, T1, T0, T1),
                                            sw(T1, 0, kDataBase), addu(T2, T2, T3), b(-6), addu(T2, T2, T1)};
    memCopyIn(kExit, loops.data(), sizeof loops);
    memCopyIn(kData, p.data.data(), sizeof p.data);
    memCopyIn(kData + kPointerTable, p.pointers.data(), sizeof p.pointers);
    if (p.handler) {
        const std::array<uint32_t, 2> vector = {j(kHandler), NOP};
        memCopyIn(0x80000080, vector.data(), sizeof vector);
        memCopyIn(kHandler, kHandlerWords.data(), sizeof kHandlerWords);
    }
    memCopyIn(0x1F800000, p.scratch.data(), sizeof p.scratch);
    memStore32(IoBlock + IO_ISTAT, p.istat);
    memStore32(IoBlock + IO_IMASK, p.imask);
    if (p.eventDelay) cpuScheduleEvent(EVENT_GPU_DMA, EVENT_GPU_DMA_WORD, p.eventDelay);
    cpuState.pc = kProgram;
}

struct Outcome {
    CpuState state;
    std::vector<uint8_t> low, program, data;
    std::vector<uint8_t> io;
    bool finished;
};

std::vector<uint8_t> bytes(const uint8_t* p, uint32_t n) { return std::vector<uint8_t>(p, p + n); }

Outcome runProgram(DifferentialMode mode)
{
    cpuClearStop();
    Outcome o;
    if (mode == DifferentialMode::Linked) {
        cpuStopAfter(kLinkedBudget);
        currentBackend->run();
        o.finished = cpuState.pc == kExit || cpuState.pc == kSpin;
    } else {
        cpuStopAfter(kBudget);
        while (!cpuShouldStop() && cpuState.pc != kExit) currentBackend->runBlock();
        o.finished = cpuState.pc == kExit && !cpuShouldStop();
    }
    cpuClearStop();
    o.state = cpuState;
    o.low = bytes(ram, 0x10000);
    o.program = bytes(ram + (kProgram & 0x1FFFFF), 0x1000);
    o.data = bytes(ram + (kData & 0x1FFFFF), 0x1000);
    o.io = bytes(IoBlock, IO_BLOCK_SIZE);
    return o;
}

std::string firstDifference(const Outcome& a, const Outcome& b)
{
    const auto* x = reinterpret_cast<const uint32_t*>(&a.state);
    const auto* y = reinterpret_cast<const uint32_t*>(&b.state);
    for (uint32_t i = 0; i < sizeof(CpuState) / 4; i++) {
        if (x[i] != y[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "CpuState word %u (offset 0x%03X): interpreter %08X, recompiler %08X",
                          i, 4 * i, x[i], y[i]);
            return text;
        }
    }
    const std::pair<const char*, std::pair<const std::vector<uint8_t>*, const std::vector<uint8_t>*>> areas[] = {
        {"RAM below 64 KB", {&a.low, &b.low}},
        {"the program", {&a.program, &b.program}},
        {"the data", {&a.data, &b.data}},
        {"the scratchpad and I/O block", {&a.io, &b.io}},
    };
    for (const auto& [name, pair] : areas) {
        for (size_t i = 0; i < pair.first->size(); i++) {
            if ((*pair.first)[i] != (*pair.second)[i]) return std::string(name) + " at byte " + std::to_string(i);
        }
    }
    if (a.finished != b.finished) return "only one backend reached the end";
    return {};
}

std::string listing(const Program& p)
{
    std::string text;
    for (size_t i = 0; i < p.code.size(); i++) {
        const uint32_t pc = kProgram + 4 * uint32_t(i);
        char line[32];
        std::snprintf(line, sizeof line, "%08X %08X  ", pc, p.code[i]);
        text += line;
        text += disInstruction(p.code[i], pc);
        text += '\n';
    }
    return text;
}

}  // namespace

DifferentialResult differentialRun(uint32_t seed, uint32_t programs, DifferentialMode mode)
{
    DifferentialResult result;
    MachineConfig config;
    config.adjust = [](EmuConfig& c) { c.Cpu = 0; };
    TestMachine machine(config);
    if (!machine.ok()) {
        result.mismatch = "the machine did not start";
        return result;
    }
    // The recompiler's message for code that left RAM is expected here.
    messagesSetBoxSink([](const char*) {});
    Generator g(seed);
    for (uint32_t n = 0; n < programs; n++) {
        Program p = makeProgram(g);
        if (mode == DifferentialMode::Linked && p.eventDelay) p.eventDelay = 1 + g.below(kLinkedBudget);
        currentBackend = &interpreterBackend;
        startProgram(machine, p);
        const Outcome reference = runProgram(mode);
        currentBackend = &recompilerBackend;
        startProgram(machine, p);
        const Outcome recompiled = runProgram(mode);
        result.programs++;
        result.instructions += reference.state.cycle;
        // Code that rewrote itself into a loop or a jump out of RAM ends
        // differently by design: the recompiler stops the machine outside
        // RAM and the BIOS, and the runs stop at different blocks when the
        // budget is reached.
        if (!reference.finished || recUnrecoverable) {
            result.unfinished++;
            continue;
        }
        const std::string difference = firstDifference(reference, recompiled);
        if (!difference.empty()) {
            result.mismatch = "program " + std::to_string(n) + " of seed " + std::to_string(seed) + ": " + difference;
            result.listing = listing(p);
            break;
        }
    }
    currentBackend = &recompilerBackend;
    messagesSetBoxSink(nullptr);
    return result;
}
