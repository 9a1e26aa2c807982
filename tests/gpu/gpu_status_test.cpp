// What the guest programs cannot drive themselves: the identification
// exports, and the interlace field that the host's vertical blank (a call
// of GPUupdateLace) advances. GPUSTAT and GP1 are checked on the machine
// by guest/tests/gpu/gpu_transfers.c.
#include "gpu_harness.h"

namespace {

class GpuStatus : public GpuTest {};

TEST_F(GpuStatus, IdentifiesItselfAsAGpuLibrary)
{
    EXPECT_EQ(lib().PSEgetLibType(), PSE_LT_GPU);
    EXPECT_STREQ(lib().PSEgetLibName(), "Kivo software GPU");
    EXPECT_EQ(lib().PSEgetLibVersion() >> 16, 1u);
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
