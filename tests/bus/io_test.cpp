// The I/O page: plain storage, routing to the devices and libraries, the
// interrupt acknowledge and the DMA control registers.
#include <zlib.h>

#include <cstdio>
#include <string>

#include "bus/timers.h"
#include "bus_fixture.h"
#include "core/emu_config.h"
#include "devices/mdec.h"
#include "devices/serial.h"
#include "plugins/plugins.h"

namespace {

constexpr uint32_t kIStat = 0x1F801070;
constexpr uint32_t kIMask = 0x1F801074;
constexpr uint32_t kDpcr = 0x1F8010F0;
constexpr uint32_t kDicr = 0x1F8010F4;
constexpr uint32_t chcr(int n) { return 0x1F801088 + 0x10 * n; }

using IoTest = BusTest;

TEST_F(IoTest, UnroutedRegistersAreStorageAtEveryWidth)
{
    ioWrite32(0x1F801060, 0x11223344);
    EXPECT_EQ(ioRead32(0x1F801060), 0x11223344u);
    EXPECT_EQ(ioRead16(0x1F801062), 0x1122u);
    EXPECT_EQ(ioRead8(0x1F801061), 0x33u);
    ioWrite8(0x1F801063, 0xAB);
    ioWrite16(0x1F801060, 0xBEEF);
    EXPECT_EQ(ioRead32(0x1F801060), 0xAB22BEEFu);
    // The memory map reaches the same registers.
    EXPECT_EQ(memRead32(0x1F801060), 0xAB22BEEFu);
}

TEST_F(IoTest, AccessesAtTheEndOfThePageStayInsideIt)
{
    ioWrite32(0x1F80FFFE, 0xAABBCCDD);
    EXPECT_EQ(IoBlock[0xFFFE], 0xDD);
    EXPECT_EQ(IoBlock[0xFFFF], 0xCC);
    EXPECT_EQ(ioRead32(0x1F80FFFE), 0x0000CCDDu);
    EXPECT_EQ(ioRead32(0x1F80FFFF), 0x000000CCu);
    EXPECT_EQ(ioRead16(0x1F80FFFF), 0x00CCu);
    ioWrite16(0x1F80FFFF, 0x1234);
    EXPECT_EQ(IoBlock[0xFFFF], 0x34);
    EXPECT_EQ(memRead32(0x1F80FFFD), ioRead32(0x1F80FFFD));
    // An unaligned halfword is served at its own byte address.
    ioWrite32(0x1F801050, 0x44332211);
    EXPECT_EQ(ioRead16(0x1F801051), 0x3322u);
}

TEST_F(IoTest, WhatAnswersNothingReadsAllOnes)
{
    for (uint32_t address : {0x1F802000u, 0x1F802041u, 0x1F803FFCu, 0x1F801E80u, 0x1F801FFCu}) {
        SCOPED_TRACE(address);
        ioWrite8(address, 0x12);
        EXPECT_EQ(ioRead8(address), 0xFFu);
        EXPECT_EQ(ioRead16(address), 0xFFFFu);
        EXPECT_EQ(ioRead32(address), 0xFFFFFFFFu);
    }
}

TEST_F(IoTest, TheInterruptRegistersKeepElevenBits)
{
    ioWrite32(kIMask, 0x12345678);
    EXPECT_EQ(ioRead32(kIMask), 0x00000678u);
    EXPECT_EQ(ioRead16(kIMask + 2), 0u);
    // A byte lands in its lane of the word and the rest of the word is 0.
    ioWrite8(kIMask + 1, 0x05);
    EXPECT_EQ(ioRead32(kIMask), 0x00000500u);
    setWord(IO_ISTAT, 0x000007FF);
    EXPECT_EQ(ioRead16(kIStat), 0x07FFu);
    EXPECT_EQ(ioRead8(kIStat + 1), 0x07u);
}

// Writing 0 clears a bit; the mask plays no part, so that a program that
// polls with the mask clear loses nothing it has not acknowledged.
TEST_F(IoTest, AcknowledgeClearsTheBitsWrittenAsZero)
{
    setWord(IO_ISTAT, 0x7FF);
    setWord(IO_IMASK, 0x0004);
    ioWrite16(kIStat, 0xFFFE);
    EXPECT_EQ(word(IO_ISTAT), 0x7FEu);
    ioWrite32(kIStat, 0xFFFFFFEF);
    EXPECT_EQ(word(IO_ISTAT), 0x7EEu);
    // A byte store is the whole word: the byte shifted, zeros elsewhere.
    ioWrite8(kIStat + 1, 0xFF);
    EXPECT_EQ(word(IO_ISTAT), 0x700u);
    ioWrite8(kIStat, 0xFE);
    EXPECT_EQ(word(IO_ISTAT), 0u);
}

struct ForcedSource {
    int32_t EmuConfig::*setting;
    uint32_t bit;
};

TEST_F(IoTest, ForcedSourcesStayPendingWhileTheMaskEnablesThem)
{
    for (const ForcedSource& f : {ForcedSource{&EmuConfig::Sio, IRQ_SERIAL}, ForcedSource{&EmuConfig::SpuIrq, IRQ_SPU}}) {
        emuConfig.*f.setting = 1;
        setWord(IO_ISTAT, 0);
        setWord(IO_IMASK, f.bit);
        ioWrite32(kIStat, 0xFFFFFFFF);
        EXPECT_EQ(word(IO_ISTAT), f.bit);
        ioWrite16(kIStat, 0xFFFF);
        EXPECT_EQ(word(IO_ISTAT), f.bit);
        ioWrite32(kIStat, ~f.bit);
        EXPECT_EQ(word(IO_ISTAT), 0u);
        emuConfig.*f.setting = 0;
    }
}

struct CaptureCase {
    const char* what;
    uint32_t address;
    uint32_t read;
};

// The console's capture: 0x12345678 stored by sb, sh and sw, read back as a
// word. The narrow stores drive the whole register onto the bus.
TEST_F(IoTest, NarrowStoresLatchTheWholeBusWord)
{
    const CaptureCase cases[] = {
        {"DMA0 MADR", 0x1F801080, 0x00345678},
        {"DICR", 0x1F8010F4, 0x00340038},
        {"I_MASK", 0x1F801074, 0x00000678},
        {"T0 TARGET", 0x1F801108, 0x00005678},
    };
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (void (*store)(uint32_t, uint32_t) : {memStoreByte, memStoreHalf, memWrite32}) {
            memWrite32(c.address, 0);
            store(c.address, 0x12345678);
            EXPECT_EQ(memRead32(c.address), c.read);
        }
    }
    spu.clear();
    memStoreByte(0x1F801DAA, 0x12345678);
    memStoreHalf(0x1F801DAA, 0x12345678);
    EXPECT_EQ(spu.calls(), "SPUwriteRegister 1F801DAA 5678\nSPUwriteRegister 1F801DAA 5678\n");
}

