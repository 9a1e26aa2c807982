// The defaults that do real work: the SPU register file and transfers over
// the older interface, and the GPU and SPU save-state functions.
#include <memory>
#include <sstream>

#include "bus/io.h"
#include "bus/memory.h"
#include "plugin_fixture.h"
#include "plugins/defaults.h"

namespace {

// Checks the default functions that serve where a plugin library has none of its own, against
// library doubles that log each call as a line of text. Register writes go in over the bus, block
// transfers and save states through spuLib and gpuLib, and the tests compare the log, the
// registers read back and the saved record. The SPU tests share one transfer address, so the order
// of writes to 0x1F801DA6 and 0x1F801DA8 decides what lands where in sound RAM.
class OlderSpuTest : public PluginHostTest {
protected:
    DoubleLibraries libraries() const override
    {
        return {.gpu = "libkivo_double_gpu_minimal.so", .spu = "libkivo_double_spu_old.so"};
    }
    void SetUp() override
    {
        PluginHostTest::SetUp();
        ASSERT_EQ(pluginsLoad(), 0) << shown();
        // Drops whatever loading recorded, so that a test compares only the calls it caused
        // itself.
        spuOld.clear();
    }
};

TEST_F(OlderSpuTest, TransferAddressAndData)
{
    // The address register counts in units of 8 bytes, so 0x100 means byte 0x800. The data write
    // stores there and then moves on by 2 to 0x802, which still reads back as 0x100 because the
    // division drops the remainder.
    ioWrite16(0x1F801DA6, 0x100);
    ioWrite16(0x1F801DA8, 0xBEEF);
    EXPECT_EQ(spuOld.calls(), "SPUputOne 00800 BEEF\n");
    EXPECT_EQ(ioRead16(0x1F801DA6), 0x100u);   // 0x802 / 8
    EXPECT_EQ(spuTransferAddress, 0x802u);
    // A read of the data register moves on first, then reads.
    ioWrite16(0x1F801DA8, 0x1234);   // at 0x802
    // Back to 0x800: the read steps to 0x802, returns the 0x1234 stored there and leaves the
    // address where it read.
    ioWrite16(0x1F801DA6, 0x100);
    EXPECT_EQ(ioRead16(0x1F801DA8), 0x1234u);
    EXPECT_EQ(spuTransferAddress, 0x802u);
}

TEST_F(OlderSpuTest, TransfersWrapAtTheEndOfSoundRam)
{
    ioWrite16(0x1F801DA6, 0xFFFF);   // 0x7FFF8
    // Four halfwords fill 0x7FFF8 to the end of sound RAM and the fifth lands at 0. The address is
    // then 2, which reads back as 2 / 8 = 0.
    for (uint16_t v = 1; v <= 5; v++) spuLib.SPUwriteDMA(v);
    EXPECT_EQ(spuOld.calls(), "SPUputOne 7FFF8 0001\nSPUputOne 7FFFA 0002\nSPUputOne 7FFFC 0003\n"
                              "SPUputOne 7FFFE 0004\nSPUputOne 00000 0005\n");
    EXPECT_EQ(ioRead16(0x1F801DA6), 0u);
    ioWrite16(0x1F801DA6, 0xFFFF);
    uint16_t back[5];
    spuLib.SPUreadDMAMem(back, 5);
    EXPECT_EQ(back[3], 4);
    EXPECT_EQ(back[4], 5);
    // The data register wraps the same way.
    ioWrite16(0x1F801DA6, 0xFFFF);
    for (int i = 0; i < 4; i++) ioWrite16(0x1F801DA8, 0);
    EXPECT_EQ(spuTransferAddress, 0u);
}

struct RegisterWrite {
    uint32_t address;
    uint16_t value;
    const char* call;   // what the library sees, or "" for nothing
};

TEST_F(OlderSpuTest, RegistersReachTheOlderExports)
{
    // The voice is the offset from 0x1F801C00 divided by 16: 0x1F801D76 has offset 0x176, which is
    // voice 23, register 6. Volumes are passed on as signed numbers, so 0x8000 arrives as -32768.
    const RegisterWrite cases[] = {
        {0x1F801C00, 0x8000, "SPUsetVolumeL 0 -32768\n"},
        {0x1F801C02, 0x3FFF, "SPUsetVolumeR 0 16383\n"},
        {0x1F801C14, 0x1000, "SPUsetPitch 1 1000\n"},
        {0x1F801D76, 0x0200, "SPUsetAddr 23 0200\n"},
        {0x1F801C08, 0x00FF, ""},   // ADSR: only kept
        {0x1F801D88, 0x00F0, "SPUstartChannels1 00F0\n"},
        {0x1F801D8A, 0x0081, "SPUstartChannels2 0081\n"},
        {0x1F801D8C, 0x0003, "SPUstopChannels1 0003\n"},
        {0x1F801D8E, 0x00FF, "SPUstopChannels2 00FF\n"},
        {0x1F801D80, 0x3FFF, ""},
    };
    for (const RegisterWrite& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        spuOld.clear();
        ioWrite16(c.address, c.value);
        EXPECT_EQ(spuOld.calls(), c.call);
        EXPECT_EQ(ioRead16(c.address), c.value);
    }
}

TEST_F(OlderSpuTest, ControlRegistersKeepTheirCopies)
{
    ioWrite16(0x1F801DA4, 0x1234);
    ioWrite16(0x1F801DAA, 0xC000);
    ioWrite16(0x1F801DAE, 0xFFFF);
    EXPECT_EQ(ioRead16(0x1F801DA4), 0x1234u);
    EXPECT_EQ(ioRead16(0x1F801DAA), 0xC000u);
    // The low eleven bits of this register are not kept: 0xFFFF comes back as 0xF800.
    EXPECT_EQ(ioRead16(0x1F801DAE), 0xF800u);
    EXPECT_EQ(spuOld.calls(), "");
}

// Every register reads back what the default save state kept, and sound RAM
// comes back too.
TEST_F(OlderSpuTest, SaveStateRoundTrip)
{
    SpuFreeze header;
    ASSERT_EQ(spuLib.SPUfreeze(SPU_FREEZE_HEADER, &header), 1);
    EXPECT_EQ(std::string(header.name), "Kivo");
    EXPECT_EQ(header.version, 1u);
    // The record holds a 16-byte header, 512 bytes of registers and, from offset 528, the 0x80000
    // bytes of sound RAM, with further data behind them.
    ASSERT_EQ(header.size, 557616u);

    // Gives the registers differing values. The data register is left out because writing it would
    // store into sound RAM and move the address.
    for (uint32_t a = 0x1F801C00; a < 0x1F801E00; a += 2)
        if (a != 0x1F801DA8) ioWrite16(a, uint16_t(a * 7));
    ioWrite16(0x1F801DA6, 0x0010);
    for (uint16_t v = 0; v < 64; v++) spuLib.SPUwriteDMA(uint16_t(0x4000 + v));
    ioWrite16(0x1F801DA6, 0x0123);
    uint16_t before[256];
    // Taken by reading back, not computed, since a register may drop bits. Reading 0x1F801DA8
    // moves the address from 0x918 to 0x91A, which still reads as 0x0123.
    for (uint32_t i = 0; i < 256; i++) before[i] = uint16_t(ioRead16(0x1F801C00 + 2 * i));

    std::unique_ptr<uint8_t[]> record(new uint8_t[header.size]);
    auto* saved = reinterpret_cast<SpuFreeze*>(record.get());
    ASSERT_EQ(spuLib.SPUfreeze(SPU_FREEZE_SAVE, saved), 1);
    EXPECT_EQ(memLoad16(record.get() + 16 + 0x1A6), 0x0123u);
    EXPECT_EQ(memLoad16(record.get() + 16 + 0x1A8), 0u);
    EXPECT_EQ(memLoad16(record.get() + 528 + 0x80), 0x4000u);

    // Wipes both the registers and the 64 halfwords, so that the values checked below can only
    // come from the load.
    for (uint32_t a = 0x1F801C00; a < 0x1F801E00; a += 2) ioWrite16(a, 0);
    ioWrite16(0x1F801DA6, 0x0010);
    for (int i = 0; i < 64; i++) spuLib.SPUwriteDMA(0);
    ASSERT_EQ(spuLib.SPUfreeze(SPU_FREEZE_LOAD, saved), 1);
    for (uint32_t i = 0; i < 256; i++) {
        if (0x1F801C00 + 2 * i == 0x1F801DA8) continue;
        EXPECT_EQ(ioRead16(0x1F801C00 + 2 * i), before[i]) << std::hex << 0x1F801C00 + 2 * i;
    }
    EXPECT_EQ(spuLib.SPUgetOne(0x80), 0x4000u);
    // The last of the 64 halfwords: 0x80 + 63 * 2 = 0xFE, holding 0x4000 + 63 = 0x403F.
    EXPECT_EQ(spuLib.SPUgetOne(0xFE), 0x403Fu);

    // A record too small to be one of these is refused untouched.
    saved->size = 1000;
    // A marker value: a load that began before checking the size would overwrite it.
    ioWrite16(0x1F801C00, 0x5555);
    EXPECT_EQ(spuLib.SPUfreeze(SPU_FREEZE_LOAD, saved), 0);
    EXPECT_EQ(ioRead16(0x1F801C00), 0x5555u);
    EXPECT_EQ(spuLib.SPUfreeze(7, saved), 0);
}

TEST_F(OlderSpuTest, NewerLibrarySavesThroughItsOwnRegisters)
{
    pluginsRelease();
    configSetText(emuConfig.Spu, "libkivo_double_spu_new.so");
    ASSERT_EQ(pluginsLoad(), 0);
    EXPECT_EQ(spuLib.SPUfreeze, &pluginsDefaultSPUfreeze);
    for (uint32_t a = 0x1F801C00; a < 0x1F801E00; a += 2) ioWrite16(a, uint16_t(~a));
    std::unique_ptr<uint8_t[]> record(new uint8_t[557616]);
    auto* saved = reinterpret_cast<SpuFreeze*>(record.get());
    ASSERT_EQ(spuLib.SPUfreeze(SPU_FREEZE_SAVE, saved), 1);
    for (uint32_t a = 0x1F801C00; a < 0x1F801E00; a += 2) ioWrite16(a, 0);
    // Only the calls made by the load are to be in the log examined below.
    spu.clear();
    ASSERT_EQ(spuLib.SPUfreeze(SPU_FREEZE_LOAD, saved), 1);
    for (uint32_t a = 0x1F801C00; a < 0x1F801E00; a += 2) {
        if (a == 0x1F801DA8) continue;
        EXPECT_EQ(ioRead16(a), uint16_t(~a)) << std::hex << a;
    }
    // The sound RAM went through the library's block transfer.
    EXPECT_TRUE(spu.calls().starts_with(
        "SPUreadRegister 1F801DA6\nSPUwriteRegister 1F801DA6 0000\nSPUwriteDMAMem 262144 "))
        << spu.calls().substr(0, 200);
}

// ---------------------------------------------------------------------------
// The GPU save state over the status and data ports

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
}

