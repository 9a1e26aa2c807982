// Runs of ticks (spuRun, which leaves quiet voices to walk their blocks in
// closed form, plays the reverb without the accesses nobody can see and
// runs silent ticks at once)
// against the same ticks one at a time through spuTick: every output frame,
// every byte of the state and every interrupt must come out the same.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "adpcm_builder.h"
#include "cd_input.h"
#include "freeze.h"
#include "mixer.h"
#include "registers.h"
#include "reverb.h"
#include "spu_state.h"
#include "transfer.h"

using namespace spu;
using spu_test::adpcmFill;
using spu_test::Block;

namespace {

void write(SpuState& s, uint32_t r, uint16_t v) { registerWrite(s, 0x1F801000 | r, v); }
void writeVoice(SpuState& s, uint32_t v, uint32_t offset, uint16_t value) { write(s, REG_FIRST + 16 * v + offset, value); }

void upload(SpuState& s, uint32_t byteAddress, const std::vector<Block>& blocks)
{
    transferSetAddress(s.transfer, static_cast<uint16_t>(byteAddress >> 3));
    for (uint16_t h : spu_test::halfwords(blocks)) transferWrite(s.transfer, s.ram, s.irq, h);
}

void keyOn(SpuState& s, uint32_t mask)
{
    write(s, REG_KON0, mask & 0xFFFF);
    write(s, REG_KON1, mask >> 16);
}

// A loop of `length` blocks at address whose last one ends the loop (and
// repeats it when repeat is set); the data bytes differ from block to block.
std::vector<Block> loop(uint32_t length, bool repeat)
{
    std::vector<Block> blocks;
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t flags = i == 0 ? 0x04 : 0x00;
        if (i + 1 == length) flags |= repeat ? 0x03 : 0x01;
        blocks.push_back(adpcmFill(static_cast<uint8_t>(0x10 | (i % 12)), flags, static_cast<uint8_t>(0x17 * (i + 1))));
    }
    return blocks;
}

// A voice that reads address, released at once: it walks its blocks in silence.
void releasedVoice(SpuState& s, uint32_t v, uint32_t address, uint16_t pitch)
{
    writeVoice(s, v, VOICE_SSA, static_cast<uint16_t>(address >> 3));
    writeVoice(s, v, VOICE_PITCH, pitch);
    writeVoice(s, v, VOICE_VOLL, 0x3FFF);
    writeVoice(s, v, VOICE_VOLR, 0x2000);
    writeVoice(s, v, VOICE_ADSR1, 0x000F);
    writeVoice(s, v, VOICE_ADSR2, 0x0000);   // release at the fastest rate
}

// A voice that keeps sounding (attack to the top, frozen sustain).
void soundingVoice(SpuState& s, uint32_t v, uint32_t address, uint16_t pitch)
{
    writeVoice(s, v, VOICE_SSA, static_cast<uint16_t>(address >> 3));
    writeVoice(s, v, VOICE_PITCH, pitch);
    writeVoice(s, v, VOICE_VOLL, 0x3FFF);
    writeVoice(s, v, VOICE_VOLR, 0x3FFF);
    writeVoice(s, v, VOICE_ADSR1, 0x000F);
    writeVoice(s, v, VOICE_ADSR2, 0x1FC0);
}

// The reverb registers of a small room.
void writeReverbPreset(SpuState& s)
{
    const uint16_t preset[32] = {0x0033, 0x0025, 0x70F0, 0x4FA8, 0xBCE0, 0x4410, 0xC0F0, 0x9C00,
                                 0x5280, 0x4EC0, 0x03E4, 0x031B, 0x03A4, 0x02AF, 0x0372, 0x0266,
                                 0x031C, 0x025D, 0x025C, 0x018E, 0x022F, 0x0135, 0x01D2, 0x00B7,
                                 0x018F, 0x00B5, 0x00B4, 0x0080, 0x004C, 0x0026, 0x8000, 0x8000};
    for (uint32_t i = 0; i < 32; ++i) write(s, REG_REVERB + 2 * i, preset[i]);
}

