/* Reads the controller on port 1 through serial port 0, with no BIOS, a
   few times: the host plays a movie whose lines replace the pad library's
   buttons. Each poll's identifier and button word go to KT->values. */
#include "test.h"

#define POLLS 4
#define TIMEOUT 4000   /* loop turns; a controller answers within 200 cycles */

/* Sends a byte, returns the byte received with it; *acked: whether the
   controller acknowledged it (more bytes follow). */
static uint8_t exchange(uint8_t out, int *acked)
{
    uint8_t in = 0xFF;
    IO8(SIO_DATA) = out;
    for (int t = TIMEOUT; t > 0; t--) {
        if (IO16(SIO_STAT) & 0x0002) {
            in = IO8(SIO_DATA);
            break;
        }
    }
    *acked = 0;
    for (int t = TIMEOUT; t > 0 && !*acked; t--) *acked = (IO32(I_STAT) & IRQ_SIO) != 0;
    IO32(I_STAT) = ~(uint32_t)IRQ_SIO;
    IO16(SIO_CTRL) = IO16(SIO_CTRL) | 0x0010;
    return in;
}

static void settle(void)
{
    for (volatile int t = 0; t < 100; t++) {}
}

int main(void)
{
    IO32(I_MASK) = 0;
    for (int poll = 0; poll < POLLS; poll++) {
        int acked;
        IO16(SIO_MODE) = 0x000D;
        IO16(SIO_BAUD) = 0x0088;
        IO16(SIO_CTRL) = 0x1003;   /* port 1: TX on, select, /ACK interrupt */
        settle();
        exchange(0x01, &acked);
        kt_expect(acked, "poll %d: the controller answers its address", poll);
        uint8_t id = exchange(0x42, &acked);
        uint8_t mark = exchange(0x00, &acked);
        uint8_t lo = exchange(0x00, &acked);
        uint8_t hi = exchange(0x00, &acked);
        IO16(SIO_CTRL) = 0;
        kt_expect_eq("identifier", id, 0x41);
        kt_expect_eq("data mark", mark, 0x5A);
        KT->values[poll] = (uint32_t)hi << 8 | lo;
        settle();
    }
    return 0;
}
