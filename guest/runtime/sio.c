/* A polled driver for serial port 0: controllers and memory cards. */
#include "kivo.h"

#define TIMEOUT 4000   /* loop turns; a device answers within 200 cycles */

void sio_select(int port)
{
    IO16(SIO_MODE) = 0x000D;
    IO16(SIO_BAUD) = 0x0088;
    IO16(SIO_CTRL) = port == 2 ? 0x3003 : 0x1003;   /* TX on, select, /ACK IRQ */
}

void sio_deselect(void) { IO16(SIO_CTRL) = 0; }

uint8_t sio_exchange(uint8_t out, int *acked)
{
    int t;
    uint8_t in = 0xFF;
    IO8(SIO_DATA) = out;
    for (t = TIMEOUT; t > 0; t--) {
        if (IO16(SIO_STAT) & 0x0002) {
            in = IO8(SIO_DATA);
            break;
        }
    }
    *acked = 0;
    for (t = TIMEOUT; t > 0; t--) {
        if (IO32(I_STAT) & IRQ_SIO) {
            *acked = 1;
            break;
        }
    }
    /* Acknowledge at the interrupt controller first, then at the port. */
    IO32(I_STAT) = ~(uint32_t)IRQ_SIO;
    IO16(SIO_CTRL) = IO16(SIO_CTRL) | 0x0010;
    return in;
}

int sio_transfer(const uint8_t *out, uint8_t *in, int count)
{
    int acks = 0;
    for (int i = 0; i < count; i++) {
        int acked;
        in[i] = sio_exchange(out[i], &acked);
        if (!acked) break;
        acks++;
    }
    return acks;
}