void enable(SpuState& s)
{
    write(s, REG_SPUCNT, 0xC000);
    write(s, REG_MVOLL, 0x3FFF);
    write(s, REG_MVOLR, 0x3FFF);
}

struct Trace {
    std::vector<StereoFrame> out;
    std::vector<uint32_t> interrupts;   // index of the tick after which the host hears of it
};

// The CD audio pulled for tick i of a run.
using Cdda = std::function<StereoFrame(uint32_t)>;
StereoFrame rampCdda(uint32_t i) { return {static_cast<int16_t>(i * 37), static_cast<int16_t>(-i * 11)}; }

// As the library drives the SPU: an interrupt is taken right after its tick.
void runByTicks(SpuState& s, uint32_t count, Trace& t, const Cdda& cdda = rampCdda)
{
    for (uint32_t i = 0; i < count; ++i) {
        t.out.push_back(spuTick(s, cdda(i)));
        if (s.irq.raised) {
            s.irq.raised = 0;
            t.interrupts.push_back(static_cast<uint32_t>(t.out.size() - 1));
        }
    }
}

void runByRuns(SpuState& s, uint32_t count, Trace& t, const Cdda& cdda = rampCdda)
{
    std::vector<StereoFrame> frames(count), out(count);
    for (uint32_t i = 0; i < count; ++i) frames[i] = cdda(i);
    const size_t first = t.out.size();
    for (uint32_t done = 0; done < count;) {
        done += spuRun(s, frames.data() + done, out.data() + done, count - done);
        if (s.irq.raised) {
            s.irq.raised = 0;
            t.interrupts.push_back(static_cast<uint32_t>(first + done - 1));
        }
    }
    t.out.insert(t.out.end(), out.begin(), out.end());
}

bool sameFrames(const std::vector<StereoFrame>& a, const std::vector<StereoFrame>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(StereoFrame)) == 0;
}

// Runs `runs` of the given lengths both ways from the same start, with
// `between` applied to both states after each run (register writes land
// between SPUasync calls).
void expectRunsMatchTicks(const std::function<void(SpuState&)>& setUp, const std::vector<uint32_t>& runs,
                          const std::function<void(SpuState&, size_t)>& between = nullptr, const Cdda& cdda = rampCdda)
{
    auto byTicks = std::make_unique<SpuState>();
    setUp(*byTicks);
    auto byRuns = std::make_unique<SpuState>(*byTicks);
    Trace ticksTrace, runsTrace;
    for (size_t r = 0; r < runs.size(); ++r) {
        runByTicks(*byTicks, runs[r], ticksTrace, cdda);
        runByRuns(*byRuns, runs[r], runsTrace, cdda);
        ASSERT_TRUE(sameFrames(ticksTrace.out, runsTrace.out)) << "output of run " << r;
        ASSERT_EQ(ticksTrace.interrupts, runsTrace.interrupts) << "interrupts up to run " << r;
        ASSERT_EQ(std::memcmp(byTicks.get(), byRuns.get(), sizeof(SpuState)), 0) << "state after run " << r;
        if (between) {
            between(*byTicks, r);
            between(*byRuns, r);
        }
    }
}

const std::vector<uint32_t> RUNS = {1, 2, 32, 32, 700, 1024, 5, 333, 1024, 1024};

TEST(SpuRun, ReleasedVoicesWalkTheirBlocksAsTickByTick)
{
    expectRunsMatchTicks(
        [](SpuState& s) {
            enable(s);
            upload(s, 0x1000, loop(5, true));
            upload(s, 0x2000, loop(3, false));
            upload(s, 0x3000, loop(1, true));
            // Pitches from none to the clamped four samples a tick.
            const uint16_t pitches[] = {0x0000, 0x0001, 0x0800, 0x1000, 0x1555, 0x3FFF, 0x4000, 0xFFFF};
            for (uint32_t v = 0; v < 24; ++v) releasedVoice(s, v, 0x1000 * (1 + v % 3), pitches[v % 8]);
            keyOn(s, 0xFFFFFF);
        },
        RUNS, [](SpuState& s, size_t r) {
            if (r == 1) {   // all released from here
                write(s, REG_KOFF0, 0xFFFF);
                write(s, REG_KOFF1, 0x00FF);
            }
            if (r == 5) writeVoice(s, 4, VOICE_LSAX, 0x2000 >> 3);   // a loop redirected mid-run
        });
}

