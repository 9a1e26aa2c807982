// KIVO-SCAFFOLD: placeholder until this module is built; every function here is replaced.
#include "bus/dma.h"
void dmaGpu(uint32_t, uint32_t, uint32_t) {}
void dmaSpu(uint32_t, uint32_t, uint32_t) {}
void dmaOtClear(uint32_t, uint32_t, uint32_t) {}
void dmaFinish(int) {}
void gpuDmaDone() {}
