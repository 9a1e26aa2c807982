// Save states of the whole GPU: VRAM, GPUSTAT and the 256 control words of
// a GpuFreeze record, which hold every register, latch and the progress of
// a half-received command or transfer.
#pragma once

#include "gpu.h"
#include "plugin_interface.h"

namespace kivo::gpu {

void saveState(const Gpu& gpu, GpuFreeze& record);

// Restores a record written by saveState. A record without this library's
// control words (another library's, or the host's own default) is restored
// from its status word and VRAM, as the host's default does. Every value is
// cut to its range first, so any record is safe. 0, or -1 for a record of an
// unknown version (the GPU is left as it was).
int loadState(Gpu& gpu, const GpuFreeze& record);

}  // namespace kivo::gpu