TEST(SpuRun, DisabledSpuStillWalksEveryVoice)
{
    expectRunsMatchTicks(
        [](SpuState& s) {
            enable(s);
            upload(s, 0x1000, loop(4, true));
            for (uint32_t v = 0; v < 24; ++v) releasedVoice(s, v, 0x1000, static_cast<uint16_t>(0x0400 + v * 0x123));
            keyOn(s, 0xFFFFFF);
        },
        RUNS, [](SpuState& s, size_t r) {
            if (r == 2) write(s, REG_SPUCNT, 0x0000);
        });
}

TEST(SpuRun, InterruptFromAQuietVoiceComesAfterItsTick)
{
    expectRunsMatchTicks(
        [](SpuState& s) {
            enable(s);
            write(s, REG_SPUCNT, 0xC040);   // interrupts armed
            upload(s, 0x1000, loop(40, true));
            releasedVoice(s, 7, 0x1000, 0x0C00);
            write(s, REG_IRQA, (0x1000 + 23 * 16) >> 3);   // the 24th block
            keyOn(s, 1u << 7);
            write(s, REG_KOFF0, 1u << 7);
        },
        RUNS, [](SpuState& s, size_t r) {
            if (r % 3 != 2) return;
            write(s, REG_SPUCNT, 0xC000);   // acknowledge, then re-arm at another block
            write(s, REG_SPUCNT, 0xC040);
            write(s, REG_IRQA, static_cast<uint16_t>((0x1000 + (3 + 5 * r) % 40 * 16) >> 3));
        });
}

TEST(SpuRun, ModulationByQuietAndSoundingVoices)
{
    expectRunsMatchTicks(
        [](SpuState& s) {
            enable(s);
            upload(s, 0x1000, loop(6, true));
            soundingVoice(s, 0, 0x1000, 0x1000);
            releasedVoice(s, 1, 0x1000, 0x0900);   // modulated by a sounding voice
            releasedVoice(s, 2, 0x1000, 0x1100);   // modulated by a voice that is not quiet
            releasedVoice(s, 5, 0x1000, 0x0700);
            releasedVoice(s, 6, 0x1000, 0x8123);   // modulated by a quiet voice: the garbled sign
            releasedVoice(s, 7, 0x1000, 0x2000);
            write(s, REG_PMON0, 0x00C6);
            keyOn(s, 0xE7);
            write(s, REG_KOFF0, 0xE6);
        },
        RUNS);
}

TEST(SpuRun, QuietVoicesReadWhatCaptureAndReverbWroteThatTick)
{
    expectRunsMatchTicks(
        [](SpuState& s) {
            enable(s);
            write(s, REG_SPUCNT, 0xC000 | CNT_REVERB | CNT_CD | CNT_CD_REVERB);
            upload(s, 0x1000, loop(3, true));
            soundingVoice(s, 1, 0x1000, 0x1000);   // captured at 0x800
            soundingVoice(s, 3, 0x1000, 0x0F00);   // captured at 0xC00
            write(s, REG_AVOLL, 0x7FFF);
            write(s, REG_AVOLR, 0x7FFF);
            // Quiet voices walking the capture buffers and the reverb's area.
            releasedVoice(s, 8, 0x0000, 0x3000);
            releasedVoice(s, 9, 0x0800, 0x4000);
            releasedVoice(s, 10, 0x0C00, 0x2345);
            releasedVoice(s, 11, 0x7F000, 0x4000);
            writeVoice(s, 11, VOICE_LSAX, 0x7F000 >> 3);
            write(s, REG_ESA, 0x7F000 >> 3);
            write(s, REG_EON0, 0xFFFF);
            write(s, REG_EVOLL, 0x4000);
            write(s, REG_EVOLR, 0x4000);
            writeReverbPreset(s);
            keyOn(s, 0xF0A);
            write(s, REG_KOFF0, 0xF00);
        },
        RUNS);
}

