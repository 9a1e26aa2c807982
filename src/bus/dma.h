// DMA channels 2 (GPU), 4 (SPU) and 6 (ordering table clear), and the
// completion rule every channel follows.
#pragma once

#include <cstdint>

void dmaGpu(uint32_t madr, uint32_t bcr, uint32_t chcr);
void dmaSpu(uint32_t madr, uint32_t bcr, uint32_t chcr);
void dmaOtClear(uint32_t madr, uint32_t bcr, uint32_t chcr);
void dmaFinish(int channel);
void gpuDmaDone();