TEST_F(IoTest, DicrFlagsClearWhenOnesAreWritten)
{
    setWord(IO_DICR, 0x04800000);
    EXPECT_EQ(ioRead32(kDicr), 0x84800000u);
    ioWrite32(kDicr, 0x04800000);
    EXPECT_EQ(ioRead32(kDicr), 0x00800000u);
    setWord(IO_DICR, 0x7F000000);
    ioWrite32(kDicr, 0x00FF00FF);
    EXPECT_EQ(ioRead32(kDicr), 0xFFFF003Fu);
    // A byte store writes the whole word: the enables go, the flags stay.
    ioWrite8(kDicr + 3, 0x00);
    EXPECT_EQ(ioRead32(kDicr), 0x7F000000u);
}

TEST_F(IoTest, ChannelFiveKeepsOnlyTheChcrBits)
{
    ioWrite32(kDpcr, 0xFFFFFFFF);
    ioWrite32(chcr(5), 0x01000201);
    EXPECT_EQ(gpu.calls(), "");
    ioWrite32(chcr(5), 0x00000007);
    EXPECT_EQ(ioRead32(chcr(5)), 3u);
}

TEST_F(IoTest, GpuPortsReachTheLibrary)
{
    gpu.set("status", 0x14802000);
    ioWrite32(0x1F801810, 0xE1000123);
    ioWrite32(0x1F801814, 0x03000001);
    EXPECT_EQ(ioRead32(0x1F801814), 0x14802000u);
    EXPECT_EQ(ioRead32(0x1F801810), 0xD0000000u);
    EXPECT_EQ(gpu.calls(), "GPUwriteData E1000123\nGPUwriteStatus 03000001\n");
    // Neither port is stored.
    EXPECT_EQ(word(0x1810), 0u);
    EXPECT_EQ(word(0x1814), 0u);
}

