// GPUSTAT, GP1 and the GP1(10h) information latch, against the values the
// hardware reference gives (bit 31 left out where it toggles).
#include "gpu_harness.h"

namespace {

constexpr uint32_t WITHOUT_BIT31 = 0x7FFFFFFF;

class GpuStatus : public GpuTest {};

TEST_F(GpuStatus, IdentifiesItselfAsAGpuLibrary)
{
    EXPECT_EQ(lib().PSEgetLibType(), PSE_LT_GPU);
    EXPECT_STREQ(lib().PSEgetLibName(), "Kivo software GPU");
    EXPECT_EQ(lib().PSEgetLibVersion() >> 16, 1u);
}

// One port write: GP1 when gp1 is set, else GP0.
struct PortWrite {
    bool gp1;
    uint32_t word;
};

struct StatusCase {
    const char* name;
    std::vector<PortWrite> writes;
    uint32_t expected;
};

TEST_F(GpuStatus, ReflectsEveryGp1AndEnvironmentWrite)
{
    const StatusCase cases[] = {
        // Idle, ready, display disabled, bit 13 set.
        {"reset", {{true, 0x00000000}}, 0x14802000},
        {"320 wide", {{true, 0x08000001}}, 0x14822000},
        {"display on", {{true, 0x03000000}}, 0x14002000},
        // Direction 2: bits 29-30 = 2 and bit 25 copies bit 28.
        {"DMA to GP0", {{true, 0x04000002}}, 0x56802000},
        {"DMA direction 1 (FIFO not full)", {{true, 0x04000001}}, 0x36802000},
        // Direction 3: bit 25 copies bit 27, which is 0 without a read.
        {"DMA to CPU", {{true, 0x04000003}}, 0x74802000},
        {"mask bits", {{false, 0xE6000003}}, 0x14803800},
        {"draw mode bits 0-10", {{false, 0xE10007FF}}, 0x14802000 | 0x7FF},
        // E1 bit 11 shows as GPUSTAT bit 15; the flips (bits 12-13) do not show.
        {"draw mode bit 11", {{false, 0xE1003800}}, 0x1480A000},
        // 368 wide (16), 640 (17-18), 480 lines (19), PAL (20), 24-bit (21),
        // interlace (22), reverse (14); with interlace bit 13 is the inverse
        // of the field flag, which starts at 0.
        {"every display mode bit", {{true, 0x080000FF}}, 0x14FF6000},
        // GP1(40h)-GP1(FFh) mirror GP1(00h)-GP1(3Fh).
        {"mirrored GP1", {{true, 0x48000001}, {true, 0xC3000000}}, 0x14022000},
        {"interrupt request", {{false, 0x1F000000}}, 0x15802000},
        {"interrupt acknowledged", {{false, 0x1F000000}, {true, 0x02000000}}, 0x14802000},
        {"reset after everything", {{true, 0x080000FF}, {false, 0xE10007FF}, {false, 0xE6000003},
                                    {false, 0x1F000000}, {true, 0x04000002}, {true, 0x00000000}}, 0x14802000},
    };
    for (const StatusCase& c : cases) {
        gp1(0x00000000);
        for (const PortWrite& w : c.writes) {
            if (w.gp1) {
                gp1(w.word);
            } else {
                gp0({w.word});
            }
        }
        EXPECT_EQ(status() & WITHOUT_BIT31, c.expected) << c.name;
    }
}

TEST_F(GpuStatus, TexturedPolygonSetsTheDrawModeFromItsPageAttribute)
{
    // Textured triangle with page attribute 0x00BA in its second texcoord word.
    gp0({0x24808080, vertex(0, 0), 0x00000000, vertex(4, 0), 0x00BA0000, vertex(0, 4), 0x00000000});
    EXPECT_EQ(status() & 0x1FF, 0x0BAu);
}

TEST_F(GpuStatus, ResetKeepsTheVramSizeBitAndVram)
{
    fillVram(0, 0, 2, 1, 0x1234);
    gp1(0x09000001);
    gp0({0xE10007FF, 0xE6000003});
    gp1(0x00000000);
    EXPECT_EQ(status() & WITHOUT_BIT31, 0x14802000u);
    EXPECT_EQ(pixel(1, 0), 0x1234);
}

TEST_F(GpuStatus, InformationRequestsLatchIntoGpuRead)
{
    gp0({0xE20ABCDE, 0xE3012345, 0xE40FFFFF, 0xE5FFFFFF});
    const struct {
        uint32_t request, expected;
    } cases[] = {
        {0x10000002, 0x000ABCDE},
        {0x10000003, 0x00012345},
        {0x10000004, 0x000FFFFF},   // bit 19 kept for the read-back
        {0x10000005, 0x003FFFFF},
        {0x10000007, 0x00000002},   // the later GPU revision
        {0x10000000, 0x00000002},   // index 0: the latch keeps its value
        {0x10000006, 0x00000002},
        {0x1000000F, 0x00000002},
        {0x10000008, 0x00000000},
        {0x10000017, 0x00000002},   // the index is taken modulo 16
        {0x1F000005, 0x003FFFFF},   // GP1(1Fh) is an information request too
    };
    for (const auto& c : cases) {
        gp1(c.request);
        EXPECT_EQ(lib().GPUreadData(), c.expected) << std::hex << c.request;
        EXPECT_EQ(lib().GPUreadData(), c.expected) << "read twice " << std::hex << c.request;
    }
}

TEST_F(GpuStatus, ReadyBitsFollowTransfers)
{
    // Bit 26 drops while a CPU-to-VRAM transfer waits for its data.
    gp0({0xA0000000, 0x00000000, 0x00010003});   // 3 x 1: two data words
    EXPECT_EQ(status() & 0x14000000, 0x10000000u);
    gp0({0x11111111});
    EXPECT_EQ(status() & 0x04000000, 0u);
    gp0({0x22222222});
    EXPECT_EQ(status() & 0x14000000, 0x14000000u);

    // Bit 27 is 1 from GP0(C0h) until its last word has been read.
    gp0({0xC0000000, 0x00000000, 0x00010002});
    EXPECT_EQ(status() & 0x08000000, 0x08000000u);
    EXPECT_EQ(lib().GPUreadData(), 0x11111111u);
    EXPECT_EQ(status() & 0x08000000, 0u);
    // After the last word GPUREAD keeps the value latched last.
    EXPECT_EQ(lib().GPUreadData(), 0x11111111u);
}

TEST_F(GpuStatus, Gp1ResetCommandBufferAbandonsTransfers)
{
    gp0({0xA0000000, 0x00000000, 0x00020002});   // 2 x 2: two words
    gp0({0x7FFF7FFF});
    gp1(0x01000000);
    EXPECT_EQ(status() & 0x04000000, 0x04000000u);
    // The next word is a command again: a fill of 16 x 1.
    gp0({0x020000FF, 0x00010000, 0x00010010});
    EXPECT_EQ(pixel(0, 1), 0x001F);
    EXPECT_EQ(pixel(0, 0), 0x7FFF);   // the row written before the abandon stays

    gp0({0xC0000000, 0x00000000, 0x00010002});
    gp1(0x01000000);
    EXPECT_EQ(status() & 0x08000000, 0u);
}

TEST_F(GpuStatus, HalfReceivedCommandIsAbandonedByReset)
{
    gp0({0x20FF0000, vertex(0, 0)});   // a triangle missing two vertices
    gp1(0x01000000);
    gp0({0x020000FF, 0x00000000, 0x00010010});   // taken as a new command
    EXPECT_EQ(pixel(5, 0), 0x001F);
}

TEST_F(GpuStatus, Bit31TogglesOnEveryReadOutside480LineMode)
{
    const uint32_t first = status() >> 31;
    const uint32_t second = status() >> 31;
    EXPECT_NE(first, second);
}

TEST_F(GpuStatus, InterlaceFieldAdvancesWithEachVerticalBlank)
{
    gp1(0x08000024);   // 256 x 480 interlaced
    const uint32_t s0 = status();
    EXPECT_EQ(s0 >> 31, 0u);
    EXPECT_EQ((s0 >> 13) & 1, 1u);
    EXPECT_EQ(status() >> 31, 0u);   // steady within a field
    lib().GPUupdateLace();
    const uint32_t s1 = status();
    EXPECT_EQ(s1 >> 31, 1u);
    EXPECT_EQ((s1 >> 13) & 1, 0u);
    lib().GPUupdateLace();
    EXPECT_EQ(status() >> 31, 0u);

    // Without interlace bit 13 reads 1 whatever the field.
    gp1(0x08000000);
    lib().GPUupdateLace();
    EXPECT_EQ((status() >> 13) & 1, 1u);
}

}  // namespace