TEST(SpuRun, SweepsAndVoicesThatFallSilentMidRun)
{
    expectRunsMatchTicks(
        [](SpuState& s) {
            enable(s);
            upload(s, 0x1000, loop(2, false));
            upload(s, 0x2000, loop(8, true));
            for (uint32_t v = 0; v < 8; ++v) soundingVoice(s, v, 0x1000, static_cast<uint16_t>(0x0800 + 0x300 * v));
            for (uint32_t v = 8; v < 16; ++v) {
                releasedVoice(s, v, 0x2000, 0x1000);
                writeVoice(s, v, VOICE_ADSR2, static_cast<uint16_t>(0x0008 + v));   // slower releases
            }
            writeVoice(s, 16, VOICE_VOLL, 0xC010);   // a released voice with a sweeping volume
            writeVoice(s, 16, VOICE_PITCH, 0x1000);
            writeVoice(s, 16, VOICE_SSA, 0x2000 >> 3);
            keyOn(s, 0x1FFFF);
            write(s, REG_KOFF0, 0xFF00);
            write(s, REG_KOFF1, 0x0001);
        },
        RUNS, [](SpuState& s, size_t r) {
            if (r == 6) writeVoice(s, 12, VOICE_ENVX, 0x1234);   // a quiet voice made audible
        });
}