TEST_F(IoTest, SpuRegistersReachTheLibraryAsHalfwords)
{
    spu.clear();
    ioWrite16(0x1F801C00, 0x3FFF);
    ioWrite16(0x1F801DFE, 0x1234);
    EXPECT_EQ(ioRead16(0x1F801DFE), 0x1234u);
    EXPECT_EQ(spu.calls(),
              "SPUwriteRegister 1F801C00 3FFF\nSPUwriteRegister 1F801DFE 1234\nSPUreadRegister 1F801DFE\n");
    // A word is two halfwords, low half first, both ways; a byte at an
    // even address writes its halfword, at an odd one nothing.
    spu.clear();
    ioWrite32(0x1F801C10, 0xCAFEBABE);
    ioWrite8(0x1F801C20, 0x77);
    ioWrite8(0x1F801C23, 0x66);
    EXPECT_EQ(spu.calls(), "SPUwriteRegister 1F801C10 BABE\nSPUwriteRegister 1F801C12 CAFE\n"
                           "SPUwriteRegister 1F801C20 0077\n");
    spu.clear();
    ioRead32(0x1F801C10);
    ioRead8(0x1F801C21);
    EXPECT_EQ(spu.calls(), "SPUreadRegister 1F801C10\nSPUreadRegister 1F801C12\nSPUreadRegister 1F801C20\n");
}

// What the first pad library is handed through the serial data register.
std::string padBytes;
uint8_t PLUGIN_CALL recordStartPoll(int32_t port)
{
    padBytes += "start " + std::to_string(port) + "\n";
    return 0xFF;
}
uint8_t PLUGIN_CALL recordPoll(uint8_t value)
{
    char line[16];
    std::snprintf(line, sizeof line, "poll %02X\n", value);
    padBytes += line;
    return 0x41;
}

struct DataWrite {
    const char* what;
    void (*write)(uint32_t address, uint32_t value);
    uint32_t value;
    const char* bytes;
};

TEST_F(IoTest, SerialDataWritesSendTheirBytesLowFirst)
{
    const PadLibrary saved = pad1Lib;
    pad1Lib.PADstartPoll = recordStartPoll;
    pad1Lib.PADpoll = recordPoll;
    const DataWrite cases[] = {
        {"a byte", ioWrite8, 0x01, "start 1\n"},
        {"a halfword: low byte, then high byte", ioWrite16, 0x4201, "start 1\npoll 42\n"},
        // Only the low byte of a word reaches the port, then three zeros:
        // the 0x42 never arrives, and the zero after the address ends the
        // exchange.
        {"a word: low byte, then zeros", ioWrite32, 0x12344201, "start 1\n"},
    };
    for (const DataWrite& c : cases) {
        SCOPED_TRACE(c.what);
        ioWrite16(0x1F80104A, SIO_CONTROL_RESET);
        ioWrite16(0x1F80104A, SIO_CONTROL_PORT1 | 0x1001);
        padBytes.clear();
        c.write(0x1F801040, c.value);
        EXPECT_EQ(padBytes, c.bytes);
    }
    pad1Lib = saved;
}