TEST_F(OlderSpuTest, GpuSaveStateOverThePorts)
{
    std::unique_ptr<GpuFreeze> record(new GpuFreeze{});
    gpuMinimal.clear();
    gpuMinimal.set("status", 0x40000000);
    ASSERT_EQ(gpuLib.GPUfreeze(GPU_FREEZE_SAVE, record.get()), 1);
    EXPECT_EQ(record->version, 1u);
    EXPECT_EQ(record->status, 0x40000000u);
    EXPECT_EQ(gpuMinimal.calls(), "GPUwriteStatus 04000003\nGPUwriteStatus 01000000\nGPUwriteData C0000000\n"
                                  "GPUwriteData 00000000\nGPUwriteData 02000400\nGPUwriteStatus 04000002\n");
    // 02000400 asks for 0x200 lines of 0x400 pixels; at two bytes each that is 0x100000 bytes, or
    // 0x40000 words.
    EXPECT_EQ(gpuMinimal.count("GPUreadData"), 0x40000);
    EXPECT_EQ(memLoad32(reinterpret_cast<uint8_t*>(record->vram)), 0xD0000000u);
    // The double's words count up from D0000000, so the last one, number 0x3FFFF, belongs at byte
    // 0xFFFFC.
    EXPECT_EQ(memLoad32(reinterpret_cast<uint8_t*>(record->vram) + 0xFFFFC), 0xD003FFFFu);

    gpuMinimal.clear();
    gpuMinimal.set("status", 0x40000000);
    // The settings replayed at the end follow from this status: bits 29 and 30 give 04000003, bit
    // 23 gives 03000001, bit 16 gives the 40 in 08000040, the low eleven bits give the 6E5 in
    // E10006E5, and the clear bits 11 and 12 give E6000000.
    record->status = 0x7581A6E5;
    ASSERT_EQ(gpuLib.GPUfreeze(GPU_FREEZE_LOAD, record.get()), 1);
    const std::vector<std::string> calls = lines(gpuMinimal.calls());
    // Five calls open the transfer, one call follows per word of video memory, and nine close it
    // and restore the settings.
    ASSERT_EQ(calls.size(), 5u + 0x40000 + 9);
    const std::vector<std::string> head(calls.begin(), calls.begin() + 5);
    const std::vector<std::string> tail(calls.end() - 9, calls.end());
    EXPECT_EQ(head, (std::vector<std::string>{"GPUwriteStatus 04000003", "GPUwriteStatus 01000000",
                                              "GPUwriteData A0000000", "GPUwriteData 00000000",
                                              "GPUwriteData 02000400"}));
    EXPECT_EQ(calls[5], "GPUwriteData D0000000");
    EXPECT_EQ(calls[4 + 0x40000], "GPUwriteData D003FFFF");
    EXPECT_EQ(tail, (std::vector<std::string>{"GPUwriteStatus 04000002", "GPUwriteStatus 00000000",
                                              "GPUwriteData 01000000", "GPUwriteStatus 01000000",
                                              "GPUwriteStatus 03000001", "GPUwriteStatus 04000003",
                                              "GPUwriteStatus 08000040", "GPUwriteData E10006E5",
                                              "GPUwriteData E6000000"}));
}

TEST_F(OlderSpuTest, GpuSlotSelectionIsShownAndKept)
{
    // In this mode the pointer leads to a plain slot number and not to a record, hence the casts.
    uint32_t slot = 3;
    EXPECT_EQ(gpuLib.GPUfreeze(GPU_FREEZE_SLOT, reinterpret_cast<GpuFreeze*>(&slot)), 1);
    EXPECT_EQ(slot, 3u);
    EXPECT_EQ(console(), "*KIVO*: Selected State 3\n");
    EXPECT_EQ(gpuLib.GPUfreeze(9, reinterpret_cast<GpuFreeze*>(&slot)), 0);
}

}  // namespace
