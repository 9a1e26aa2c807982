/* Saves to and loads from the memory cards through serial port 0 with a
   driver of its own (no BIOS card calls): frames written to card 1 are read
   back, a frame the host put into the card file is read, card 2 is left
   alone, and the card's refusals (bad checksum, frame beyond the card) are
   seen on the wire. Also reads the controller on port 1. The host checks
   the card files afterwards. */
#include "test.h"

#define SAVE_FRAME 0x40       /* block 1: three frames written and read back */
#define SAVE_FRAMES 3
#define HOST_FRAME 0x80       /* put into the card file by the host */
#define HOST_SEED 0x5A

/* The data of a frame, shared with the host test. */
static uint8_t frame_byte(uint32_t seed, uint32_t i)
{
    return (uint8_t)((seed * 37u + i * 11u) ^ (i >> 2));
}

static void fill(uint8_t *data, uint32_t seed)
{
    for (uint32_t i = 0; i < 128; i++) data[i] = frame_byte(seed, i);
}

enum { CARD_OK = 0x47, CARD_BAD_CHECKSUM = 0x4E, CARD_BAD_FRAME = 0xFF };

/* Reads one frame; returns the end status, or -1 when the card stopped
   or answered out of protocol. */
static int card_read(int port, uint32_t frame, uint8_t *data)
{
    uint8_t out[140], in[140];
    memset(out, 0, sizeof out);
    out[0] = 0x81;
    out[1] = 'R';
    out[4] = (uint8_t)(frame >> 8);
    out[5] = (uint8_t)frame;
    sio_select(port);
    /* Up to the confirmed address: 0x81 .. byte 9. */
    int acks = sio_transfer(out, in, 10);
    int result = -1;
    if (acks == 10 && in[2] == 0x5A && in[3] == 0x5D && in[6] == 0x5C && in[7] == 0x5D &&
        in[8] == out[4] && in[9] == out[5]) {
        sio_transfer(out + 10, in + 10, 130);
        uint8_t sum = in[8] ^ in[9];
        for (int i = 0; i < 128; i++) {
            data[i] = in[10 + i];
            sum ^= in[10 + i];
        }
        result = sum == in[138] ? in[139] : -1;
    } else if (acks == 10 && in[8] == 0xFF && in[9] == 0xFF) {
        result = CARD_BAD_FRAME;   /* no such frame: the card stops */
    }
    sio_deselect();
    return result;
}

/* Writes one frame (checksum spoiled by spoil); returns the end status. */
static int card_write(int port, uint32_t frame, const uint8_t *data, uint8_t spoil)
{
    uint8_t out[138], in[138];
    memset(out, 0, sizeof out);
    out[0] = 0x81;
    out[1] = 'W';
    out[4] = (uint8_t)(frame >> 8);
    out[5] = (uint8_t)frame;
    uint8_t sum = out[4] ^ out[5];
    for (int i = 0; i < 128; i++) {
        out[6 + i] = data[i];
        sum ^= data[i];
    }
    out[134] = sum ^ spoil;
    sio_select(port);
    int acks = sio_transfer(out, in, 138);
    sio_deselect();
    if (acks < 137 || in[2] != 0x5A || in[3] != 0x5D || in[135] != 0x5C || in[136] != 0x5D) return -1;
    return in[137];
}

static void read_pad(void)
{
    static const uint8_t out[5] = {0x01, 0x42, 0x00, 0x00, 0x00};
    uint8_t in[5];
    sio_select(1);
    int acks = sio_transfer(out, in, 5);
    sio_deselect();
    kt_expect_eq("pad acknowledges all but the last byte", (uint32_t)acks, 4);
    kt_expect_eq("pad identifier", in[1], 0x41);
    kt_expect_eq("pad 0x5A", in[2], 0x5A);
    kt_expect_eq("idle buttons", (uint32_t)in[3] | (uint32_t)in[4] << 8, 0xFFFF);
}

int main(void)
{
    uint8_t data[128], back[128];

    /* Polled: the interrupt stays off, I_STAT still shows the acknowledge. */
    cop0_set_status(cop0_status() & ~1u);
    IO32(I_MASK) = 0;
    IO32(I_STAT) = 0;

    read_pad();

    /* A blank card: "MC" in frame 0, checksum on the wire 0. */
    kt_expect_eq("read frame 0", (uint32_t)card_read(1, 0, back), CARD_OK);
    kt_expect(back[0] == 'M' && back[1] == 'C', "frame 0 starts with MC");
    kt_expect_eq("frame 0 check byte", back[127], 0x0E);

    /* The frame the host put into the file. */
    kt_expect_eq("read host frame", (uint32_t)card_read(1, HOST_FRAME, back), CARD_OK);
    fill(data, HOST_SEED);
    kt_expect(memcmp(back, data, 128) == 0, "host frame holds the host's data");

    /* Save and load back. */
    for (uint32_t f = 0; f < SAVE_FRAMES; f++) {
        fill(data, f + 1);
        kt_expect_eq("write save frame", (uint32_t)card_write(1, SAVE_FRAME + f, data, 0), CARD_OK);
    }
    for (uint32_t f = 0; f < SAVE_FRAMES; f++) {
        fill(data, f + 1);
        memset(back, 0, sizeof back);
        kt_expect_eq("read save frame", (uint32_t)card_read(1, SAVE_FRAME + f, back), CARD_OK);
        kt_expect(memcmp(back, data, 128) == 0, "save frame %u reads back", (unsigned)f);
    }

    /* Card 2 did not see any of it. */
    kt_expect_eq("read card 2", (uint32_t)card_read(2, SAVE_FRAME, back), CARD_OK);
    memset(data, 0, sizeof data);
    kt_expect(memcmp(back, data, 128) == 0, "card 2 is blank");

    /* Refusals: a spoiled checksum writes nothing; no frame 0x400. */
    fill(data, 99);
    kt_expect_eq("write with a bad checksum", (uint32_t)card_write(1, SAVE_FRAME + 3, data, 0x80),
                 CARD_BAD_CHECKSUM);
    kt_expect_eq("read after a bad write", (uint32_t)card_read(1, SAVE_FRAME + 3, back), CARD_OK);
    memset(data, 0, sizeof data);
    kt_expect(memcmp(back, data, 128) == 0, "nothing was written");
    kt_expect_eq("read beyond the card", (uint32_t)card_read(1, 0x400, back), CARD_BAD_FRAME);
    kt_expect_eq("write beyond the card", (uint32_t)card_write(1, 0xFFFF, data, 0), CARD_BAD_FRAME);
    return 0;
}
