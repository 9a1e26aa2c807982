/* Decodes a video frame through the MDEC: quantisation tables and the coded
   stream in by DMA channel 0, pixels out by DMA channel 1, both running at
   once as the MDEC's FIFOs pace them. The host puts the job at JOB before
   the program runs. */
#include "test.h"

#define JOB 0x80100000u
typedef struct {
    uint32_t streamWords;   /* 32-bit words of coded stream */
    uint32_t rgb15;
    uint32_t macroblocks;
    uint32_t output;        /* where the pixels go */
    uint8_t pad[0x10];
    uint8_t quant[128];
} Job;
#define STREAM (JOB + 0x100)

static void dma_wait(int ch)
{
    while (IO32(DMA_CHCR(ch)) & 0x01000000u) {}
}

int main(void)
{
    volatile Job *job = (volatile Job *)JOB;
    IO32(DMA_DPCR) |= 0x88;                 /* channels 0 and 1 */
    IO32(MDEC_CTRL) = 0x80000000u;          /* reset */
    IO32(MDEC_CTRL) = 0x60000000u;          /* DMA requests in and out */

    IO32(MDEC_DATA) = 0x40000001u;          /* both quantisation tables */
    IO32(DMA_MADR(0)) = JOB + 0x20;
    IO32(DMA_BCR(0)) = 0x00010020u;
    IO32(DMA_CHCR(0)) = 0x01000201u;
    dma_wait(0);

    IO32(MDEC_DATA) = 0x30000000u | (job->rgb15 ? 0x08000000u : 0) | (job->streamWords & 0xFFFF);
    IO32(DMA_MADR(0)) = STREAM;
    IO32(DMA_BCR(0)) = (job->streamWords << 16) | 1;
    IO32(DMA_CHCR(0)) = 0x01000201u;

    uint32_t words = job->macroblocks * (job->rgb15 ? 128 : 192);
    IO32(DMA_MADR(1)) = job->output;
    IO32(DMA_BCR(1)) = ((words / 32) << 16) | 32;
    IO32(DMA_CHCR(1)) = 0x01000200u;
    kt_expect(IO32(MDEC_CTRL) & 0x20000000u, "output waits after the out DMA starts");
    dma_wait(1);
    dma_wait(0);
    kt_expect(!(IO32(DMA_CHCR(1)) & 0x01000000u), "channel 1 completes");
    kt_expect_eq("status when done", IO32(MDEC_CTRL) & 0xF800FFFFu, 0x8000FFFFu);
    return 0;
}