TEST_F(IoTest, SerialRegistersOutsideTheDataPort)
{
    ioWrite16(0x1F801048, 0x004D);
    ioWrite16(0x1F80104E, 0x0088);
    EXPECT_EQ(sioState.mode, 0x004D);
    EXPECT_EQ(sioState.baud, 0x0088);
    EXPECT_EQ(ioRead16(0x1F801048), 0x004Du);
    EXPECT_EQ(ioRead16(0x1F80104E), 0x0088u);
    // The registers are 16 bits wide at every width: a byte read takes its
    // half, a word read the addressed register alone.
    EXPECT_EQ(ioRead8(0x1F801048), 0x4Du);
    EXPECT_EQ(ioRead8(0x1F80104E), 0x88u);
    EXPECT_EQ(ioRead32(0x1F801048), 0x004Du);
    ioWrite32(0x1F80104E, 0x12340099);
    EXPECT_EQ(sioState.baud, 0x0099);
    ioWrite8(0x1F80104F, 0x01);
    EXPECT_EQ(sioState.baud, 0x0100);
    const uint16_t status = sioState.status;
    ioWrite16(0x1F801044, 0xFFFF);
    EXPECT_EQ(sioState.status, status);
    EXPECT_EQ(word(0x1044), 0u);
    EXPECT_EQ(ioRead16(0x1F801044), sioState.status);
}

TEST_F(IoTest, MdecRegistersAreAlsoStored)
{
    ioWrite32(0x1F801824, 0x80000000);   // reset the decoder
    ioWrite32(0x1F801820, 0x00001234);
    EXPECT_EQ(word(0x1820), 0x1234u);
    EXPECT_EQ(word(0x1824), 0x80000000u);
    // A narrow read takes its lane of the port's word.
    EXPECT_EQ(ioRead8(0x1F801827), mdecReadStatus() >> 24);
}

TEST_F(IoTest, CounterRegisters)
{
    // 16 bits are kept and read back.
    ioWrite32(0x1F801114, 0x12340258);
    EXPECT_EQ(rootCounters[1].mode & 0x3FF, 0x258u);
    EXPECT_EQ(ioRead32(0x1F801114) & 0xE3FF, 0x0258u);
    EXPECT_EQ(ioRead16(0x1F801114) & 0xE3FF, 0x0258u);
    ioWrite32(0x1F801128, 0xABCD1234);
    EXPECT_EQ(rootCounters[2].target, 0x1234u);
    ioWrite16(0x1F801108, 0x00FF);
    EXPECT_EQ(ioRead16(0x1F801108), 0x00FFu);
    ioWrite32(0x1F801120, 0x00017777);
    EXPECT_EQ(rootCounters[2].count, 0x7777u);
    // The fourth word of each counter holds nothing.
    ioWrite32(0x1F80110C, 5);
    EXPECT_EQ(ioRead32(0x1F80110C), 0u);
    EXPECT_EQ(rootCounters[0].target, 0x00FFu);
}

TEST_F(IoTest, SpuCallbackRaisesBitNine)
{
    setWord(IO_ISTAT, 0);
    auto callback = spu.pointer<void(PLUGIN_CALL*)()>("SPUregisterCallback.callback");
    ASSERT_EQ(callback, &spuIrqCallback);
    callback();
    EXPECT_EQ(word(IO_ISTAT), IRQ_SPU);
}

TEST_F(IoTest, ResetClearsThePage)
{
    std::memset(IoBlock, 0x5A, IO_BLOCK_SIZE);
    ioReset();
    for (uint32_t i = 0; i < IO_BLOCK_SIZE; i++) ASSERT_EQ(IoBlock[i], 0) << i;
    EXPECT_EQ(rootCounters[3].mode, 0x58u);
}

TEST_F(IoTest, FreezeBlockIs4096BytesWithTheDmaRecordInFront)
{
    const std::string path = testTempDir("io-freeze") + "/state.gz";
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ioFreeze(out, 1), 0);
    gzclose(out);

    gzFile in = gzopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char block[4096];
    ASSERT_EQ(gzread(in, block, sizeof block), int(sizeof block));
    EXPECT_EQ(std::string(block, 4), "DMA1");
    EXPECT_EQ(std::string(block + 60, sizeof block - 60), std::string(sizeof block - 60, '\0'));
    gzrewind(in);
    EXPECT_EQ(ioFreeze(in, 0), 0);
    // Nothing is left: a second block is a truncated state.
    EXPECT_EQ(ioFreeze(in, 0), -1);
    gzclose(in);
}

}  // namespace
