/* Busy-polling, the way games wait for the vertical blank: the interrupt
   status register read in a tight loop, with the interrupt masked, for
   FRAMES frames. */
#include "test.h"

#define FRAMES 600

int main(void)
{
    IO32(I_MASK) = 0;
    IO32(I_STAT) = 0;
    uint32_t polls = 0;
    for (int frame = 0; frame < FRAMES; frame++) {
        while (!(IO32(I_STAT) & IRQ_VBLANK)) polls++;
        IO32(I_STAT) = ~(uint32_t)IRQ_VBLANK;
    }
    kt_expect(polls > FRAMES, "the status register was polled %u times", polls);
    return 0;
}