// Runs in which every voice is quiet take neither keys nor the voices'
// registers, and start without a whole first tick when no key is pending
// (the voices are keyed on, then off after the first run):
// noise, CD input to the mix and the reverb, capture and its interrupt,
// main volume sweeps and the reverb must still go as tick by tick, and a
// key or an audible voice between runs must end the quiet at once.
TEST(SpuRun, EveryVoiceQuiet)
{
    struct Case {
        const char* name;
        uint16_t spucnt;
        uint16_t irqAddress;   // IRQA (8-byte units)
        uint16_t mainLeft, mainRight;
        std::function<void(SpuState&, size_t)> between;
    };
    const uint16_t cdEverywhere = 0xC000 | CNT_REVERB | CNT_CD | CNT_CD_REVERB;
    const Case cases[] = {
        {"CD input to the mix and the reverb, reverb writing", cdEverywhere, 0, 0x3FFF, 0x3FFF, nullptr},
        {"fast noise clock, main volume sweeps", 0xFC00 | CNT_CD, 0, 0xC07F, 0x9F20, nullptr},
        {"capture reaches the interrupt", cdEverywhere | 0x0040, 0x0A40 >> 3, 0x3FFF, 0x3FFF,
         [](SpuState& s, size_t r) {
             if (r % 2 == 0) return;
             write(s, REG_SPUCNT, 0xC000);   // acknowledge and re-arm
             write(s, REG_SPUCNT, 0xC040 | CNT_CD);
             write(s, REG_IRQA, static_cast<uint16_t>((0x0400 * (r % 4) + 0x18 * r) >> 3));
         }},
        {"quiet voices read where the interrupt waits", 0xC040, 0x2040 >> 3, 0x3FFF, 0x3FFF, nullptr},
        {"disabled mid-way", cdEverywhere, 0, 0x3FFF, 0x3FFF,
         [](SpuState& s, size_t r) {
             if (r == 3) write(s, REG_SPUCNT, 0x0000);
             if (r == 6) write(s, REG_SPUCNT, 0xC000);
         }},
        {"a key on, and a voice made audible, between runs", cdEverywhere, 0, 0x3FFF, 0x3FFF,
         [](SpuState& s, size_t r) {
             if (r == 2) keyOn(s, 1u << 5);
             if (r == 3) write(s, REG_KOFF0, 1u << 5);
             if (r == 6) writeVoice(s, 9, VOICE_ENVX, 0x2345);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRunsMatchTicks(
            [&](SpuState& s) {
                enable(s);
                upload(s, 0x2000, loop(6, true));
                upload(s, 0x3000, loop(2, false));
                for (uint32_t v = 0; v < 24; ++v)
                    releasedVoice(s, v, v % 2 ? 0x2000 : 0x3000, static_cast<uint16_t>(0x0300 + v * 0x2A1));
                write(s, REG_SPUCNT, c.spucnt);
                write(s, REG_IRQA, c.irqAddress);
                write(s, REG_RAMCTL, 0x0004);   // capture writes reach the interrupt
                write(s, REG_MVOLL, c.mainLeft);
                write(s, REG_MVOLR, c.mainRight);
                write(s, REG_AVOLL, 0x6000);
                write(s, REG_AVOLR, 0x7FFF);
                write(s, REG_ESA, 0x7C000 >> 3);
                write(s, REG_EVOLL, 0x5000);
                write(s, REG_EVOLR, 0x3000);
                for (uint32_t i = 0; i < 32; ++i)
                    write(s, REG_REVERB + 2 * i, static_cast<uint16_t>(0x0081 * (i + 1) + 0x10));
                write(s, REG_REVERB + 2 * R_VLIN, 0x7FFF);
                write(s, REG_REVERB + 2 * R_VRIN, 0x6000);
                keyOn(s, 0xFFFFFF);
            },
            RUNS, [&](SpuState& s, size_t r) {
                if (r == 0) {   // all released, and quiet from the next run on
                    write(s, REG_KOFF0, 0xFFFF);
                    write(s, REG_KOFF1, 0x00FF);
                }
                if (r == 4) writeVoice(s, 4, VOICE_VOLL, 0x1234);   // a fixed volume latched while quiet
                if (c.between) c.between(s, r);
            });
        if (HasFatalFailure()) return;
    }
}

// Silent ticks (every voice quiet, no CD audio, a reverb that can only
// write zeros over zeros) run at once; with the CD silent but for a burst
// that silence comes and goes, and each case makes it end or stay in its
// own way: the reverb's area reaching the end of sound RAM, one halfword
// written by DMA ahead of the reverb's position, the interrupt waiting in
// the area, reverb writes turned off and on, a loaded state with sound in
// the area, CD input queued, echo dying away, and the clocks that keep
// moving in silence.
TEST(SpuRun, SilentTicksMatchTickByTick)
{
    constexpr uint32_t BASE = 0x7C000;
    const uint16_t reverbOn = 0xC000 | CNT_REVERB | CNT_CD | CNT_CD_REVERB;
    auto dma = [](SpuState& s, uint32_t address, uint16_t value) {
        transferSetAddress(s.transfer, static_cast<uint16_t>(address >> 3));
        transferWrite(s.transfer, s.ram, s.irq, value);
    };
    struct Case {
        const char* name;
        std::function<void(SpuState&)> setUp;
        std::function<void(SpuState&, size_t)> between;
    };
    const Case cases[] = {
        {"the SPU left as reset: disabled, every register 0", [](SpuState& s) { s = SpuState{}; }, nullptr},
        {"reverb writing over a silent area, wrapping at the end of sound RAM",
         [](SpuState& s) { s.reverb.current = 0x7FF80; }, nullptr},
        {"a halfword written by DMA into the area, within the reverb's reach and far ahead of it",
         nullptr,
         [&](SpuState& s, size_t r) {
             if (r == 2) dma(s, s.reverb.current + 0x40, 0x0100);
             if (r == 5) dma(s, BASE + (s.reverb.current - BASE + 0x3000) % 0x4000, 0xFF00);
         }},
        {"the interrupt address inside the area",
         [](SpuState& s) {
             write(s, REG_SPUCNT, reverbOn | 0x0040);
             write(s, REG_IRQA, static_cast<uint16_t>((s.reverb.current + 0x400) >> 3));
         },
         [](SpuState& s, size_t r) {
             if (r % 3 != 2) return;
             write(s, REG_SPUCNT, reverbOn);   // acknowledge, and wait further on
             write(s, REG_SPUCNT, reverbOn | 0x0040);
             write(s, REG_IRQA, static_cast<uint16_t>((s.reverb.current + 0x100 * r) >> 3));
         }},
        {"a quiet voice's fetch raising the interrupt in silence",
         [](SpuState& s) {
             write(s, REG_SPUCNT, reverbOn | 0x0040);
             write(s, REG_IRQA, (0x2000 + 3 * 16) >> 3);
         },
         [](SpuState& s, size_t r) {
             if (r % 2 == 0) return;
             write(s, REG_SPUCNT, reverbOn);   // acknowledge, and wait at another block
             write(s, REG_SPUCNT, reverbOn | 0x0040);
             write(s, REG_IRQA, static_cast<uint16_t>((0x2000 + r % 6 * 16) >> 3));
         }},
        {"the interrupt armed where neither the reverb nor capture reaches, and in capture without its interrupts",
         [](SpuState& s) {
             write(s, REG_SPUCNT, reverbOn | 0x0040);
             write(s, REG_IRQA, 0x7BFF8 >> 3);
         },
         [](SpuState& s, size_t r) {
             if (r != 4) return;
             write(s, REG_RAMCTL, 0x0000);
             write(s, REG_IRQA, 0x0840 >> 3);
         }},
        {"reverb writes off and on over an area holding sound",
         [](SpuState& s) {
             for (uint32_t a = BASE + 0x2000; a < BASE + 0x2100; a += 2) ramWrite(s.ram, a, static_cast<uint16_t>(a * 77));
         },
         [](SpuState& s, size_t r) { write(s, REG_SPUCNT, r % 2 ? reverbOn : reverbOn & ~CNT_REVERB); }},
        {"a state loaded with sound in the area", nullptr,
         [](SpuState& s, size_t r) {
             if (r != 3) return;
             auto saved = std::make_unique<SpuState>(s);
             for (uint32_t a = BASE; a < 0x80000; a += 0x402) ramWrite(saved->ram, a, static_cast<uint16_t>(a));
             std::vector<uint8_t> record(FREEZE_SIZE);
             freezeSave(*saved, *reinterpret_cast<SpuFreeze*>(record.data()));
             ASSERT_TRUE(freezeLoad(s, *reinterpret_cast<const SpuFreeze*>(record.data())));
         }},
        {"CD input queued, kept from the reverb", [](SpuState& s) { write(s, REG_SPUCNT, reverbOn & ~CNT_CD_REVERB); },
         [](SpuState& s, size_t r) {
             if (r != 1 && r != 4 && r != 6) return;   // the capture buffers fill, then silence wraps over them
             auto sector = std::make_unique<XaDecoder>();
             sector->frequency = 37800;
             sector->samples = 600;
             for (int i = 0; i < 600; ++i) sector->pcm[i] = static_cast<int16_t>(i * 50 - 5000);
             cdInputPushXa(s.cd, *sector);
         }},
        {"echo dying away, writes off",
         [](SpuState& s) {
             write(s, REG_SPUCNT, reverbOn & ~CNT_REVERB);
             ramWrite(s.ram, s.reverb.current + 0x200, 0x7000);
         },
         nullptr},
        {"fast noise clock, main volume sweeps",
         [](SpuState& s) {
             write(s, REG_SPUCNT, 0xFE00 | CNT_REVERB);
             write(s, REG_MVOLL, 0x8025);
             write(s, REG_MVOLR, 0x9F20);
         },
         nullptr},
        {"capture reaching an armed interrupt",
         [](SpuState& s) {
             write(s, REG_SPUCNT, reverbOn | 0x0040);
             write(s, REG_IRQA, 0x0C40 >> 3);
         },
         [](SpuState& s, size_t r) {
             if (r % 2 == 0) return;
             write(s, REG_SPUCNT, reverbOn);
             write(s, REG_SPUCNT, reverbOn | 0x0040);
             write(s, REG_IRQA, static_cast<uint16_t>((0x0400 * (r % 4) + 0x24 * r) >> 3));
         }},
        {"a tiny area at the top of sound RAM", [](SpuState& s) { write(s, REG_ESA, 0xFFFE); }, nullptr},
    };
    // Silence but for a burst of CD audio in the sixth run and single
    // frames later, at every place within a group of four.
    size_t run = 0;
    const Cdda cdda = [&](uint32_t i) {
        if (run == 5 && i >= 101 && i < 110) return StereoFrame{static_cast<int16_t>(i * 40), 300};
        if (run == 8 && i % 257 == 6) return StereoFrame{0, 1};
        if (run == 9 && (i == 3 || i == 1022)) return StereoFrame{-1, 0};
        return StereoFrame{};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run = 0;
        expectRunsMatchTicks(
            [&](SpuState& s) {
                enable(s);
                upload(s, 0x2000, loop(6, true));
                for (uint32_t v = 0; v < 24; ++v) releasedVoice(s, v, 0x2000, static_cast<uint16_t>(0x0100 + v * 0x0C1));
                write(s, REG_SPUCNT, reverbOn);
                write(s, REG_RAMCTL, 0x0004);
                write(s, REG_AVOLL, 0x6000);
                write(s, REG_AVOLR, 0x7FFF);
                write(s, REG_ESA, BASE >> 3);
                write(s, REG_EVOLL, 0x5000);
                write(s, REG_EVOLR, 0x3000);
                writeReverbPreset(s);
                keyOn(s, 0xFFFFFF);
                if (c.setUp) c.setUp(s);
            },
            RUNS,
            [&](SpuState& s, size_t r) {
                run = r + 1;
                if (r == 0) {   // all released, and quiet from the next run on
                    write(s, REG_KOFF0, 0xFFFF);
                    write(s, REG_KOFF1, 0x00FF);
                }
                if (c.between) c.between(s, r);
            },
            cdda);
        if (HasFatalFailure()) return;
    }
}

// Random registers, sound RAM and restored oddities (counters, phases, a
// position outside the reverb area), for cases no one thought of.
TEST(SpuRun, RandomStatesMatchTickByTick)
{
    // Both states get the same writes: each call draws from its own seed.
    auto writes = [](SpuState& s, uint32_t seed, int count) {
        std::mt19937 rng(seed);
        auto random = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
        for (int k = 0; k < count; ++k) {
            const uint32_t r = random(4) == 0 ? 0xD80 + 2 * random(0x40) : 0xC00 + 2 * random(0xC0);
            uint16_t value = static_cast<uint16_t>(rng());
            if ((r & 0xF) == VOICE_ENVX && r < REG_VOICES_END && random(2)) value = 0;
            if (r == REG_SPUCNT) value |= 0x8000;
            write(s, r, value);
        }
    };
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        expectRunsMatchTicks(
            [&](SpuState& s) {
                std::mt19937 rng(seed);
                for (auto& h : s.ram.halfwords) h = rng() % 3 == 0 ? static_cast<uint16_t>(rng()) : 0;
                writes(s, seed, 150);
                s.voices[rng() % 24].counter = rng();
                s.voices[rng() % 24].envelope.phase = static_cast<uint8_t>(4 + rng() % 4);
                s.reverb.current = rng() & 0xFFFFF;
            },
            RUNS, [&](SpuState& s, size_t r) { writes(s, seed * 1000 + static_cast<uint32_t>(r), 3); });
        if (HasFatalFailure()) return;
    }
}

// With writes off and no interrupt armed the reverb only reads what makes
// its output (a comb at volume 0 not at all, and with vAPF2 at 0 only the
// last tap); armed at an address nothing touches it makes every access,
// and the two must sound the same and leave the same state.
TEST(SpuRun, ReverbWithoutWritesSoundsTheSameWithEveryAccessMade)
{
    const std::vector<std::vector<ReverbRegister>> silenced = {
        {},         {R_VCOMB1, R_VCOMB3}, {R_VCOMB2, R_VCOMB4}, {R_VCOMB1, R_VCOMB2, R_VCOMB3, R_VCOMB4, R_VAPF1, R_VAPF2},
        {R_VAPF2}, {R_VAPF1}};
    for (const auto& zeros : silenced) {
        auto setUp = [&](SpuState& s, bool armed) {
            write(s, REG_SPUCNT, armed ? 0xC040 : 0xC000);
            write(s, REG_IRQA, 0x100 >> 3);
            write(s, REG_MVOLL, 0x3FFF);
            write(s, REG_MVOLR, 0x3FFF);
            write(s, REG_EVOLL, 0x7FFF);
            write(s, REG_EVOLR, 0x5000);
            write(s, REG_ESA, 0x60000 >> 3);
            for (uint32_t i = 0; i < 32; ++i)
                write(s, REG_REVERB + 2 * i, static_cast<uint16_t>(0x0123 * (i + 1) + 0x40));
            write(s, REG_REVERB + 2 * R_VLIN, 0x7FFF);
            write(s, REG_REVERB + 2 * R_VRIN, 0x7FFF);
            for (ReverbRegister r : zeros) write(s, REG_REVERB + 2 * r, 0);
            for (uint32_t a = 0x60000; a < 0x80000; a += 2)
                ramWrite(s.ram, a, static_cast<uint16_t>(a * 2654435761u >> 7));
        };
        auto quiet = std::make_unique<SpuState>();
        auto seen = std::make_unique<SpuState>();
        setUp(*quiet, false);
        setUp(*seen, true);
        Trace a, b;
        for (int r = 0; r < 40; ++r) {
            runByRuns(*quiet, 1000, a);
            runByRuns(*seen, 1000, b);
        }
        SCOPED_TRACE(testing::Message() << zeros.size() << " registers at 0");
        EXPECT_TRUE(b.interrupts.empty());
        EXPECT_TRUE(sameFrames(a.out, b.out));
        seen->irq.armed = 0;
        reg(*seen, REG_SPUCNT) = 0xC000;
        EXPECT_EQ(std::memcmp(quiet.get(), seen.get(), sizeof(SpuState)), 0);
    }
}

// Writes off, the reflections' reads still reach the interrupt: dLSAME 0x10
// reads 0x80 past the position, which moves by 2 every two ticks, so the
// left step of tick 16 reads base + 0x90 first.
TEST(SpuRun, ReverbReadsReachTheInterruptWithWritesOff)
{
    for (bool byRuns : {false, true}) {
        auto s = std::make_unique<SpuState>();
        write(*s, REG_SPUCNT, 0xC040);
        write(*s, REG_ESA, 0x40000 >> 3);
        write(*s, REG_REVERB + 2 * R_DLSAME, 0x0010);
        write(*s, REG_IRQA, (0x40000 + 0x90) >> 3);
        Trace t;
        if (byRuns) {
            runByRuns(*s, 100, t);
        } else {
            runByTicks(*s, 100, t);
        }
        EXPECT_EQ(t.interrupts, std::vector<uint32_t>{16}) << (byRuns ? "in runs" : "tick by tick");
    }
}

// A work area of 16 bytes at the top of sound RAM: offsets many times its
// size wrap by division.
TEST(SpuRun, TinyReverbAreaWrapsLargeOffsets)
{
    auto s = std::make_unique<SpuState>();
    write(*s, REG_SPUCNT, 0xC000 | CNT_REVERB);
    write(*s, REG_ESA, 0xFFFE);                        // base 0x7FFF0
    write(*s, REG_REVERB + 2 * R_MLSAME, 0x0013);      // 0x98: 0x98 % 16 = 8
    ramWrite(s->ram, 0x7FFF6, 0x1234);                 // mLSAME - 2, the halfword vIIR = 0 copies
    ramWrite(s->ram, 0x7FFF8, 0x0000);
    spuTick(*s, {});
    EXPECT_EQ(ramRead(s->ram, 0x7FFF8), 0x1234);
}

}  // namespace
